#include "web/HubAddress.hpp"

#include "base/AsciiText.hpp"

namespace web {

namespace {
    std::string effectivePort(const base::Url& url, const std::string& scheme)
    {
        if (!url.port().empty())
            return url.port();
        if (scheme == "http")
            return "80";
        if (scheme == "https")
            return "443";
        return "";
    }
} // namespace

base::Url hubURLForPath(const base::Url& hubURL, const std::string& path)
{
    // A path that starts with two slashes ("//other.example/x", from a deep link such as
    // https://<hub>//other.example/x) would name another host, and a backslash counts as a
    // slash there: the path stays on the hub, its leading slashes collapsed into one.
    std::size_t start = 0;
    while (start < path.size() && (path[start] == '/' || path[start] == '\\'))
        ++start;
    // Built piece by piece: GCC 12 at -O3 reports a false -Wrestrict inside libstdc++ for the
    // shorter spellings ("/" + path.substr(start)).
    const std::string_view rest = std::string_view(path).substr(start);
    std::string onHub;
    onHub.reserve(rest.size() + 1);
    if (start > 0)
        onHub.push_back('/');
    onHub.append(rest.data(), rest.size());
    auto resolved = hubURL.resolve(onHub);
    // Whatever else the text was (a whole address of another site), it is not a hub path.
    if (!resolved || !isHubOrigin(*resolved, hubURL))
        return hubURL;
    return *resolved;
}

std::optional<std::string> hostOf(const base::Url& url)
{
    if (!url.hasAuthority() || url.host().empty())
        return std::nullopt;
    return base::asciiLowercase(url.host());
}

bool isHubOrigin(const base::Url& url, const base::Url& hubURL)
{
    const std::string scheme = base::asciiLowercase(url.scheme());
    const std::string hubScheme = base::asciiLowercase(hubURL.scheme());
    const auto host = hostOf(url);
    return host && scheme == hubScheme && host == hostOf(hubURL)
        && effectivePort(url, scheme) == effectivePort(hubURL, hubScheme);
}

std::string originText(const base::Url& url)
{
    const std::string scheme = base::asciiLowercase(url.scheme());
    const auto host = hostOf(url);
    if (!host)
        return {};
    std::string origin = scheme + "://" + *host;
    const std::string port = effectivePort(url, scheme);
    const bool defaultPort = (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
    if (!port.empty() && !defaultPort)
        origin += ":" + port;
    return origin;
}

bool isHubHost(const base::Url& url, const std::optional<std::string>& hubHost) { return hostOf(url) == hubHost; }

bool isHubAddress(const base::Url& url, const std::optional<std::string>& hubHost)
{
    const std::string scheme = base::asciiLowercase(url.scheme());
    return hubHost && (scheme == "http" || scheme == "https") && hostOf(url) == hubHost;
}

bool isHubAddress(std::string_view address, const std::optional<std::string>& hubHost)
{
    auto url = base::Url::parse(address);
    return url && isHubAddress(*url, hubHost);
}

std::optional<std::string> shareableHubLink(std::string_view address, const std::optional<std::string>& hubHost)
{
    auto url = base::Url::parse(address);
    if (!url || !isHubAddress(*url, hubHost) || !url->userInfo().empty())
        return std::nullopt;
    return std::string(address);
}

} // namespace web
