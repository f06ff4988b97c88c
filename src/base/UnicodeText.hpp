// The few Unicode text rules the client shares, on UTF-8 strings (backed by ICU).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Removes Unicode space separators (general category Zs) and U+0009 from both ends. Line
// breaks and other white space stay.
std::string trimSpacesAndTabs(std::string_view text);

// `text` without bidirectional formatting characters (embeddings, overrides, isolates, marks) and
// other characters that are invisible by default (zero-width spaces and joiners, soft hyphens,
// variation selectors and the like), which could disguise what a name says. Bytes that are not
// UTF-8 are kept as they are.
std::string withoutInvisibleCharacters(std::string_view text);

// Full Unicode case mappings in the root locale: one character may map to several ("ß" to
// "SS" in upper case).
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// The user-perceived characters (extended grapheme clusters) of `text`, in order.
std::vector<std::string> userCharacters(std::string_view text);

// How many user-perceived characters `text` holds.
std::size_t userCharacterCount(std::string_view text);

// Whether the first code point of `character` has a Numeric_Type other than None: ASCII
// digits, the digits of other scripts, fractions, circled numbers and the like.
bool isNumericCharacter(std::string_view character);

// Pieces of `text` between runs of characters with the White_Space property (line breaks
// included); empty pieces are dropped.
std::vector<std::string> splitAtWhiteSpace(std::string_view text);

} // namespace base
