// base64url (RFC 4648 §5) as tokens use it: written without padding, read with or without it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

std::string encodeBase64Url(std::string_view bytes);

// The bytes, or nothing for text that is not base64. The standard alphabet's "+" and "/" are
// read as "-" and "_": decoders of tokens commonly map one alphabet onto the other.
std::optional<std::string> decodeBase64Url(std::string_view text);

} // namespace base
