// A small, strict XML reader for the documents the client reads itself (its property list
// and update feeds). It never expands custom entities and refuses DTD internal subsets,
// so a hostile document cannot make it grow or loop.
#pragma once

#include <memory>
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
// well-formed, nests deeper than `maxDepth` or uses an entity it does not know.
std::optional<XmlElement> parseXml(std::string_view document, int maxDepth = 64);

} // namespace base
