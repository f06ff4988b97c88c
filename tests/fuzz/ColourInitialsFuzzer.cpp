// The colour and initials rules against their definitions. A colour parses exactly when its
// text, trimmed of spaces and tabs and of one "#", is six characters of a hexadecimal number
// (one "+", or "-" for zero, allowed), and then it is that number's colour, fully opaque, and
// reads back from its hex text. Initials are the upper-cased first characters of the first two
// pieces: blanks around and pieces after the second change nothing, and names of ASCII letters
// give their capitals.
#include "FuzzCheck.hpp"

#include "base/HexDigit.hpp"
#include "base/UnicodeText.hpp"
#include "ui/Avatar.hpp"
#include "ui/HexColor.hpp"

#include <cctype>
#include <optional>

namespace {

// The colour rule as its definition states it, for comparison.
std::optional<ui::Rgba> expectedColour(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    if (text.size() != 6)
        return std::nullopt;
    const char sign = text.front() == '+' || text.front() == '-' ? text.front() : 0;
    if (sign)
        text.remove_prefix(1);
    unsigned value = 0;
    for (char c : text) {
        if (base::hexDigitValue(c) < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(base::hexDigitValue(c));
    }
    if (sign == '-' && value != 0)
        return std::nullopt;
    return ui::Rgba { ((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0, 1 };
}

bool asciiLettersAndSpaces(std::string_view text)
{
    for (char c : text)
        if (c != ' ' && !std::isalpha(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(fuzz::asText(data, size));
    const auto colour = ui::parseHexColor(text);
    fuzz::require(colour == expectedColour(text), "a colour parses exactly as its rule says");
    if (colour) {
        fuzz::require(ui::parseHexColor(colour->hex()) == colour, "a colour reads back from its hex text");
        fuzz::require(colour->hex().size() == 7 && colour->hex().front() == '#', "the hex text is #rrggbb");
    }
    fuzz::require(ui::avatarColor(text) == colour.value_or(ui::kAvatarFallbackColor), "the avatar takes the colour");
    fuzz::require(ui::projectDotColor(text) == colour.value_or(ui::kProjectDotFallbackColor), "a dot takes the colour");

    const std::string letters = ui::initials(text);
    fuzz::require(fuzz::isUtf8(letters), "initials are UTF-8");
    fuzz::require(base::splitAtWhiteSpace(letters).size() <= 1, "initials hold no white space");
    if (!fuzz::isUtf8(text))
        return 0;
    const auto pieces = base::splitAtWhiteSpace(text);
    fuzz::require(letters.empty() == pieces.empty(), "only a name of blanks has no initials");
    fuzz::require(ui::initials(" \t" + text + "\n ") == letters, "blanks around the name change nothing");
    if (pieces.size() >= 2) {
        fuzz::require(ui::initials(pieces[0]) + ui::initials(pieces[1]) == letters, "one initial from each of two");
        fuzz::require(ui::initials(text + " Třetí") == letters, "a third piece changes nothing");
    }
    if (asciiLettersAndSpaces(text)) {
        std::string capitals;
        for (std::size_t i = 0; i < pieces.size() && i < 2; ++i)
            capitals += static_cast<char>(std::toupper(static_cast<unsigned char>(pieces[i].front())));
        fuzz::require(letters == capitals, "a name of ASCII letters gives its capitals");
    }
    return 0;
}
