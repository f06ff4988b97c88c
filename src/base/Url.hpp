// URLs as RFC 3986 describes them: parsing that percent-encodes what URLs do not allow,
// reference resolution and the parts the application asks for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

class Url {
public:
    // Parses `text` without trimming it. Characters a URL may not hold (spaces, non-ASCII,
    // a lone "%") are percent-encoded in place; existing "%XX" escapes are kept. Empty
    // text, an invalid scheme, an IP literal in brackets that RFC 3986 does not allow (an
    // unclosed one included) or a non-numeric port are refused.
    // A text without scheme or authority is a relative URL (just a path).
    static std::optional<Url> parse(std::string_view text);

    // Resolves `reference` against this URL (RFC 3986 section 5.2), as a browser resolves
    // a link: "/ukoly" against "https://hub.example/app/" gives "https://hub.example/ukoly".
    std::optional<Url> resolve(std::string_view reference) const;

    const std::string& scheme() const { return m_scheme; }
    bool hasAuthority() const { return m_hasAuthority; }
    const std::string& userInfo() const { return m_userInfo; }
    // The host in its percent-encoded form, without brackets for IPv6 literals kept.
    const std::string& host() const { return m_host; }
    const std::string& port() const { return m_port; }
    const std::string& path() const { return m_path; }
    const std::optional<std::string>& query() const { return m_query; }
    const std::optional<std::string>& fragment() const { return m_fragment; }

    std::string toString() const;

    bool operator==(const Url&) const = default;

private:
    std::string m_scheme;
    bool m_hasAuthority = false;
    std::string m_userInfo;
    std::string m_host;
    std::string m_port;
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

// Percent-encodes every byte of `text` outside the unreserved set (letters, digits, "-._~").
std::string percentEncodeComponent(std::string_view text);

// Turns every "%XX" escape of `text` into its byte; a malformed escape stays as written.
std::string percentDecode(std::string_view text);

} // namespace base
