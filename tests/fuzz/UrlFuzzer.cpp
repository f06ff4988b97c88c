// URL parsing and reference resolution: what comes out holds only bytes a URL may hold and
// reads back as itself.
#include "FuzzCheck.hpp"

#include "base/Url.hpp"

namespace {

// Accepts the unreserved characters, the reserved delimiters and "%", so spaces, quotes, "<", ">",
// backslashes and non-ASCII bytes must be percent-encoded.
bool isUrlByte(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(static_cast<char>(c)) != std::string_view::npos;
}

bool onlyUrlBytes(std::string_view text)
{
    for (unsigned char c : text) {
        if (!isUrlByte(c))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzz::asText(data, size);
    if (auto url = base::Url::parse(text)) {
        const std::string written = url->toString();
        fuzz::require(onlyUrlBytes(written), "a parsed URL is written with URL bytes only");
        const auto again = base::Url::parse(written);
        // Written text must parse to an equal URL, not merely to one with the same text.
        fuzz::require(again && *again == *url, "a parsed URL reads back as itself");
    }

    // Parsed once for all runs. The base has user info, a port, a path with a trailing slash, a
    // query and a fragment, so relative references can replace or keep each part.
    static const auto hub = base::Url::parse("https://user@hub.example:8443/app/projekty/?q=1#top");
    if (auto target = hub->resolve(text)) {
        const std::string written = target->toString();
        fuzz::require(onlyUrlBytes(written), "a resolved URL is written with URL bytes only");
        const auto again = base::Url::parse(written);
        // A resolved URL is checked only as text: once parsed, writing it again must give the same
        // string.
        fuzz::require(again && again->toString() == written, "a resolved URL reads back as itself");
    }
    return 0;
}
