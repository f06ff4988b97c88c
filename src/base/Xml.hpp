// An element tree read with expat, for the documents the client reads itself (its property
// list and update feeds). Documents with a DTD internal subset, entity declarations or
// references to entities other than the five predefined ones are refused, and external DTDs
// are never read, so a hostile document cannot make the reader grow, loop or reach out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {

struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlElement> children;
    // The element's own character data (text and CDATA), concatenated, not trimmed.
    std::string text;

    const std::string* attribute(std::string_view key) const;
    const XmlElement* child(std::string_view childName) const;
};

// Parses a whole document and returns its root element, or none when the text is not
// well-formed, nests deeper than `maxDepth` or uses a DTD feature that is refused.
std::optional<XmlElement> parseXml(std::string_view document, int maxDepth = 64);

} // namespace base
