#include "support/gtk/AwaitTask.hpp"
#include "support/gtk/WebPoolFixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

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
    views->loadSectionPath(section("ukoly", "/page"), "/other");
    ASSERT_TRUE(loads.waitFor(1));
    EXPECT_NE(storedSession(view).find("second"), std::string::npos);
    EXPECT_EQ(pool->channel().sessionJSON(), R"({"access_token":"second","refresh_token":"r2","expires_at":2})");
}

TEST_F(WebBootstrap, SeveralInstallationsLeaveOneScript)
{
    // The document is inserted as it is, so an expression with a side effect counts runs.
    for (int i = 0; i < 3; ++i)
        pool->installSession("(window.__runs = (window.__runs || 0) + 1, null)");
    WebKitWebView* view = show(section("ukoly", "/page"));
    EXPECT_EQ(evaluate(view, "window.__runs"), "1");
}

TEST_F(WebBootstrap, ANewerDocumentOfTheSameUserStaysAndIsHandedToTheClient)
{
    // What the storage holds when a page starts, against the client's document (user 0b9e…,
    // expiring at 1900000000): only a newer document of the same user is kept.
    const std::string sameUser = R"("user":{"id":"0b9e5f0e-4a9d-4a1b-9f43-1f2a3b4c5d6e"})";
    struct Row {
        const char* name;
        std::optional<std::string> stored;
        bool kept;
    };
    const Row rows[] = {
        { "nothing stored", std::nullopt, false },
        { "not JSON", std::string("page-own"), false },
        { "another user's, newer",
            std::string(R"({"access_token":"x","refresh_token":"y","expires_at":1900000500,"user":{"id":"other"}})"),
            false },
        { "same user, older", R"({"access_token":"old","refresh_token":"r0","expires_at":1899999000,)" + sameUser + "}",
            false },
        { "same user, same expiry",
            R"({"access_token":"same","refresh_token":"r1","expires_at":1900000000,)" + sameUser + "}", false },
        { "same user, newer", R"({"access_token":"new","refresh_token":"r2","expires_at":1900000500,)" + sameUser + "}",
            true },
    };
    pool->installSession(kSession);
    WebKitWebView* view = show(section("ukoly", "/page"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        link.sessions.clear();
        const std::string seed = row.stored
            ? "localStorage.setItem('" + std::string(kStorageKey) + "', " + nlohmann::json(*row.stored).dump() + ")"
            : "localStorage.removeItem('" + std::string(kStorageKey) + "')";
        evaluate(view, seed + ", 1");
        testsupport::LoadCounter loads(view);
        webkit_web_view_reload(view);
        ASSERT_TRUE(loads.waitFor(1));
        const auto stored = nlohmann::json::parse(storedSession(view));
        ASSERT_TRUE(stored.is_string());
        if (!row.kept) {
            EXPECT_EQ(nlohmann::json::parse(stored.get<std::string>()), nlohmann::json::parse(kSession));
            // A report posted now arrives after anything the bootstrap script posted.
            ASSERT_TRUE(roundTrip(view));
            EXPECT_TRUE(link.sessions.empty());
        } else {
            EXPECT_EQ(stored.get<std::string>(), *row.stored);
            ASSERT_TRUE(pumpUntil([&] { return !link.sessions.empty(); }));
            EXPECT_EQ(link.sessions.front(), std::make_pair(std::string("new"), std::string("r2")));
        }
    }
}

TEST_F(WebBootstrap, LivePagesStorageIsReadAndWrittenUnlessItHoldsANewerDocument)
{
    // The document a live page holds; none when it holds none or no page answered.
    bool answered = false;
    auto readPages = [&] {
        auto read = awaitTask(pool->readPageSession());
        EXPECT_TRUE(read.has_value()) << "the read never completed";
        answered = read && read->answered;
        return read ? read->document : std::nullopt;
    };
    // No page yet: nobody answers, and a write goes nowhere.
    EXPECT_EQ(readPages(), std::nullopt);
    EXPECT_FALSE(answered);
    EXPECT_TRUE(awaitDone(pool->writePageSession(kSession)));

    const std::string sameUser = R"("user":{"id":"0b9e5f0e-4a9d-4a1b-9f43-1f2a3b4c5d6e"})";
    const std::string newer = R"({"access_token":"new","refresh_token":"r2","expires_at":1900000500,)" + sameUser + "}";
    const std::string older = R"({"access_token":"old","refresh_token":"r0","expires_at":1899999000,)" + sameUser + "}";
    struct Row {
        const char* name;
        std::optional<std::string> stored;
        bool written;
    };
    const Row rows[] = {
        { "nothing stored", std::nullopt, true },
        { "same user, older", older, true },
        { "another user's, newer",
            std::string(R"({"access_token":"x","refresh_token":"y","expires_at":1900000500,"user":{"id":"other"}})"),
            true },
        { "same user, newer", newer, false },
    };
    WebKitWebView* view = show(section("ukoly", "/page"));
    show(section("zakazky", "/other"));
    // The page's own scripts cannot stand in between: the storage is reached from the
    // bridge's world.
    evaluate(view, "Storage.prototype.getItem = function () { return 'forged'; }, 1");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string seed = row.stored
            ? "localStorage.setItem('" + std::string(kStorageKey) + "', " + nlohmann::json(*row.stored).dump() + ")"
            : "localStorage.removeItem('" + std::string(kStorageKey) + "')";
        evaluate(view, seed + ", 1");
        EXPECT_EQ(readPages(), row.stored);
        EXPECT_TRUE(answered);
        ASSERT_TRUE(awaitDone(pool->writePageSession(kSession)));
        EXPECT_EQ(readPages(), row.written ? std::string(kSession) : row.stored);
    }
}
