#include "web/DownloadName.hpp"

namespace web {
namespace {

    bool isBlank(char c) { return c == ' ' || c == '\t'; }

    // Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
    std::string cutUtf8(std::string text, std::size_t limit)
    {
        if (text.size() <= limit)
            return text;
        std::size_t end = limit;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text.resize(end);
        return text;
    }

    struct NameParts {
        std::string base;
        std::string extension;
    };

    NameParts splitName(const std::string& name)
    {
        auto dot = name.rfind('.');
        if (dot == std::string::npos)
            return { name, {} };
        return { name.substr(0, dot), name.substr(dot + 1) };
    }

} // namespace

std::string plainFileName(std::string_view suggested)
{
    auto separator = suggested.find_last_of("/\\");
    std::string_view last = separator == std::string_view::npos ? suggested : suggested.substr(separator + 1);

    std::string name;
    for (char c : last) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            continue;
        name += c;
    }
    std::size_t start = 0;
    while (start < name.size() && (isBlank(name[start]) || name[start] == '.'))
        ++start;
    std::size_t end = name.size();
    while (end > start && isBlank(name[end - 1]))
        --end;
    name = name.substr(start, end - start);
    if (name.empty())
        return kNeutralDownloadName;

    if (name.size() > kMaxDownloadNameBytes) {
        NameParts parts = splitName(name);
        constexpr std::size_t kLongestKeptExtension = 16;
        if (name.find('.') != std::string::npos && parts.extension.size() <= kLongestKeptExtension)
            name = cutUtf8(parts.base, kMaxDownloadNameBytes - parts.extension.size() - 1) + "." + parts.extension;
        else
            name = cutUtf8(name, kMaxDownloadNameBytes);
    }
    return name;
}

std::string freeDownloadName(const std::string& name, const std::function<bool(const std::string&)>& taken)
{
    if (!taken(name))
        return name;
    NameParts parts = splitName(name);
    for (unsigned long long n = 2;; ++n) {
        std::string candidate = parts.base + " (" + std::to_string(n) + ")";
        if (!parts.extension.empty())
            candidate += "." + parts.extension;
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace web
