// The top-level dictionary of an XML property list (Info.plist).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class PropertyList {
public:
    // Parses the document; a text that is not a property list with a dictionary at its top
    // gives an empty list, so every key reads as missing.
    static PropertyList parse(std::string_view document);
    // Reads and parses a file; a missing or unreadable file gives an empty list.
    static PropertyList load(const std::filesystem::path& file);

    // The value of `key` when it is present and of the string type; none for a missing key
    // or a value of any other type (number, boolean, date, array, dictionary).
    std::optional<std::string> text(std::string_view key) const;

private:
    // Values of any type other than string are recorded as none.
    std::map<std::string, std::optional<std::string>, std::less<>> m_values;
};

} // namespace app
