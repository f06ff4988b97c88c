/*
 * Reads an update feed and decides what to tell the user. evaluateAppcast parses the fetched body
 * with parseAppcast, keeps the item with the highest version by compareVersions and weighs it
 * against the running version. updateDialogText then turns that outcome into the dialog's Czech
 * texts. An item survives parsing only with a version and an http(s) page; the helpers trim text,
 * check addresses, and split and normalise version parts.
 */
#include "app/Appcast.hpp"

#include "base/AppName.hpp"
#include "base/AsciiText.hpp"
#include "base/Url.hpp"
#include "base/Xml.hpp"

#include <algorithm>
#include <cctype>

namespace app {
namespace {

    std::string trimmed(std::string_view text)
    {
        // Takes unsigned char so bytes above 127 reach std::isspace as non-negative values.
        auto isSpace = [](unsigned char c) { return std::isspace(c); };
        while (!text.empty() && isSpace(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && isSpace(text.back()))
            text.remove_suffix(1);
        return std::string(text);
    }

    bool isWebAddress(const std::string& text)
    {
        auto url = base::Url::parse(text);
        if (!url || !url->hasAuthority() || url->host().empty())
            return false;
        const std::string scheme = base::asciiLowercase(url->scheme());
        return scheme == "http" || scheme == "https";
    }

    // The key loop is outer: an item's sparkle:shortVersionString, from the enclosure attribute
    // and then the child element, wins over any sparkle:version. A value that trims to nothing is
    // passed over.
    std::optional<std::string> firstOf(const base::XmlElement& item, const base::XmlElement* enclosure)
    {
        for (const char* key : { "sparkle:shortVersionString", "sparkle:version" }) {
            if (enclosure) {
                if (const auto* value = enclosure->attribute(key); value && !trimmed(*value).empty())
                    return trimmed(*value);
            }
            if (const auto* element = item.child(key); element && !trimmed(element->text).empty())
                return trimmed(element->text);
        }
        return std::nullopt;
    }

    // Leading digits of a version part without leading zeros, so parts of any length compare.
    std::string numericPart(std::string_view part)
    {
        size_t digits = 0;
        while (digits < part.size() && std::isdigit(static_cast<unsigned char>(part[digits])))
            ++digits;
        std::string_view number = part.substr(0, digits);
        // For "010beta" the digits are "010", returned as "10"; "beta" has no digits and gives
        // "0", as does "000".
        while (number.size() > 1 && number.front() == '0')
            number.remove_prefix(1);
        return number.empty() ? "0" : std::string(number);
    }

    // Keeps empty parts and always returns at least one: "1..2" gives "1", "", "2", and "" gives
    // one empty part.
    std::vector<std::string_view> splitDots(std::string_view text)
    {
        std::vector<std::string_view> parts;
        size_t start = 0;
        for (;;) {
            size_t dot = text.find('.', start);
            parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
            if (dot == std::string_view::npos)
                return parts;
            start = dot + 1;
        }
    }

} // namespace

// A root other than rss, or an rss without a channel, gives none. A channel without usable items
// gives an empty list, which evaluateAppcast reads as up to date.
std::optional<std::vector<AppcastItem>> parseAppcast(std::string_view document)
{
    auto root = base::parseXml(document);
    if (!root || root->name != "rss")
        return std::nullopt;
    const base::XmlElement* channel = root->child("channel");
    if (!channel)
        return std::nullopt;
    std::vector<AppcastItem> items;
    for (const auto& item : channel->children) {
        if (item.name != "item")
            continue;
        const base::XmlElement* enclosure = item.child("enclosure");
        auto version = firstOf(item, enclosure);
        if (!version)
            continue;
        std::string page;
        // A link that is missing or not a web address falls through to the enclosure's url; with
        // neither usable, the item is dropped.
        if (const auto* link = item.child("link"); link && isWebAddress(trimmed(link->text)))
            page = trimmed(link->text);
        else if (const auto* url = enclosure ? enclosure->attribute("url") : nullptr;
                 url && isWebAddress(trimmed(*url)))
            page = trimmed(*url);
        if (page.empty())
            continue;
        items.push_back({ *version, page });
    }
    return items;
}

int compareVersions(std::string_view left, std::string_view right)
{
    auto a = splitDots(left);
    auto b = splitDots(right);
    size_t count = std::max(a.size(), b.size());
    for (size_t i = 0; i < count; ++i) {
        std::string x = i < a.size() ? numericPart(a[i]) : "0";
        std::string y = i < b.size() ? numericPart(b[i]) : "0";
        // numericPart has stripped leading zeros, so the longer digit string is the larger number
        // and equal lengths compare as text, with no limit on size: "1.10" against "1.9" meets
        // "10" and "9" and returns 1.
        if (x.size() != y.size())
            return x.size() < y.size() ? -1 : 1;
        if (int order = x.compare(y))
            return order < 0 ? -1 : 1;
    }
    return 0;
}

UpdateCheckResult evaluateAppcast(const std::optional<std::string>& body, std::string_view currentVersion)
{
    if (!body)
        return { UpdateOutcome::FeedUnreadable, std::nullopt };
    auto items = parseAppcast(*body);
    if (!items)
        return { UpdateOutcome::FeedUnreadable, std::nullopt };
    // Feeds list the newest first, but the highest version wins whatever the order.
    const AppcastItem* newest = nullptr;
    for (const auto& item : *items) {
        // Only a strictly higher version replaces the kept item, so of two equal versions the
        // earlier one stays.
        if (!newest || compareVersions(item.version, newest->version) > 0)
            newest = &item;
    }
    if (newest && compareVersions(newest->version, currentVersion) > 0)
        return { UpdateOutcome::NewerAvailable, *newest };
    return { UpdateOutcome::UpToDate, std::nullopt };
}

UpdateDialogText updateDialogText(const UpdateCheckResult& result, std::string_view currentVersion)
{
    std::string current(currentVersion);
    // NotConfigured leaves the switch for the text after it.
    switch (result.outcome) {
    case UpdateOutcome::UpToDate:
        return { "Máte nejnovější verzi",
            std::string(base::kAppName) + " " + current + " je nejnovější dostupná verze.", std::nullopt };
    case UpdateOutcome::NewerAvailable:
        return { "K dispozici je nová verze",
            std::string(base::kAppName) + " " + (result.newest ? result.newest->version : std::string())
                + " je k dispozici. Používáte verzi " + current + ".",
            "Stáhnout" };
    case UpdateOutcome::FeedUnreadable:
        return { "Aktualizace se nepodařilo ověřit",
            "Informace o aktualizacích se nepodařilo načíst. Zkuste to prosím později.", std::nullopt };
    case UpdateOutcome::NotConfigured:
        break;
    }
    return { "Aktualizace nejsou nastaveny", "Tato instalace nemá nastavený zdroj aktualizací.", std::nullopt };
}

} // namespace app
