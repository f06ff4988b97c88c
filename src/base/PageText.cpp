#include "base/PageText.hpp"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace base {
namespace {

    bool removed(UChar32 c, PageTextLines lines)
    {
        if (c == '\n' && lines == PageTextLines::Multiple)
            return false;
        const auto category = u_charType(c);
        return category == U_CONTROL_CHAR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR
            || u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL);
    }

    // The text with the removed characters left out. Only the first `maxBytes` input bytes
    // (back to the start of a UTF-8 sequence) are read, so a huge text costs no more work
    // than one that fits; text padded with removed characters loses what follows the padding.
    icu::UnicodeString cleaned(std::string_view text, std::size_t maxBytes, PageTextLines lines)
    {
        std::string_view head = text.substr(0, maxBytes);
        for (int back = 0; back < 3 && head.size() < text.size() && !head.empty()
             && (static_cast<unsigned char>(text[head.size()]) & 0xC0) == 0x80;
             ++back)
            head.remove_suffix(1);
        const icu::UnicodeString u
            = icu::UnicodeString::fromUTF8(icu::StringPiece(head.data(), static_cast<int32_t>(head.size())));
        icu::UnicodeString out;
        for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
            const UChar32 c = u.char32At(i);
            if (!removed(c, lines))
                out.append(c);
        }
        return out;
    }

    std::size_t utf8Length(const icu::UnicodeString& u, int32_t start, int32_t end)
    {
        std::size_t bytes = 0;
        for (int32_t i = start; i < end; i = u.moveIndex32(i, 1))
            bytes += static_cast<std::size_t>(U8_LENGTH(u.char32At(i)));
        return bytes;
    }

} // namespace

std::string boundedPageText(std::string_view text, std::size_t maxCharacters, PageTextLines lines)
{
    const std::size_t maxBytes = maxCharacters * kPageTextBytesPerCharacter;
    const icu::UnicodeString u = cleaned(text, maxBytes, lines);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));

    int32_t end = 0;
    std::size_t bytes = 0;
    std::size_t characters = 0;
    if (U_SUCCESS(status) && breaks) {
        breaks->setText(u);
        for (int32_t next = breaks->next(); next != icu::BreakIterator::DONE && characters < maxCharacters;
             next = breaks->next()) {
            bytes += utf8Length(u, end, next);
            if (bytes > maxBytes)
                break;
            end = next;
            ++characters;
        }
    } else {
        // Without break data every code point counts as one character.
        while (end < u.length() && characters < maxCharacters) {
            const int32_t next = u.moveIndex32(end, 1);
            bytes += utf8Length(u, end, next);
            if (bytes > maxBytes)
                break;
            end = next;
            ++characters;
        }
    }
    std::string out;
    icu::UnicodeString(u, 0, end).toUTF8String(out);
    return out;
}

} // namespace base
