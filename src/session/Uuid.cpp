/*
 * Validates UUID text on a copy and lower-cases its hexadecimal digits.
 */
#include "session/Uuid.hpp"

namespace session {

std::optional<std::string> canonicalUuid(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        char& c = out[i];
        // Dashes sit exactly at 8, 13, 18 and 23, giving 8-4-4-4-12; every other position must be
        // a hexadecimal digit, and upper-case ones are lowered.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return std::nullopt;
        } else if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return std::nullopt;
        }
    }
    return out;
}

} // namespace session
