/*
 * Fills strings from the kernel's getrandom and shapes them into the hub's secrets and
 * identifiers. bytes is the only source: token base64url-encodes its output, digits draws single
 * bytes and discards some, and uuid sets the version and variant bits before printing the bytes as
 * hex.
 */
#include "Random.hpp"

#include "base/Base64Url.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/random.h>

namespace devhub {

std::string Random::bytes(std::size_t count)
{
    std::string out(count, '\0');
    std::size_t filled = 0;
    while (filled < count) {
        // getrandom can return fewer bytes than asked, so each pass asks only for the rest and
        // writes after what is already filled.
        ssize_t got = getrandom(out.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Without a random source nothing the hub hands out would be safe to use.
            std::perror("veltan-devhub: getrandom");
            // Aborting means a caller never gets a short or partly zero string.
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
    return out;
}

std::string Random::token(std::size_t count) { return base::encodeBase64Url(bytes(count)); }

std::string Random::digits(std::size_t count)
{
    std::string code;
    while (code.size() < count) {
        // Rejecting bytes of 250 and above keeps every digit equally likely.
        auto byte = static_cast<unsigned char>(bytes(1)[0]);
        // 250 is 25 × 10, so each digit comes from exactly 25 byte values: 0–249 map evenly, and
        // 250–255 are drawn again.
        if (byte < 250)
            code.push_back(static_cast<char>('0' + byte % 10));
    }
    return code;
}

std::string Random::uuid()
{
    auto raw = bytes(16);
    // Puts 4 in the high nibble of byte 6, the version field.
    raw[6] = static_cast<char>((raw[6] & 0x0f) | 0x40);
    // Puts the two bits 10 at the top of byte 8, the RFC 4122 variant.
    raw[8] = static_cast<char>((raw[8] & 0x3f) | 0x80);
    std::string text;
    char hex[3];
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 groups, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(raw[i]));
        text.append(hex);
    }
    return text;
}

} // namespace devhub
