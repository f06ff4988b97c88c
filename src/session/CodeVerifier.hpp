// The secret half of the e-mail code flow: a mailed link works only together with it, so the
// link cannot sign anybody in on another machine.
#pragma once

#include <optional>
#include <string>

namespace session {

// 56 random bytes as 112 hexadecimal digits; none when the system has no randomness to give.
std::optional<std::string> makeCodeVerifier();

} // namespace session
