// Bridge messages and the page text rule: whatever a page posts, what reaches a widget is
// bounded and clean.
#include "FuzzCheck.hpp"

#include "base/PageText.hpp"
#include "web/BridgeMessage.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace {

// The text is decoded with ICU and walked code point by code point. Controls, line and paragraph
// separators, and bidi controls are rejected; "\n" is allowed only for multi-line text.
bool clean(std::string_view text, base::PageTextLines lines)
{
    const icu::UnicodeString u
        = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // moveIndex32 steps over surrogate pairs, so char32At sees whole code points above U+FFFF.
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        const UChar32 c = u.char32At(i);
        if (c == '\n' && lines == base::PageTextLines::Multiple)
            continue;
        const auto category = u_charType(c);
        if (category == U_CONTROL_CHAR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR
            || u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL))
            return false;
    }
    return true;
}

void checkPageText(std::string_view text, std::size_t maxCharacters, base::PageTextLines lines)
{
    const std::string bounded = base::boundedPageText(text, maxCharacters, lines);
    fuzz::require(fuzz::isUtf8(bounded), "page text is UTF-8");
    // The budget is in bytes, the character limit times kPageTextBytesPerCharacter; a limit of 0
    // allows only empty text.
    fuzz::require(bounded.size() <= maxCharacters * base::kPageTextBytesPerCharacter, "page text keeps its budget");
    fuzz::require(clean(bounded, lines), "page text holds no control or bidi formatting characters");
    // The rule must be a fixed point: applying it again to its own output changes nothing.
    fuzz::require(base::boundedPageText(bounded, maxCharacters, lines) == bounded, "the page text rule is stable");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzz::asText(data, size);
    // The first byte picks a limit of 0–15 (a byte of 35 gives 35 % 16 = 3), and the rest is the
    // text; empty input has no first byte, so it skips this step.
    if (size > 0) {
        const std::size_t maxCharacters = data[0] % 16;
        checkPageText(text.substr(1), maxCharacters, base::PageTextLines::Single);
        checkPageText(text.substr(1), maxCharacters, base::PageTextLines::Multiple);
    }

    // The whole input, first byte included, is tried as a bridge message.
    const auto message = web::parseBridgeMessage(text);
    if (!message)
        return 0;
    // Only project lists are checked here; other message kinds pass.
    if (const auto* projects = std::get_if<web::ProjectsMessage>(&*message)) {
        fuzz::require(projects->items.size() <= web::kMaxBridgeProjects, "the project list is bounded");
        for (const auto& project : projects->items) {
            fuzz::require(project.id.size() <= web::kMaxProjectIdBytes, "a project id is bounded");
            fuzz::require(!project.color || project.color->size() <= web::kMaxColorBytes, "a colour is bounded");
            // A name must already satisfy the page text rule, with the rule's default line
            // handling, so the parser has bounded and cleaned it.
            fuzz::require(base::boundedPageText(project.name, web::kMaxProjectNameCharacters) == project.name,
                "a project name has passed the page text rule");
        }
    }
    return 0;
}
