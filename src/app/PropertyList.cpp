/*
 * Reads the top-level dict of an XML property list into a map from keys to string values or none,
 * through base::parseXml; load reads the whole file and hands it to parse.
 */
#include "app/PropertyList.hpp"

#include "base/Xml.hpp"

#include <fstream>
#include <sstream>

namespace app {

PropertyList PropertyList::parse(std::string_view document)
{
    PropertyList list;
    auto root = base::parseXml(document);
    if (!root || root->name != "plist")
        return list;
    const base::XmlElement* dict = root->child("dict");
    if (!dict)
        return list;
    const auto& items = dict->children;
    // Children pair up as key then value; an odd trailing child is skipped. A non-key where a key
    // should stand discards everything. E.g. <key>A</key><string>x</string><key>B</key><true/>
    // gives A→x and B→none; a repeated key keeps its last value.
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
        if (items[i].name != "key")
            return PropertyList {};
        const auto& value = items[i + 1];
        if (value.name == "string")
            list.m_values.insert_or_assign(items[i].text, value.text);
        else
            list.m_values.insert_or_assign(items[i].text, std::nullopt);
    }
    return list;
}

PropertyList PropertyList::load(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream contents;
    contents << in.rdbuf();
    return parse(contents.str());
}

std::optional<std::string> PropertyList::text(std::string_view key) const
{
    auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    // A present value of another type gives none as well, so callers cannot tell it from a missing
    // key.
    return found->second;
}

} // namespace app
