#include "support/gtk/WebPoolFixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace testsupport;

namespace {

class WebBootstrap : public WebPoolFixture {
protected:
    void SetUp() override
    {
        WebPoolFixture::SetUp();
        if (IsSkipped())
            return;
        server->serveHtml("/page", R"(<!doctype html><html><body>
<script>window.__seenAtStart = localStorage.getItem('sb-test-auth-token');</script>
<iframe src="/child"></iframe></body></html>)");
        server->serveHtml("/child", "<script>window.__childSawGlobal = typeof window.__VELTAN_APP__;</script>");
        server->serveHtml("/other", "<p>other</p>");
    }

    std::string storedSession(WebKitWebView* view)
    {
        return evaluate(view, "localStorage.getItem('" + std::string(kStorageKey) + "')").value_or("?");
    }
};

const char* kSession = R"({"access_token":"at","refresh_token":"rt","token_type":"bearer","expires_in":3600,)"
                       R"("expires_at":1900000000,"user":{"id":"0b9e5f0e-4a9d-4a1b-9f43-1f2a3b4c5d6e",)"
                       R"("email":"office@veltan.test","aud":"authenticated","role":"authenticated",)"
                       R"("app_metadata":{},"user_metadata":{},"created_at":"2024-01-02T03:04:05Z"}})";

} // namespace

TEST_F(WebBootstrap, PagesStartWithTheGlobalTheThemeAndTheSession)
{
    pool->installSession(kSession);
    WebKitWebView* view = show(section("ukoly", "/page"));

    auto global = nlohmann::json::parse(evaluate(view, "window.__VELTAN_APP__").value_or("null"));
    EXPECT_EQ(global, (nlohmann::json { { "platform", "linux" }, { "version", "9.9" }, { "bars", "native" } }));
    EXPECT_EQ(evaluate(view, "localStorage.getItem('theme')"), "\"system\"");

    // Written before any page script runs, as the page's own serialisation of the object.
    auto seenAtStart = nlohmann::json::parse(evaluate(view, "window.__seenAtStart").value_or("null"));
    ASSERT_TRUE(seenAtStart.is_string());
    EXPECT_EQ(nlohmann::json::parse(seenAtStart.get<std::string>()), nlohmann::json::parse(kSession));

    // Child frames never run the bootstrap script.
    EXPECT_TRUE(waitForScript(view, "document.querySelector('iframe').contentWindow.__childSawGlobal"));
    EXPECT_EQ(evaluate(view, "document.querySelector('iframe').contentWindow.__childSawGlobal"), "\"undefined\"");
}

TEST_F(WebBootstrap, NullWritesNoSessionAndRemovesNone)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    // Before any installation there is no script: no global, no theme.
    EXPECT_EQ(evaluate(view, "typeof window.__VELTAN_APP__"), "\"undefined\"");
    EXPECT_EQ(evaluate(view, "localStorage.getItem('theme')"), "null");

    evaluate(view, "localStorage.setItem('" + std::string(kStorageKey) + "', 'page-own')");
    pool->installSession("null");
    testsupport::LoadCounter loads(view);
    webkit_web_view_reload(view);
    ASSERT_TRUE(loads.waitFor(1));
    EXPECT_EQ(evaluate(view, "window.__VELTAN_APP__.platform"), "\"linux\"");
    EXPECT_EQ(evaluate(view, "localStorage.getItem('theme')"), "\"system\"");
    EXPECT_EQ(storedSession(view), "\"page-own\"");
}

TEST_F(WebBootstrap, ANewSessionReachesOnlyDocumentsThatStartAfterIt)
{
    pool->installSession(R"({"access_token":"first","refresh_token":"r1","expires_at":1})");
    WebKitWebView* view = show(section("ukoly", "/page"));
    pool->installSession(R"({"access_token":"second","refresh_token":"r2","expires_at":2})");
    EXPECT_NE(storedSession(view).find("first"), std::string::npos);

    testsupport::LoadCounter loads(view);
    pool->loadSectionPath(section("ukoly", "/page"), "/other");
    ASSERT_TRUE(loads.waitFor(1));
    EXPECT_NE(storedSession(view).find("second"), std::string::npos);
    EXPECT_EQ(pool->sessionJSON(), R"({"access_token":"second","refresh_token":"r2","expires_at":2})");
}

TEST_F(WebBootstrap, SeveralInstallationsLeaveOneScript)
{
    // The document is inserted as it is, so an expression with a side effect counts runs.
    for (int i = 0; i < 3; ++i)
        pool->installSession("(window.__runs = (window.__runs || 0) + 1, null)");
    WebKitWebView* view = show(section("ukoly", "/page"));
    EXPECT_EQ(evaluate(view, "window.__runs"), "1");
}
