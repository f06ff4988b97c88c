// The colour and initials rules: a parsed colour is in range and reads back from its own
// hex text, and initials hold no white space.
#include "FuzzCheck.hpp"

#include "base/UnicodeText.hpp"
#include "ui/Avatar.hpp"
#include "ui/HexColor.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(fuzz::asText(data, size));
    if (auto colour = ui::parseHexColor(text)) {
        for (double component : { colour->red, colour->green, colour->blue })
            fuzz::require(component >= 0 && component <= 1, "a component is between 0 and 1");
        fuzz::require(colour->alpha == 1, "a parsed colour is opaque");
        fuzz::require(ui::parseHexColor(colour->hex()) == colour, "a colour reads back from its hex text");
    }
    (void)ui::avatarColor(text);
    (void)ui::projectDotColor(text);

    const std::string letters = ui::initials(text);
    fuzz::require(fuzz::isUtf8(letters), "initials are UTF-8");
    fuzz::require(base::splitAtWhiteSpace(letters).size() <= 1, "initials hold no white space");
    return 0;
}
