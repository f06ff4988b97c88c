// Wall-clock time as the backend writes it.
#pragma once

#include <cstdint>
#include <string>

namespace devhub {

// Microseconds since the Unix epoch on the backend's clock: the machine's clock moved by the
// offset set below, so that a client on a machine whose clock is wrong can be tried here.
std::int64_t nowMicros();
// Moves the backend's clock by `seconds` (negative: behind the machine's) from now on.
void setClockOffset(std::int64_t seconds);
std::int64_t clockOffset();
// The time as an HTTP Date header writes it: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string httpDate(std::int64_t micros);
inline std::int64_t nowSeconds() { return nowMicros() / 1000000; }

// RFC 3339 in UTC with up to six fractional digits, trailing zeros trimmed, as Go prints
// a time: "2024-03-01T08:00:00.1234Z", "2024-03-01T08:00:00Z".
std::string rfc3339(std::int64_t micros);

} // namespace devhub
