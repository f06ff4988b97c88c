/*
 * Integration tests that load pages from the fixture's test server into a pool web view and check
 * what messages posted to the bridge change: the pool's reports and the sign-outs and sessions
 * recorded on link. SetUp registers every page once, and each test shows a section, then posts a
 * message or evaluates script. Before asserting, a test waits with roundTrip or pumpUntil, so
 * every message posted earlier has been handled. Pages with frames check that only the top
 * document of the hub's page reaches the bridge, whether the frame comes from a foreign host or
 * from the hub's own origin.
 */
#include "support/gtk/WebPoolFixture.hpp"
#include "web/BridgeMessage.hpp"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// __veltanCommand records each command with its typeof and then posts searchDone back, so a test
// can wait for searchDone to grow by one and know the command has run.
const char* kPage = R"(<!doctype html><html><body><h1>Hub</h1>
<script>
window.__commands = [];
window.__veltanCommand = function (command) {
  window.__commands.push({ kind: typeof command, command: command });
  window.webkit.messageHandlers.veltan.postMessage({ type: 'searchDone' });
};
</script></body></html>)";

// Served from the foreign host inside a hub page: tries every way to reach the bridge, on
// its own and from a blank frame it creates, then tells the top page it is done.
const char* kForeignFrame = R"(<!doctype html><html><body><script>
var results = [];
function attempt(label, send) {
  try { send(); results.push(label + ':sent'); } catch (e) { results.push(label + ':' + e.name); }
}
function asEvent(target, message) {
  target.dispatchEvent(new CustomEvent('__veltan_bridge', { detail: JSON.stringify(message) }));
}
var evil = [{ type: 'unread', count: 99 }, { type: 'signOut' },
            { type: 'session', access_token: 'stolen', refresh_token: 'stolen' }];
evil.forEach(function (m) {
  attempt('own', function () { window.webkit.messageHandlers.veltan.postMessage(m); });
  attempt('top', function () { top.webkit.messageHandlers.veltan.postMessage(m); });
  attempt('top-event', function () { asEvent(top.document, m); });
  attempt('own-event', function () { asEvent(document, m); });
});
var child = document.createElement('iframe');
document.body.appendChild(child);
var blank = child.contentWindow;
evil.forEach(function (m) {
  attempt('blank', function () { blank.eval('window.webkit.messageHandlers.veltan.postMessage(' + JSON.stringify(m) + ')'); });
  attempt('blank-top', function () { blank.eval('top.webkit.messageHandlers.veltan.postMessage(' + JSON.stringify(m) + ')'); });
  attempt('blank-event', function () { blank.eval('top.document.dispatchEvent(new CustomEvent("__veltan_bridge", { detail: ' + JSON.stringify(JSON.stringify(m)) + ' }))'); });
});
top.postMessage({ done: true, results: results }, '*');
</script></body></html>)";

class WebBridge : public WebPoolFixture {
protected:
    void SetUp() override
    {
        WebPoolFixture::SetUp();
        // When the base fixture skips, no server exists to serve from, so SetUp stops here.
        if (IsSkipped())
            return;
        server->serveHtml("/page", kPage);
        server->serveHtml("/foreign-frame", kForeignFrame);
        // Posts unread 4 while it loads; framed by /with-hub-frame, an unread that stays 0 shows
        // the frame's post was dropped.
        server->serveHtml("/same-host-frame",
            "<script>window.webkit.messageHandlers.veltan.postMessage({ type: 'unread', count: 4 });</script>");
        // Stores the foreign frame's results once its done message arrives, then posts searchDone;
        // the foreign-frames test waits for searchDone == 1 as its signal that the frame finished.
        server->serveHtml("/with-frames",
            R"(<!doctype html><html><body><script>
window.addEventListener('message', function (e) {
  if (!e.data || !e.data.done) return;
  window.__foreignResults = e.data.results;
  window.webkit.messageHandlers.veltan.postMessage({ type: 'searchDone' });
});
</script><iframe src=")"
                + server->foreignURL("/foreign-frame") + R"("></iframe></body></html>)");
        server->serveHtml("/with-hub-frame", "<iframe src=\"/same-host-frame\"></iframe>");
    }
};

} // namespace

TEST_F(WebBridge, MessageTableThroughARealPage)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    int unreadNotices = 0;
    int projectNotices = 0;
    auto unreadWatch = pool->reports().unread.observe([&](const int&) { ++unreadNotices; });
    auto projectWatch
        = pool->reports().projects.observe([&](const std::vector<web::HubProject>&) { ++projectNotices; });

    struct Row {
        const char* body;
        int unread;
        int unreadNotices;
    };
    // Each row gives the unread value and the running count of notices after that post. Repeating
    // 3 keeps the count at 1 because the value did not change. A missing count, 2.5 and '3' each
    // reset to 0 and notify, so the count climbs 2, 4, 6 with the 3s in between. 'Unread' matches
    // no type, so both columns stay at 0 and 6.
    const Row unreadRows[] = {
        { "{type:'unread', count:3}", 3, 1 },
        { "{type:'unread', count:3}", 3, 1 },
        { "{type:'unread'}", 0, 2 },
        { "{type:'unread', count:3}", 3, 3 },
        { "{type:'unread', count:2.5}", 0, 4 },
        { "{type:'unread', count:3}", 3, 5 },
        { "{type:'unread', count:'3'}", 0, 6 },
        { "{type:'Unread', count:7}", 0, 6 },
    };
    for (const Row& row : unreadRows) {
        post(view, row.body);
        // Waiting after each post makes the checks below see that row's effect alone.
        ASSERT_TRUE(roundTrip(view)) << row.body;
        EXPECT_EQ(pool->reports().unread.get(), row.unread) << row.body;
        EXPECT_EQ(unreadNotices, row.unreadNotices) << row.body;
    }

    // The item with numeric id 7 is dropped and 'a' is kept; posting the same list twice must
    // notify only once.
    const char* projects = "{type:'projects', items:[{id:'a', name:'A'}, {id:7, name:'B'}]}";
    post(view, projects);
    post(view, projects);
    ASSERT_TRUE(roundTrip(view));
    EXPECT_EQ(pool->reports().projects.get(), (std::vector<web::HubProject> { { "a", "A", std::nullopt } }));
    EXPECT_EQ(projectNotices, 1) << "two identical lists notify once";
    post(view, "{type:'projects', items:[{id:'b', name:'B', color:'#10B981'}, null]}");
    ASSERT_TRUE(roundTrip(view));
    EXPECT_TRUE(pool->reports().projects.get().empty()) << "a non-object entry makes the list unusable";

    // The wrong-case type, the session without a refresh token and the numeric refresh token are
    // all ignored, so nothing reaches link.
    post(view, "{type:'SignOut'}");
    post(view, "{type:'session', access_token:'at-1'}");
    post(view, "{type:'session', access_token:'at-1', refresh_token:2}");
    ASSERT_TRUE(roundTrip(view));
    EXPECT_EQ(link.signOuts, 0);
    EXPECT_TRUE(link.sessions.empty());

    // The valid session arrives as one access/refresh pair, followed by exactly one sign-out.
    post(view, "{type:'session', access_token:'at-2', refresh_token:'rt-2'}");
    post(view, "{type:'signOut'}");
    ASSERT_TRUE(roundTrip(view));
    EXPECT_EQ(link.signOuts, 1);
    ASSERT_EQ(link.sessions.size(), 1u);
    EXPECT_EQ(link.sessions[0], std::make_pair(std::string("at-2"), std::string("rt-2")));
}

TEST_F(WebBridge, CommandArrivesAsAnObject)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    int before = pool->reports().searchDone.get();
    // The query holds quotes and a closing script tag to check that the command reaches the page
    // intact as an object.
    views->sendCommand({ { "type", "search" }, { "query", "Nabídka \"A\" </script>" } }, section("ukoly", "/page"));
    ASSERT_TRUE(pumpUntil([&] { return pool->reports().searchDone.get() == before + 1; }));
    EXPECT_EQ(evaluate(view, "window.__commands.length"), "1");
    EXPECT_EQ(evaluate(view, "window.__commands[0].kind"), "\"object\"");
    EXPECT_EQ(evaluate(view, "window.__commands[0].command.type"), "\"search\"");
    // evaluate returns JSON text, so the expected string carries its own quotes and escaped inner
    // quotes.
    EXPECT_EQ(evaluate(view, "window.__commands[0].command.query"), "\"Nabídka \\\"A\\\" </script>\"");
}

TEST_F(WebBridge, CommandForASectionWithoutViewIsLostAndCreatesNone)
{
    show(section("ukoly", "/page"));
    // zakazky has no view, so the command is dropped, and the asserts below check that sending it
    // did not create a view.
    views->sendCommand({ { "type", "notifications" } }, section("zakazky", "/page"));
    EXPECT_EQ(views->existingWebView("zakazky"), nullptr);
    EXPECT_EQ(pool->viewCount(), 1u);
}

TEST_F(WebBridge, FramesFromAnotherHostCannotReachTheBridge)
{
    WebKitWebView* view = show(section("ukoly", "/with-frames"));
    // searchDone reaching 1 comes from the /with-frames listener, so it means the foreign frame
    // has sent its results.
    ASSERT_TRUE(pumpUntil([&] { return pool->reports().searchDone.get() == 1; })) << "the foreign frame never finished";
    // The round trip makes sure any message the frame did manage to send has been handled before
    // the report and link checks.
    ASSERT_TRUE(roundTrip(view));
    auto results = evaluate(view, "window.__foreignResults.join(' ')");
    ASSERT_TRUE(results);
    // own-event is not checked by label; whether it had any effect is covered by the unread,
    // sign-out and session checks below.
    EXPECT_EQ(results->find("own:sent"), std::string::npos) << *results;
    EXPECT_EQ(results->find("top:sent"), std::string::npos) << *results;
    EXPECT_EQ(results->find("top-event:sent"), std::string::npos) << *results;
    EXPECT_EQ(results->find("blank:sent"), std::string::npos) << *results;
    EXPECT_EQ(results->find("blank-top:sent"), std::string::npos) << *results;
    EXPECT_EQ(results->find("blank-event:sent"), std::string::npos) << *results;
    EXPECT_EQ(pool->reports().unread.get(), 0);
    EXPECT_EQ(link.signOuts, 0);
    EXPECT_TRUE(link.sessions.empty());
}

TEST_F(WebBridge, AFrameOfTheHubsOriginCannotPostFromItsOwnDocument)
{
    // Only top documents speak for the hub; the frame posted while the page loaded.
    WebKitWebView* view = show(section("ukoly", "/with-hub-frame"));
    // The frame posted during the load, so one round trip is enough for its message to have been
    // handled if it had been accepted.
    ASSERT_TRUE(roundTrip(view));
    EXPECT_EQ(pool->reports().unread.get(), 0);
}

TEST_F(WebBridge, HostileMessagesReachThePoolBounded)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    post(view, "{type:'projects', items:[{id:'a', name:'A'}]}");
    ASSERT_TRUE(roundTrip(view));

    // One 50 MB project name: the whole message is dropped, the list stays as it was.
    post(view, "{type:'projects', items:[{id:'p', name:'A'.repeat(50000000)}]}");
    ASSERT_TRUE(roundTrip(view));
    // The list still holds only the project posted first.
    EXPECT_EQ(pool->reports().projects.get(), (std::vector<web::HubProject> { { "a", "A", std::nullopt } }));

    // A long name inside a message of fair size arrives cut and without its bidi override.
    post(view, "{type:'projects', items:[{id:'p', name:'\\u202e' + 'B'.repeat(100000)}]}");
    ASSERT_TRUE(roundTrip(view));
    // The name is cut to kMaxProjectNameCharacters and the leading U+202E override is removed,
    // leaving only Bs.
    EXPECT_EQ(pool->reports().projects.get(),
        (std::vector<web::HubProject> { { "p", std::string(web::kMaxProjectNameCharacters, 'B'), std::nullopt } }));
}

TEST_F(WebBridge, AFloodOfMessagesIsHandledInOrder)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    constexpr int kMessages = 100000;
    // All 100000 posts run in one script with a 60000 ms bound; the trailing true gives evaluate a
    // result to compare.
    ASSERT_EQ(evaluate(view,
                  "for (let i = 1; i <= " + std::to_string(kMessages)
                      + "; ++i) window.webkit.messageHandlers.veltan.postMessage({ type: 'unread', count: i }); true",
                  60000),
        "true");
    // A bound for slow sanitizer builds, not a wait: the pump returns when the last one lands.
    EXPECT_TRUE(pumpUntil([&] { return pool->reports().unread.get() == kMessages; }, 60000))
        << pool->reports().unread.get();
    // A round trip after the flood shows the page and the bridge still respond.
    ASSERT_TRUE(roundTrip(view)) << "the page still answers after the flood";
}
