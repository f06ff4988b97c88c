// The application's property list. Any document reads without fault, and reading is stable;
// a dictionary written from drawn keys and values reads back with every string value as it
// was written (escaped, or in a CDATA section) and every value of another type as none.
#include "FuzzCheck.hpp"

#include "app/PropertyList.hpp"

#include <fuzzer/FuzzedDataProvider.h>
#include <map>
#include <optional>
#include <string>

namespace {

// Text an XML document can hold as it is: UTF-8 without the control characters XML 1.0
// forbids, and without carriage returns, which a reader turns into line feeds.
bool xmlSafe(const std::string& text)
{
    if (!fuzz::isUtf8(text))
        return false;
    for (unsigned char c : text)
        if (c < 0x20 && c != '\t' && c != '\n')
            return false;
    return true;
}

std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A CDATA section cannot hold "]]>": the text is split into sections around it.
std::string inCdata(const std::string& text)
{
    std::string out = "<![CDATA[";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "]]>") == 0) {
            out += "]]]]><![CDATA[>";
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out + "]]>";
}

void checkRawDocument(std::string_view document)
{
    const auto list = app::PropertyList::parse(document);
    const auto again = app::PropertyList::parse(document);
    for (const char* key :
        { "SUPABASE_URL", "SUPABASE_ANON_KEY", "HUB_BASE_URL", "SUFeedURL", "CFBundleShortVersionString", "" })
        fuzz::require(list.text(key) == again.text(key), "the same document gives the same values");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkRawDocument(fuzz::asText(data, size));

    FuzzedDataProvider input(data, size);
    std::map<std::string, std::optional<std::string>> written;
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    const int entries = input.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < entries; ++i) {
        const std::string key = input.ConsumeRandomLengthString(32);
        const std::string value = input.ConsumeRandomLengthString(64);
        const int form = input.ConsumeIntegralInRange(0, 3);
        if (!xmlSafe(key) || !xmlSafe(value) || written.count(key))
            continue;
        document += "  <key>" + escaped(key) + "</key>";
        switch (form) {
        case 0:
            document += "<string>" + escaped(value) + "</string>\n";
            written[key] = value;
            break;
        case 1:
            document += "<string>" + inCdata(value) + "</string>\n";
            written[key] = value;
            break;
        case 2:
            document += "<integer>" + std::to_string(value.size()) + "</integer>\n";
            written[key] = std::nullopt;
            break;
        default:
            document += "<array><string>" + escaped(value) + "</string></array>\n";
            written[key] = std::nullopt;
        }
    }
    document += "</dict>\n</plist>\n";

    const auto list = app::PropertyList::parse(document);
    for (const auto& [key, value] : written)
        fuzz::require(list.text(key) == value, "a written value reads back, and only a string as text");
    fuzz::require(!list.text("\x01 never written"), "a key never written reads as missing");
    return 0;
}
