// The one rule every text a hub page supplies passes before a title, a label or a tooltip
// shows it: bounded in length, without characters that break or disguise the layout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

enum class PageTextLines {
    // Line breaks are removed with the other control characters (names, titles).
    Single,
    // Line feeds stay (a page's alert and confirm messages).
    Multiple,
};

// `text` as valid UTF-8 (invalid bytes become U+FFFD), with control characters (general
// category Cc), line and paragraph separators and bidirectional formatting characters
// (embeddings, overrides, isolates and marks) removed, cut after at most `maxCharacters`
// user-perceived characters and at most `maxCharacters` × kPageTextBytesPerCharacter
// bytes, never inside a character. Line feeds are kept with PageTextLines::Multiple.
std::string boundedPageText(
    std::string_view text, std::size_t maxCharacters, PageTextLines lines = PageTextLines::Single);

// The byte budget per user-perceived character: generous for any script and for emoji
// sequences, yet it stops a "character" of a million combining marks.
inline constexpr std::size_t kPageTextBytesPerCharacter = 32;

} // namespace base
