/*
 * Converts between bytes and the URL-safe base64 alphabet by streaming bits through a small
 * buffer: encoding takes 8 bits per byte and writes a digit for every 6, decoding takes 6 bits per
 * digit and writes a byte for every 8.
 */
#include "base/Base64Url.hpp"

namespace base {
namespace {
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

    int digitValue(char c)
    {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '-' || c == '+')
            return 62;
        if (c == '_' || c == '/')
            return 63;
        return -1;
    }
} // namespace

std::string encodeBase64Url(std::string_view bytes)
{
    std::string out;
    // Three bytes make four digits; the reservation rounds up, so 4 bytes reserve 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : bytes) {
        // Only the lowest unread bits are ever used, so bits shifted past the top of the buffer
        // are simply lost.
        buffer = (buffer << 8) | static_cast<unsigned char>(c);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kAlphabet[(buffer >> bits) & 0x3F];
        }
    }
    if (bits > 0)
        out += kAlphabet[(buffer << (6 - bits)) & 0x3F];
    return out;
}

std::optional<std::string> decodeBase64Url(std::string_view text)
{
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    // One digit alone carries only six bits: no byte ends there.
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int digit = digitValue(c);
        if (digit < 0)
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<unsigned>(digit);
        bits += 6;
        // A byte is written once 8 bits gather; fewer left at the end are dropped, so "TQ" gives
        // "M" and its last 4 bits go.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

} // namespace base
