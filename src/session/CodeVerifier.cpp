/*
 * Fills 56 bytes from the kernel's random source and writes each byte as two lowercase hexadecimal
 * digits.
 */
#include "session/CodeVerifier.hpp"

#include <cstdio>
#include <sys/random.h>

namespace session {

std::optional<std::string> makeCodeVerifier()
{
    unsigned char bytes[56];
    size_t filled = 0;
    // getrandom may return fewer bytes than asked for, so this loops. An error or a zero return
    // gives none, never a partly random verifier.
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got <= 0)
            return std::nullopt;
        filled += static_cast<size_t>(got);
    }
    std::string verifier;
    char digits[3];
    for (unsigned char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        verifier += digits;
    }
    return verifier;
}

} // namespace session
