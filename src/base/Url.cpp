/*
 * Splits a URL text into scheme, authority (user info, host, port), path, query and fragment, in
 * that order, with each step consuming a prefix of the remaining text. Every part is
 * percent-encoded by encode using the character set for its kind of part. resolve parses the
 * reference and merges it with this URL following RFC 3986 section 5.2, cleaning paths with
 * removeDotSegments. toString joins the parts back together. percentEncodeComponent and
 * percentDecode stand alone and use a stricter or an inverse rule.
 */
#include "base/Url.hpp"

#include "base/HexDigit.hpp"

#include <cctype>
#include <vector>

namespace base {
namespace {

    // Selects which delimiters encode lets through, beyond the unreserved and sub-delim characters
    // allowed in every part.
    enum class Part { UserInfo, Host, Path, Query };

    bool isUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

    bool isSubDelim(unsigned char c)
    {
        switch (c) {
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
        }
    }

    // A byte of 0x80 or above is always escaped, so each UTF-8 byte becomes its own escape: "é"
    // (C3 A9) becomes "%C3%A9". A host allows no gen-delims because its port colon has already
    // been split off.
    bool allowed(unsigned char c, Part part)
    {
        if (c >= 0x80)
            return false;
        if (isUnreserved(c) || isSubDelim(c))
            return true;
        switch (part) {
        case Part::UserInfo:
            return c == ':';
        case Part::Host:
            return false;
        case Part::Path:
            return c == ':' || c == '@' || c == '/';
        case Part::Query:
            return c == ':' || c == '@' || c == '/' || c == '?';
        }
        return false;
    }

    // Writes the high nibble and then the low one: a space (0x20) becomes "%20".
    void appendEscaped(std::string& out, unsigned char c)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }

    std::string encode(std::string_view text, Part part)
    {
        std::string out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            // A "%" followed by two hex digits is copied as an existing escape. Any other "%" is
            // not allowed in any part, so it becomes "%25".
            if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
                && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                out += text.substr(i, 3);
                i += 2;
            } else if (allowed(c, part)) {
                out += static_cast<char>(c);
            } else {
                appendEscaped(out, c);
            }
        }
        return out;
    }

    // ALPHA followed by any of ALPHA, DIGIT, "+", "-" and ".". An empty scheme is refused.
    bool validScheme(std::string_view scheme)
    {
        if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0])))
            return false;
        for (unsigned char c : scheme) {
            if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
                return false;
        }
        return true;
    }

    bool isHexDigit(unsigned char c) { return std::isxdigit(c) != 0; }

    // dec-octet "." dec-octet "." dec-octet "." dec-octet, without leading zeros.
    bool validIpv4(std::string_view text)
    {
        int parts = 0;
        size_t pos = 0;
        while (true) {
            size_t end = text.find('.', pos);
            std::string_view part
                = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
            if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0'))
                return false;
            int value = 0;
            for (unsigned char c : part) {
                if (!std::isdigit(c))
                    return false;
                value = value * 10 + (c - '0');
            }
            if (value > 255)
                return false;
            ++parts;
            if (end == std::string_view::npos)
                break;
            pos = end + 1;
        }
        return parts == 4;
    }

    // IPv6address of RFC 3986 section 3.2.2: eight groups of one to four hex digits, the last
    // two of which may be an IPv4 address, and at most one "::" standing for one or more
    // zero groups.
    bool validIpv6(std::string_view text)
    {
        // A second "::", even one overlapping the first as in "1:::2", is refused.
        const size_t gap = text.find("::");
        if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos)
            return false;
        int groups = 0;
        // Adds each group it reads to the shared groups count. A dotted tail counts as two groups
        // and is only accepted where mayEndInIpv4 is true, which means after the gap or in the
        // whole text.
        auto readGroups = [&groups](std::string_view run, bool mayEndInIpv4) {
            if (run.empty())
                return true;
            size_t pos = 0;
            while (true) {
                size_t end = run.find(':', pos);
                std::string_view group
                    = run.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
                if (end == std::string_view::npos && mayEndInIpv4 && group.find('.') != std::string_view::npos) {
                    if (!validIpv4(group))
                        return false;
                    groups += 2;
                    return true;
                }
                if (group.empty() || group.size() > 4)
                    return false;
                for (unsigned char c : group) {
                    if (!isHexDigit(c))
                        return false;
                }
                ++groups;
                if (end == std::string_view::npos)
                    return true;
                pos = end + 1;
            }
        };
        // Without a gap, exactly eight groups are needed. With one, fewer than eight are needed,
        // because "::" stands for at least one zero group. "1::" and "::" both pass.
        if (gap == std::string_view::npos)
            return readGroups(text, true) && groups == 8;
        return readGroups(text.substr(0, gap), false) && readGroups(text.substr(gap + 2), true) && groups < 8;
    }

    // IP-literal of RFC 3986 section 3.2.2 without its brackets: an IPv6 address or
    // "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" ).
    bool validIpLiteral(std::string_view text)
    {
        // Empty text or text not starting with "v" is tested as IPv6, and an empty one fails
        // there.
        if (text.empty() || (text[0] != 'v' && text[0] != 'V'))
            return validIpv6(text);
        const size_t dot = text.find('.');
        // A dot at index 1 leaves no hex digits for the version, and a dot at the end leaves
        // nothing after it.
        if (dot == std::string_view::npos || dot == 1 || dot + 1 == text.size())
            return false;
        for (unsigned char c : text.substr(1, dot - 1)) {
            if (!isHexDigit(c))
                return false;
        }
        for (unsigned char c : text.substr(dot + 1)) {
            if (!isUnreserved(c) && !isSubDelim(c) && c != ':')
                return false;
        }
        return true;
    }

    // RFC 3986 section 5.2.4.
    std::string removeDotSegments(std::string_view input)
    {
        // "." segments are dropped, and ".." drops the previous kept segment, or nothing at the
        // top. A final "." or ".." still leaves a trailing slash. "/a/b/../c/./" gives "/a/c/",
        // "/a/.." gives "/" and "a/b/.." gives "a/".
        std::vector<std::string_view> segments;
        bool absolute = !input.empty() && input[0] == '/';
        size_t pos = absolute ? 1 : 0;
        bool trailingSlash = false;
        // The <= lets an empty segment after a trailing slash be pushed, so that slash survives in
        // the output.
        while (pos <= input.size()) {
            size_t end = input.find('/', pos);
            std::string_view segment
                = input.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
            bool last = end == std::string_view::npos;
            if (segment == ".") {
                trailingSlash = last;
            } else if (segment == "..") {
                if (!segments.empty())
                    segments.pop_back();
                trailingSlash = last;
            } else {
                segments.push_back(segment);
                trailingSlash = false;
            }
            if (last)
                break;
            pos = end + 1;
        }
        std::string out = absolute ? "/" : "";
        for (size_t i = 0; i < segments.size(); ++i) {
            if (i > 0)
                out += '/';
            out += segments[i];
        }
        if (trailingSlash && !(out.empty() || out.back() == '/'))
            out += '/';
        return out;
    }

} // namespace

std::optional<Url> Url::parse(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    Url url;
    std::string_view rest = text;

    // scheme ":" — only when the text before the first ":" holds none of "/?#".
    size_t colon = rest.find(':');
    // "a/b:c" has a "/" before its colon, so it has no scheme and is read as a path.
    size_t delimiter = rest.find_first_of("/?#");
    if (colon != std::string_view::npos && (delimiter == std::string_view::npos || colon < delimiter)) {
        std::string_view scheme = rest.substr(0, colon);
        if (!validScheme(scheme))
            return std::nullopt;
        url.m_scheme = std::string(scheme);
        rest.remove_prefix(colon + 1);
    }

    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        // The authority ends at the first "/", "?" or "#". If there is none, it takes the rest of
        // the text.
        size_t end = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
        url.m_hasAuthority = true;

        // Splitting at the last "@" leaves earlier ones in the user info, where they are escaped:
        // "a@b@h" gives user info "a%40b".
        size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            url.m_userInfo = encode(authority.substr(0, at), Part::UserInfo);
            authority.remove_prefix(at + 1);
        }
        std::string_view hostPort = authority;
        std::string_view port;
        // A bracketed literal is stored with its brackets and is not encoded. After "]" only ":"
        // and a port, or nothing, may follow.
        if (!hostPort.empty() && hostPort[0] == '[') {
            size_t close = hostPort.find(']');
            if (close == std::string_view::npos || !validIpLiteral(hostPort.substr(1, close - 1)))
                return std::nullopt;
            url.m_host = std::string(hostPort.substr(0, close + 1));
            std::string_view after = hostPort.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':')
                    return std::nullopt;
                port = after.substr(1);
            }
        } else {
            // The last colon separates the port, so the host itself never keeps a colon.
            size_t portColon = hostPort.rfind(':');
            if (portColon != std::string_view::npos) {
                port = hostPort.substr(portColon + 1);
                hostPort = hostPort.substr(0, portColon);
            }
            url.m_host = encode(hostPort, Part::Host);
        }
        for (unsigned char c : port) {
            if (!std::isdigit(c))
                return std::nullopt;
        }
        url.m_port = std::string(port);
    }

    // The path runs up to the first "?" or "#" and may be empty.
    size_t queryStart = rest.find_first_of("?#");
    url.m_path = encode(rest.substr(0, queryStart), Part::Path);
    rest.remove_prefix(queryStart == std::string_view::npos ? rest.size() : queryStart);
    if (!rest.empty() && rest[0] == '?') {
        size_t hash = rest.find('#');
        // A bare "?" yields an engaged empty query, which differs from having no query and is
        // written back by toString.
        url.m_query
            = encode(rest.substr(1, hash == std::string_view::npos ? std::string_view::npos : hash - 1), Part::Query);
        rest.remove_prefix(hash == std::string_view::npos ? rest.size() : hash);
    }
    if (!rest.empty() && rest[0] == '#')
        url.m_fragment = encode(rest.substr(1), Part::Query);
    return url;
}

std::optional<Url> Url::resolve(std::string_view referenceText) const
{
    // An empty reference is valid here: it means "this document".
    auto parsed = referenceText.empty() ? std::optional<Url>(Url {}) : Url::parse(referenceText);
    if (!parsed)
        return std::nullopt;
    const Url& reference = *parsed;
    Url target;
    // A reference that has a scheme replaces everything; only its dot segments are removed.
    if (!reference.m_scheme.empty()) {
        target = reference;
        target.m_path = removeDotSegments(reference.m_path);
        return target;
    }
    target.m_scheme = m_scheme;
    // A network-path reference ("//host/p") keeps only the scheme of this URL.
    if (reference.m_hasAuthority) {
        target.m_hasAuthority = true;
        target.m_userInfo = reference.m_userInfo;
        target.m_host = reference.m_host;
        target.m_port = reference.m_port;
        target.m_path = removeDotSegments(reference.m_path);
        target.m_query = reference.m_query;
    } else {
        target.m_hasAuthority = m_hasAuthority;
        target.m_userInfo = m_userInfo;
        target.m_host = m_host;
        target.m_port = m_port;
        if (reference.m_path.empty()) {
            target.m_path = m_path;
            target.m_query = reference.m_query ? reference.m_query : m_query;
        } else {
            if (reference.m_path[0] == '/') {
                target.m_path = removeDotSegments(reference.m_path);
            } else {
                std::string merged;
                // A base with an authority and an empty path merges as "/" plus the reference.
                // Otherwise everything after the last "/" of the base path is dropped: "/app/list"
                // with "item" gives "/app/item", and a base path without "/" gives just the
                // reference.
                if (m_hasAuthority && m_path.empty()) {
                    merged = "/" + reference.m_path;
                } else {
                    size_t slash = m_path.rfind('/');
                    merged
                        = (slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1)) + reference.m_path;
                }
                target.m_path = removeDotSegments(merged);
            }
            target.m_query = reference.m_query;
        }
    }
    // The fragment always comes from the reference, so a base fragment never carries over.
    target.m_fragment = reference.m_fragment;
    return target;
}

std::string Url::toString() const
{
    std::string out;
    if (!m_scheme.empty())
        out += m_scheme + ":";
    if (m_hasAuthority) {
        out += "//";
        if (!m_userInfo.empty())
            out += m_userInfo + "@";
        out += m_host;
        if (!m_port.empty())
            out += ":" + m_port;
    } else if (m_path.starts_with("//")) {
        // Resolving "a:/.//b" leaves the path "//b", which would read back as an authority;
        // "/." keeps it a path (as browsers write it).
        out += "/.";
    }
    out += m_path;
    // An engaged but empty query or fragment still writes its "?" or "#".
    if (m_query)
        out += "?" + *m_query;
    if (m_fragment)
        out += "#" + *m_fragment;
    return out;
}

// Unlike encode, this escapes sub-delims and also escapes every "%", including existing escapes:
// "a b&c" gives "a%20b%26c" and "%41" gives "%2541".
std::string percentEncodeComponent(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (isUnreserved(c))
            out += static_cast<char>(c);
        else
            appendEscaped(out, c);
    }
    return out;
}

std::string percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i + 2 < size makes sure both digits exist. hexDigitValue results below zero are read as
        // non-hex, so "%zz" and a trailing "%4" stay as written.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexDigitValue(text[i + 1]);
            const int low = hexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // The decoded byte is not checked, so "%00" or invalid UTF-8 bytes can appear in
                // the output.
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace base
