/*
 * Checks the web layer's script builders. The bootstrap script must embed its values as JavaScript
 * literals behind an origin guard, and both session scripts must share one newer-document rule.
 * The bridge relay must compare against the hub origin held in a variable, and command scripts
 * must carry compact JSON. It also checks the URL helpers that derive origins, project paths, hub
 * URLs and hub hosts.
 */
#include "web/CommandMap.hpp"
#include "web/HubAddress.hpp"
#include "web/PageScripts.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace web;

TEST(WebPageScripts, BootstrapScriptInsertsValuesAsLiterals)
{
    // The arguments are the origin, the version, the session JSON and the storage key. The version
    // goes in as a double-quoted literal with its quote and backslash escaped. The session JSON is
    // inserted raw as an expression, and the key is inserted as a quoted string.
    const std::string script = bootstrapScriptSource(
        "http://hub", "1.4 \"beta\" \\ '</script>", R"({"access_token":"a"})", "sb-'x'-auth-token");
    EXPECT_NE(
        script.find(
            R"(window.__VELTAN_APP__ = { platform: "linux", version: "1.4 \"beta\" \\ '</script>", bars: 'native' };)"),
        std::string::npos)
        << script;
    EXPECT_NE(script.find(R"(var s = {"access_token":"a"}; var k = "sb-'x'-auth-token";)"), std::string::npos)
        << script;
    EXPECT_NE(script.find("localStorage.setItem('theme', 'system');"), std::string::npos);
    // A "null" session text becomes the plain JavaScript null, not a string.
    EXPECT_NE(bootstrapScriptSource("http://hub", "2.0", "null", "k").find("var s = null;"), std::string::npos);
}

TEST(WebPageScripts, BothSessionScriptsJudgeByTheOneNewerRule)
{
    // The rule itself is held to the client's by a table run in a real web view.
    const std::string rule = newerDocumentTestSource();
    // The rule text must appear verbatim inside each script, so a change to it reaches both.
    EXPECT_NE(bootstrapScriptSource("http://hub", "1", "null", "k").find(rule), std::string::npos);
    EXPECT_NE(storedSessionWriteSource().find(rule), std::string::npos);
}

TEST(WebPageScripts, SessionAndRelayTestTheHubOriginAsAStringLiteral)
{
    // The origin is compared where the scripts run, as a literal nothing in it can end early;
    // the bootstrap script tests it before anything else.
    struct Row {
        const char* name;
        std::string origin;
        std::string literal;
    };
    const Row rows[] = {
        { "plain", "https://hub.example:8443", R"("https://hub.example:8443")" },
        { "quotes and a script end", "http://hub.example';alert(1);'</script>",
            R"("http://hub.example';alert(1);'</script>")" },
        { "double quote and backslash", "http://a\"b\\c", R"("http://a\"b\\c")" },
        { "line break", "http://a\nb", R"("http://a\nb")" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string bootstrap = bootstrapScriptSource(row.origin, "1", "null", "k");
        // The guard requires a top-level window, and also requires that both location.origin and
        // protocol plus host equal the literal. In the literal, double quotes, backslashes and
        // line breaks are escaped, while single quotes and </script> stay as they are inside the
        // double-quoted string.
        const std::string test = "(window.top === window && location.origin === " + row.literal
            + " && location.protocol + '//' + location.host === " + row.literal + ")";
        // rfind with position 0 is a prefix test, so the guard must be the very first text of the
        // script.
        EXPECT_EQ(bootstrap.rfind("if " + test + " (function () {", 0), 0u) << bootstrap;
        // The script must end by calling the guarded function, so nothing runs outside the origin
        // test.
        EXPECT_EQ(bootstrap.substr(bootstrap.size() - 5), "})();") << "everything else stays inside the function";

        const std::string relay = bridgeRelaySource(row.origin);
        EXPECT_NE(relay.find("var hubOrigin = " + row.literal + ";"), std::string::npos) << relay;
        EXPECT_NE(relay.find("window.top === window && location.origin === hubOrigin"), std::string::npos);
    }
    // The relay and the shim both name __veltan_bridge, which is the channel they share.
    EXPECT_NE(bridgeRelaySource("http://hub").find("__veltan_bridge"), std::string::npos);
    EXPECT_NE(bridgeShimSource().find("__veltan_bridge"), std::string::npos);
}

// The scheme and host are lowercased, and a port is dropped only when it is the default for its
// scheme. So :443 vanishes for https but stays for http. IPv6 hosts keep their brackets, and a URL
// without a host gives empty text.
TEST(WebPageScripts, OriginTextIsWhatADocumentsLocationOriginSays)
{
    struct Row {
        const char* url;
        const char* origin;
    };
    const Row rows[] = {
        { "http://localhost:8788/ukoly?x=1#y", "http://localhost:8788" },
        { "HTTPS://Hub.Example/", "https://hub.example" },
        { "https://hub.example:443/a", "https://hub.example" },
        { "http://hub.example:80", "http://hub.example" },
        { "http://hub.example:443/", "http://hub.example:443" },
        { "http://[::1]:8080/", "http://[::1]:8080" },
        { "data:text/html,x", "" },
    };
    for (const Row& row : rows) {
        auto url = base::Url::parse(row.url);
        ASSERT_TRUE(url) << row.url;
        EXPECT_EQ(originText(*url), row.origin) << row.url;
    }
}

TEST(WebPageScripts, CommandScriptCarriesCompactJson)
{
    auto script = commandScript({ { "type", "search" }, { "query", "Nabídka \"A\"" } });
    ASSERT_TRUE(script);
    const std::string prefix = "window.__veltanCommand && window.__veltanCommand(";
    ASSERT_EQ(script->substr(0, prefix.size()), prefix);
    ASSERT_EQ(script->back(), ')');
    std::string json = script->substr(prefix.size(), script->size() - prefix.size() - 1);
    // The first space in the JSON is the one inside the query value, which shows that
    // serialisation adds no white space of its own.
    EXPECT_EQ(json.find(' '), json.find("Nabídka") + std::string("Nabídka").size()) << "no added white space";
    // Parsing the JSON back compares content without depending on key order.
    EXPECT_EQ(nlohmann::json::parse(json), (nlohmann::json { { "type", "search" }, { "query", "Nabídka \"A\"" } }));

    EXPECT_EQ(*commandScript({ { "type", "notifications" } }),
        R"(window.__veltanCommand && window.__veltanCommand({"type":"notifications"}))");
    // Text that is not valid UTF-8 yields no script at all.
    EXPECT_FALSE(commandScript({ { "type", std::string("\xff\xfe") } })) << "not UTF-8";
}

TEST(WebPageScripts, ProjectPath)
{
    // The id is appended verbatim, with slashes and spaces left unencoded, and no id gives the
    // project list path.
    EXPECT_EQ(projectPath(std::string("42")), "/ukoly/projekty/42");
    EXPECT_EQ(projectPath(std::string("a/b c")), "/ukoly/projekty/a/b c");
    EXPECT_EQ(projectPath(std::nullopt), "/ukoly/projekty");
}

TEST(WebPageScripts, HubURLForPath)
{
    struct Row {
        const char* base;
        const char* path;
        const char* expected;
    };
    const Row rows[] = {
        { "https://hub.example", "/zakazky", "https://hub.example/zakazky" },
        { "https://hub.example/app/", "/zakazky", "https://hub.example/zakazky" },
        { "http://hub.example:8788/app/", "/ukoly/projekty/42", "http://hub.example:8788/ukoly/projekty/42" },
        { "https://hub.example/app/", "ukoly", "https://hub.example/app/ukoly" },
        { "https://hub.example/app/", "/napoveda?x=1#top", "https://hub.example/napoveda?x=1#top" },
        { "https://hub.example/", "/ukoly/projekty/a b", "https://hub.example/ukoly/projekty/a%20b" },
        { "https://hub.example/app/", "http://[::1", "https://hub.example/app/" },
        { "https://hub.example/app/", "1x:y", "https://hub.example/app/" },
    };
    for (const Row& row : rows) {
        auto base = base::Url::parse(row.base);
        ASSERT_TRUE(base);
        EXPECT_EQ(hubURLForPath(*base, row.path).toString(), row.expected) << row.base << " + " << row.path;
    }
}

TEST(WebPageScripts, HubHost)
{
    auto hub = hostOf(*base::Url::parse("https://Hub.Example:8443/app"));
    EXPECT_EQ(hub, "hub.example");
    EXPECT_TRUE(isHubHost(*base::Url::parse("http://hub.example/x"), hub));
    // Hosts must match exactly, so a longer name that merely starts with the hub host does not
    // count.
    EXPECT_FALSE(isHubHost(*base::Url::parse("http://hub.example.evil/x"), hub));
    EXPECT_FALSE(isHubHost(*base::Url::parse("mailto:a@hub.example"), hub));
    // A URL without a host is not on the hub, but when no hub host is known the shown mailto URL
    // still passes.
    EXPECT_TRUE(isHubHost(*base::Url::parse("mailto:a@hub.example"), std::nullopt));
}

// Scheme, host and port are compared case-insensitively, with the default port filled in, so an
// explicit :443 equals an implicit one. The path is ignored.
TEST(WebPageScripts, HubOriginIsSchemeHostAndPort)
{
    const auto hub = *base::Url::parse("https://Hub.Example/app/");
    const struct {
        const char* url;
        bool same;
    } rows[] = {
        { "https://hub.example/ukoly", true },
        { "HTTPS://HUB.EXAMPLE:443/", true },
        { "http://hub.example/", false },
        { "https://hub.example:8443/", false },
        { "https://other.example/", false },
        { "about:blank", false },
    };
    for (const auto& row : rows)
        EXPECT_EQ(isHubOrigin(*base::Url::parse(row.url), hub), row.same) << row.url;
    EXPECT_TRUE(isHubOrigin(*base::Url::parse("http://localhost:8788/x"), *base::Url::parse("http://localhost:8788")));
}
