#include "web/DownloadName.hpp"

#include "base/UnicodeText.hpp"

namespace web {
namespace {

    bool isBlank(char c) { return c == ' ' || c == '\t'; }

    bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

    // Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence. A sequence has
    // at most three continuation bytes; a longer run is not UTF-8 and is cut at the limit, so
    // the cut never eats the whole text.
    std::string cutUtf8(std::string text, std::size_t limit)
    {
        if (text.size() <= limit)
            return text;
        std::size_t end = limit;
        while (end > 0 && limit - end < 3 && isContinuationByte(text[end]))
            --end;
        if (isContinuationByte(text[end]))
            end = limit;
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

std::string plainFileName(std::string_view suggestedText)
{
    // First of all, so that no later rule (the folder part, the dots, the extension) can be
    // fooled by what the eye does not see: "faktura\u202Efdp.exe" must not show as a PDF.
    // Control bytes go with them, until nothing changes: taking one out can join the bytes
    // around it into a character that is invisible too.
    std::string visible(suggestedText);
    for (;;) {
        std::string next = base::withoutInvisibleCharacters(visible);
        std::erase_if(next, [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7F;
        });
        if (next == visible)
            break;
        visible = std::move(next);
    }
    const std::string_view suggested = visible;
    auto separator = suggested.find_last_of("/\\");
    std::string name(separator == std::string_view::npos ? suggested : suggested.substr(separator + 1));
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
        // The cut may have ended the name in a blank.
        while (!name.empty() && isBlank(name.back()))
            name.pop_back();
    }
    // The cuts above keep the first byte; this holds the promise for any input all the same.
    if (name.empty() || name.front() == '.')
        return kNeutralDownloadName;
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
