#include "support/core/NewerSessionCases.hpp"
#include "support/gtk/AwaitTask.hpp"
#include "support/gtk/WebPoolFixture.hpp"

#include <functional>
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

namespace newer = testsupport::newer_session;
const std::string& kSession = newer::kHeldDocument;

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
    // What the storage holds when a page starts, against the client's document: only a newer
    // document of the same user is kept, by the rule the client itself judges sessions by.
    const auto rows = newer::cases();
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
        if (!row.newer) {
            EXPECT_EQ(nlohmann::json::parse(stored.get<std::string>()), nlohmann::json::parse(kSession));
            // A report posted now arrives after anything the bootstrap script posted.
            ASSERT_TRUE(roundTrip(view));
            EXPECT_TRUE(link.sessions.empty());
        } else {
            EXPECT_EQ(stored.get<std::string>(), *row.stored);
            ASSERT_TRUE(pumpUntil([&] { return !link.sessions.empty(); }));
            EXPECT_EQ(
                link.sessions.front(), std::make_pair(std::string(row.accessToken), std::string(row.refreshToken)));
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
    EXPECT_TRUE(awaitDone(pool->writePageSession(std::string(kSession))));

    // A write keeps what the storage holds only when it is newer, by the same table.
    const auto rows = newer::cases();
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
        ASSERT_TRUE(awaitDone(pool->writePageSession(std::string(kSession))));
        EXPECT_EQ(readPages(), !row.newer ? std::string(kSession) : row.stored);
    }
}

TEST_F(WebBootstrap, OnlyTheHubsOwnDocumentsGetTheSessionAndTheBridge)
{
    // A view a link or a script took elsewhere, though the client keeps it: the same host on
    // another port, a data: document, a blob: document the hub page made (it inherits the
    // hub's origin, and so its storage).
    WebTestServer otherPort;
    otherPort.serveHtml("/landing", "<p>hub, other port</p>");
    pool->installSession(kSession);
    const auto ukoly = section("ukoly", "/page");
    WebKitWebView* view = show(ukoly);
    const std::string key = nlohmann::json(std::string(kStorageKey)).dump();

    auto navigate = [&](const std::function<void()>& start) {
        testsupport::LoadCounter loads(view);
        start();
        return loads.waitFor(1) && loads.failed() == 0;
    };
    struct Row {
        const char* name;
        std::function<void()> bring;
        const char* uriPrefix;
        bool hub;
    };
    const Row rows[] = {
        { "same host, other port", [&] { webkit_web_view_load_uri(view, otherPort.hubURL("/landing").c_str()); },
            "http://localhost:", false },
        { "data:", [&] { webkit_web_view_load_uri(view, "data:text/html,<p>data</p>"); }, "data:", false },
        { "blob: of the hub page",
            [&] {
                evaluate(view,
                    "localStorage.removeItem(" + key
                        + "), location.href = URL.createObjectURL(new Blob(['<p>blob</p>'], { type: 'text/html' })), "
                          "true");
            },
            "blob:", false },
        { "the hub page", [&] { views->loadSectionPath(ukoly, "/other"); }, "", true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(navigate([&] { views->loadSectionPath(ukoly, "/page"); }));
        ASSERT_TRUE(navigate(row.bring));
        const std::string uri = webkit_web_view_get_uri(view);
        ASSERT_EQ(uri.rfind(row.hub ? server->hubURL("/") : row.uriPrefix, 0), 0u) << uri;
        if (!row.hub) {
            EXPECT_NE(uri.rfind(server->hubURL("/"), 0), 0u) << "not the hub page: " << uri;
        }

        // No session in the document's storage, and nothing of ours among its globals.
        const auto stored = evaluate(view,
            "(function () { try { return localStorage.getItem(" + key + "); } catch (e) { return 'no storage'; } })()");
        ASSERT_TRUE(stored);
        const auto storedText = nlohmann::json::parse(*stored);
        const bool hasSession = storedText.is_string() && storedText.get<std::string>() != "no storage";
        EXPECT_EQ(hasSession, row.hub) << *stored;
        EXPECT_EQ(evaluate(view, "[typeof s, typeof k, typeof c, typeof newer, typeof h, typeof m].join()"),
            "\"undefined,undefined,undefined,undefined,undefined,undefined\"");
        EXPECT_EQ(evaluate(view, "typeof window.__VELTAN_APP__"), row.hub ? "\"object\"" : "\"undefined\"");

        // What the document posts, through the page-world half where it has one or as the
        // relay's own event, reaches nothing; a hub page's messages arrive (each twice).
        const int unreadBefore = pool->reports().unread.get();
        EXPECT_EQ(evaluate(view, R"((function () {
  var messages = [{ type: 'unread', count: 7 }, { type: 'signOut' },
                  { type: 'session', access_token: 'stolen', refresh_token: 'stolen' }];
  messages.forEach(function (m) {
    try { window.webkit.messageHandlers.veltan.postMessage(m); } catch (e) {}
    document.dispatchEvent(new CustomEvent('__veltan_bridge', { detail: JSON.stringify(m) }));
  });
  return true;
})())"),
            "true");
        if (row.hub) {
            ASSERT_TRUE(roundTrip(view));
            EXPECT_EQ(pool->reports().unread.get(), 7);
            EXPECT_EQ(link.signOuts, 2) << "both ways in";
            EXPECT_EQ(link.sessions.size(), 2u);
        } else {
            // Back on a hub page, whose own message arrives after anything posted before.
            ASSERT_TRUE(navigate([&] { views->loadSectionPath(ukoly, "/page"); }));
            ASSERT_TRUE(roundTrip(view));
            EXPECT_EQ(pool->reports().unread.get(), unreadBefore);
            EXPECT_EQ(link.signOuts, 0);
            EXPECT_TRUE(link.sessions.empty());
        }
    }
}
