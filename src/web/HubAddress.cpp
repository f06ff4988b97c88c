#include "web/HubAddress.hpp"

#include <algorithm>

namespace web {

namespace {
    std::string lowercaseAscii(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
        });
        return text;
    }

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
    auto resolved = hubURL.resolve(path);
    return resolved ? *resolved : hubURL;
}

std::optional<std::string> hostOf(const base::Url& url)
{
    if (!url.hasAuthority() || url.host().empty())
        return std::nullopt;
    return lowercaseAscii(url.host());
}

bool isHubOrigin(const base::Url& url, const base::Url& hubURL)
{
    const std::string scheme = lowercaseAscii(url.scheme());
    const std::string hubScheme = lowercaseAscii(hubURL.scheme());
    const auto host = hostOf(url);
    return host && scheme == hubScheme && host == hostOf(hubURL)
        && effectivePort(url, scheme) == effectivePort(hubURL, hubScheme);
}

bool isHubHost(const base::Url& url, const std::optional<std::string>& hubHost) { return hostOf(url) == hubHost; }

} // namespace web
