// Unpredictable values from the kernel's random source: signing secrets, refresh tokens,
// mailed codes and identifiers.
#pragma once

#include <cstddef>
#include <string>

namespace devhub {

class Random {
public:
    static std::string bytes(std::size_t count);
    // `count` random bytes as unpadded base64url text.
    static std::string token(std::size_t count);
    // A code of `digits` decimal digits, leading zeros included.
    static std::string digits(std::size_t count);
    // A version 4 UUID in its lowercase text form.
    static std::string uuid();
};

} // namespace devhub
