#include "ui/HexColor.hpp"

#include "base/HexDigit.hpp"
#include "base/UnicodeText.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace ui {
namespace {

    // An unsigned hexadecimal number with one optional sign; a negative sign parses only for
    // zero. None for anything else, the empty text and a lone sign included.
    std::optional<std::uint32_t> parseUnsignedHex(std::string_view text)
    {
        bool negative = false;
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
            negative = text.front() == '-';
            text.remove_prefix(1);
        }
        if (text.empty())
            return std::nullopt;
        std::uint64_t value = 0;
        for (char c : text) {
            const int digit = base::hexDigitValue(c);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(digit);
            if (value > UINT32_MAX)
                return std::nullopt;
        }
        if (negative && value != 0)
            return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }

    int toByte(double component) { return static_cast<int>(std::lround(std::fmin(std::fmax(component, 0), 1) * 255)); }

} // namespace

std::string Rgba::hex() const
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", toByte(red), toByte(green), toByte(blue));
    return buffer;
}

std::optional<Rgba> parseHexColor(const std::optional<std::string>& value)
{
    if (!value)
        return std::nullopt;
    std::string text = base::trimSpacesAndTabs(*value);
    if (text.empty())
        return std::nullopt;
    std::string_view digits = text;
    if (digits.front() == '#')
        digits.remove_prefix(1);
    // Six user-perceived characters; a valid number is ASCII only, so any text that is not
    // exactly six bytes either has another length or fails to parse below.
    if (base::userCharacterCount(digits) != 6)
        return std::nullopt;
    const auto number = parseUnsignedHex(digits);
    if (!number)
        return std::nullopt;
    return Rgba {
        static_cast<double>((*number >> 16) & 0xff) / 255.0,
        static_cast<double>((*number >> 8) & 0xff) / 255.0,
        static_cast<double>(*number & 0xff) / 255.0,
        1,
    };
}

} // namespace ui
