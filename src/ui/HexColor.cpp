#include "ui/HexColor.hpp"

#include "base/HexDigit.hpp"
#include "base/UnicodeText.hpp"

#include <algorithm>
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

std::string colourName(const Rgba& colour)
{
    const double high = std::max({ colour.red, colour.green, colour.blue });
    const double low = std::min({ colour.red, colour.green, colour.blue });
    const double lightness = (high + low) / 2;
    const double chroma = high - low;
    // Too little colour to have a hue: named by its lightness.
    const double saturation = chroma == 0 ? 0 : chroma / (1 - std::abs(2 * lightness - 1));
    if (saturation < 0.25 || chroma < 0.08)
        return lightness < 0.15 ? "černá" : lightness > 0.9 ? "bílá" : "šedá";
    double hue = 0;
    if (high == colour.red)
        hue = std::fmod((colour.green - colour.blue) / chroma + 6, 6);
    else if (high == colour.green)
        hue = (colour.blue - colour.red) / chroma + 2;
    else
        hue = (colour.red - colour.green) / chroma + 4;
    hue *= 60;
    // Upper bounds of the hues, in degrees; red wraps round.
    static constexpr struct {
        double below;
        const char* name;
    } hues[] = { { 15, "červená" }, { 45, "oranžová" }, { 70, "žlutá" }, { 165, "zelená" }, { 195, "tyrkysová" },
        { 250, "modrá" }, { 290, "fialová" }, { 340, "růžová" }, { 361, "červená" } };
    for (const auto& each : hues)
        if (hue < each.below)
            return each.name;
    return "červená";
}

} // namespace ui
