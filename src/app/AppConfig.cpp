/*
 * Reads the application's settings from a property list once: the list is loaded on the first call
 * that needs it, and each value is cached in a function-local static on its own first call. The
 * list is the installation's Info.plist unless useInfoPlist named another file before that load; a
 * path set afterwards is stored but never read.
 */
#include "app/AppConfig.hpp"

#include "app/InstallPaths.hpp"
#include "app/PropertyList.hpp"
#include "base/AsciiText.hpp"
#include "base/Url.hpp"

#include <cstdio>
#include <cstdlib>

namespace app {
namespace {

    std::filesystem::path& infoPlistOverride()
    {
        static std::filesystem::path path;
        return path;
    }

    const PropertyList& infoPlist()
    {
        // Built once; later changes to the override no longer reach it.
        static const PropertyList list
            = PropertyList::load(infoPlistOverride().empty() ? installDataDir() / "Info.plist" : infoPlistOverride());
        return list;
    }

    base::Url readURL(const char* key)
    {
        auto text = infoPlist().text(key);
        if (!text)
            stopForMissingKey(key);
        auto url = base::Url::parse(*text);
        if (!url)
            stopForMissingKey(key);
        return *url;
    }

} // namespace

void stopForMissingKey(const char* key)
{
    std::fprintf(stderr, "Chybí %s v Info.plist (Config/App.xcconfig)\n", key);
    std::fflush(stderr);
    std::abort();
}

const base::Url& AppConfig::hubURL()
{
    static const base::Url url = readURL("VELTANHubURL");
    return url;
}

const base::Url& AppConfig::supabaseURL()
{
    static const base::Url url = readURL("SupabaseURL");
    return url;
}

const std::string& AppConfig::supabaseAnonKey()
{
    static const std::string key = infoPlist().text("SupabaseAnonKey").value_or("");
    return key;
}

const std::string& AppConfig::version()
{
    static const std::string version = infoPlist().text("CFBundleShortVersionString").value_or("1.0");
    return version;
}

const std::optional<std::string>& AppConfig::feedURL()
{
    // An empty SUFeedURL counts as missing, so callers get either none or non-empty text.
    static const std::optional<std::string> feed = [] {
        auto text = infoPlist().text("SUFeedURL");
        return text && !text->empty() ? text : std::nullopt;
    }();
    return feed;
}

std::string AppConfig::storageKey() { return storageKeyFor(supabaseURL()); }

void AppConfig::useInfoPlist(std::filesystem::path file) { infoPlistOverride() = std::move(file); }

namespace {
    // The host as a browser's URL parser hands it to the pages' own client: escapes decoded
    // and ASCII letters lower-cased, so "https://ABC.example" and "https://%61bc.example"
    // both give "abc.example".
    std::string hostAsBrowsersSeeIt(const std::string& encoded)
    {
        return base::asciiLowercase(base::percentDecode(encoded));
    }
} // namespace

std::string storageKeyFor(const base::Url& url)
{
    const std::string host = hostAsBrowsersSeeIt(url.host());
    std::string label;
    size_t start = 0;
    // Empty labels from a leading or doubled dot are skipped. For the host ".abc.example", the
    // first pass finds the dot at 0 (end 0, nothing taken); the second starts at 1 and takes
    // "abc", giving "sb-abc-auth-token".
    while (start <= host.size()) {
        size_t dot = host.find('.', start);
        size_t end = dot == std::string::npos ? host.size() : dot;
        if (end > start) {
            label = host.substr(start, end - start);
            break;
        }
        // With no label at all (an empty host, or only dots), the loop ends here and the key
        // becomes "sb--auth-token".
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return "sb-" + label + "-auth-token";
}

} // namespace app
