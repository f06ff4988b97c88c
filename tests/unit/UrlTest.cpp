/*
 * Checks that base::Url parses text, percent-encodes what a URL may not hold, and reports the
 * host, with bracketed IP literals kept in brackets. It checks which texts are refused outright,
 * and that references resolve against a base as in the RFC 3986 examples.
 */
#include "base/Url.hpp"

#include <gtest/gtest.h>

using base::Url;

TEST(Url, ParsesAndPercentEncodesWhatUrlsMayNotHold)
{
    struct Row {
        const char* text;
        const char* normalised;
        const char* host;
    };
    // Spaces and non-ASCII become percent escapes, so č becomes its UTF-8 bytes %C4%8D. An
    // existing %25 is kept, but a lone % with no two hex digits after it is encoded to %25. A text
    // with no authority parses with an empty host.
    const Row rows[] = {
        { "https://abc.supabase.co", "https://abc.supabase.co", "abc.supabase.co" },
        { "http://127.0.0.1:8787/", "http://127.0.0.1:8787/", "127.0.0.1" },
        { "https://hub.example/a b?q=č#x y", "https://hub.example/a%20b?q=%C4%8D#x%20y", "hub.example" },
        { "https://hub.example/100%25/50%", "https://hub.example/100%25/50%25", "hub.example" },
        { "https://ho st.example/", "https://ho%20st.example/", "ho%20st.example" },
        { "https://user:pw@[::1]:443/x", "https://user:pw@[::1]:443/x", "[::1]" },
        { "http://[2001:DB8::8:800:200C:417A]/", "http://[2001:DB8::8:800:200C:417A]/", "[2001:DB8::8:800:200C:417A]" },
        { "http://[1:2:3:4:5:6:7:8]", "http://[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7:8]" },
        { "http://[::ffff:192.0.2.1]/", "http://[::ffff:192.0.2.1]/", "[::ffff:192.0.2.1]" },
        { "http://[::]/", "http://[::]/", "[::]" },
        { "http://[v7.a:b+c]/", "http://[v7.a:b+c]/", "[v7.a:b+c]" },
        { "just/a/path", "just/a/path", "" },
    };
    for (const auto& row : rows) {
        auto url = Url::parse(row.text);
        ASSERT_TRUE(url) << row.text;
        EXPECT_EQ(url->toString(), row.normalised) << row.text;
        EXPECT_EQ(url->host(), row.host) << row.text;
    }
}

TEST(Url, RefusesWhatCannotBeAUrl)
{
    // Refused texts include: empty text, leading white space, a scheme starting with a digit or
    // holding a space, a port that is not numeric, and an unclosed bracket. Inside brackets only
    // two forms are accepted: an IPv6 address, or a "v", hex digits, a dot and allowed characters.
    // The IPv6 form allows at most one "::", exactly eight groups when "::" is absent, at most
    // four hex digits per group, and an IPv4 tail of four parts of at most 255 placed only at the
    // end. Zone identifiers are refused.
    for (const char* text :
        { "", " https://lead.example", "1http://x", "http://host:port/", "http://[::1/", "ht tp://x",
            // Brackets hold an IP literal and nothing else.
            "https://user:pw@[\xff::1]:443/x", "http://[::1 ]/", "http://[\"::1\"]/", "http://[]/",
            "http://[::1%25eth0]/", "http://[1::2::3]/", "http://[1:2:3:4:5:6:7:8:9]/", "http://[1:2:3:4:5:6:7]/",
            "http://[12345::1]/", "http://[::1.2.3]/", "http://[::1.2.3.256]/", "http://[1.2.3.4]/",
            "http://[::1.2.3.4:1]/", "http://[v.x]/", "http://[v1.]/", "http://[v1.a b]/", "http://[host]/" })
        EXPECT_FALSE(Url::parse(text)) << '"' << text << '"';
}

TEST(Url, ResolvesReferencesAsRfc3986Says)
{
    auto base = Url::parse("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    struct Row {
        const char* reference;
        const char* target;
    };
    // Examples from RFC 3986 section 5.4, plus the hub's own section paths.
    const Row rows[] = {
        { "g", "http://a/b/c/g" },
        { "./g", "http://a/b/c/g" },
        { "g/", "http://a/b/c/g/" },
        { "/g", "http://a/g" },
        { "//g", "http://g" },
        { "?y", "http://a/b/c/d;p?y" },
        { "#s", "http://a/b/c/d;p?q#s" },
        { "", "http://a/b/c/d;p?q" },
        { "../..", "http://a/" },
        { "../../../g", "http://a/g" },
        { "/./g", "http://a/g" },
        { "g;x=1/../y", "http://a/b/c/y" },
        { "http:g", "http:g" },
        // A path left starting with "//" must not read back as an authority.
        { "p:/.//x", "p:/.//x" },
    };
    for (const auto& row : rows) {
        auto target = base->resolve(row.reference);
        ASSERT_TRUE(target) << row.reference;
        EXPECT_EQ(target->toString(), row.target) << row.reference;
    }
    // A base path ending in /app/ is replaced outright by an absolute reference path.
    auto hub = Url::parse("https://hub.example/app/");
    EXPECT_EQ(hub->resolve("/ukoly/projekty/7")->toString(), "https://hub.example/ukoly/projekty/7");
    EXPECT_EQ(hub->resolve("/")->toString(), "https://hub.example/");
}
