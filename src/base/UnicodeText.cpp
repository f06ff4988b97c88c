/*
 * Decodes UTF-8 into an ICU UnicodeString (UTF-16), applies ICU character properties, root-locale
 * case mapping or grapheme break iteration, and encodes the result back to UTF-8. The helpers
 * share no state, so they can be called in any order. withoutInvisibleCharacters is the one
 * function that walks the raw bytes instead, so malformed bytes pass through unchanged rather than
 * becoming U+FFFD.
 */
#include "base/UnicodeText.hpp"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace base {
namespace {

    // Invalid UTF-8 becomes U+FFFD, so every input has a defined outcome.
    icu::UnicodeString fromUtf8(std::string_view text)
    {
        return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    }

    std::string toUtf8(const icu::UnicodeString& text)
    {
        std::string out;
        text.toUTF8String(out);
        return out;
    }

    // A tab has general category Cc, not Zs, so it needs its own test; line feeds and other
    // controls fail both tests.
    bool isSpaceOrTab(UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; }

} // namespace

std::string withoutInvisibleCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t index = 0;
    while (index < length) {
        const int32_t start = index;
        UChar32 c = 0;
        // U8_NEXT moves index past one code point, or past an ill-formed sequence while setting c
        // below zero. The c >= 0 test keeps those bytes.
        U8_NEXT(bytes, index, length, c);
        const bool invisible = c >= 0
            && (u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL)
                || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT));
        // Copying the original byte range instead of re-encoding c keeps every kept byte exactly
        // as it came in.
        if (!invisible)
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start)));
    }
    return out;
}

std::string trimSpacesAndTabs(std::string_view text)
{
    const icu::UnicodeString u = fromUtf8(text);
    int32_t start = 0;
    int32_t end = u.length();
    // moveIndex32 steps by whole code points, so a surrogate pair is never split.
    while (start < end && isSpaceOrTab(u.char32At(start)))
        start = u.moveIndex32(start, 1);
    // Walks back from the end one code point at a time and stops at start, so an all-blank text
    // yields "".
    while (end > start) {
        const int32_t previous = u.moveIndex32(end, -1);
        if (!isSpaceOrTab(u.char32At(previous)))
            break;
        end = previous;
    }
    return toUtf8(icu::UnicodeString(u, start, end - start));
}

std::string lowercased(std::string_view text)
{
    icu::UnicodeString u = fromUtf8(text);
    // The root locale applies no language-specific rules, such as the Turkish dotted and dotless
    // i.
    u.toLower(icu::Locale::getRoot());
    return toUtf8(u);
}

std::string uppercased(std::string_view text)
{
    icu::UnicodeString u = fromUtf8(text);
    u.toUpper(icu::Locale::getRoot());
    return toUtf8(u);
}

std::vector<std::string> userCharacters(std::string_view text)
{
    std::vector<std::string> out;
    const icu::UnicodeString u = fromUtf8(text);
    if (u.isEmpty())
        return out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // With this fallback, "e" followed by U+0301 becomes two entries instead of one.
    if (U_FAILURE(status) || !breaks) {
        // Without break data, fall back to one character per code point.
        for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
            out.push_back(toUtf8(icu::UnicodeString(u.char32At(i))));
        return out;
    }
    breaks->setText(u);
    int32_t start = breaks->first();
    // Each pair of neighbouring boundaries encloses one cluster. For "e", U+0301, "x" the
    // boundaries are 0, 2 and 3, which give "é" and "x".
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next())
        out.push_back(toUtf8(icu::UnicodeString(u, start, end - start)));
    return out;
}

// Builds the whole cluster list only to count it.
std::size_t userCharacterCount(std::string_view text) { return userCharacters(text).size(); }

bool isNumericCharacter(std::string_view character)
{
    const icu::UnicodeString u = fromUtf8(character);
    if (u.isEmpty())
        return false;
    // Only the first code point counts: "½x" is numeric and "x1" is not.
    return u_getIntPropertyValue(u.char32At(0), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::vector<std::string> splitAtWhiteSpace(std::string_view text)
{
    std::vector<std::string> pieces;
    const icu::UnicodeString u = fromUtf8(text);
    // -1 means no piece is open. For " a  b\n" a piece opens at "a" and at "b", giving "a" and
    // "b".
    int32_t pieceStart = -1;
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        const bool space = u_hasBinaryProperty(u.char32At(i), UCHAR_WHITE_SPACE);
        if (space && pieceStart >= 0) {
            pieces.push_back(toUtf8(icu::UnicodeString(u, pieceStart, i - pieceStart)));
            pieceStart = -1;
        } else if (!space && pieceStart < 0) {
            pieceStart = i;
        }
    }
    if (pieceStart >= 0)
        pieces.push_back(toUtf8(icu::UnicodeString(u, pieceStart, u.length() - pieceStart)));
    return pieces;
}

} // namespace base
