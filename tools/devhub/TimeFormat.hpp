// Wall-clock time as the backend writes it.
#pragma once

#include <cstdint>
#include <string>

namespace devhub {

// Microseconds since the Unix epoch.
std::int64_t nowMicros();
inline std::int64_t nowSeconds() { return nowMicros() / 1000000; }

// RFC 3339 in UTC with up to six fractional digits, trailing zeros trimmed, as Go prints
// a time: "2024-03-01T08:00:00.1234Z", "2024-03-01T08:00:00Z".
std::string rfc3339(std::int64_t micros);

} // namespace devhub
