/*
 * Checks the view's navigation rules. Links and new windows to the hub's host, on any port, load
 * in the same view. Other hosts and mailto links go to the system opener, recorded in
 * opener->opened. data: and file: targets go nowhere, and frames from another host still load
 * inside the page. SetUp adds a second test server so the hub host can be reached on another port,
 * and serves a /nav page with one link per case.
 */
#include "support/gtk/WebPoolFixture.hpp"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class WebNavigation : public WebPoolFixture {
protected:
    void SetUp() override
    {
        WebPoolFixture::SetUp();
        if (IsSkipped())
            return;
        // The second server answers on the hub host under a different port, so its links count as
        // hub links.
        otherPort = std::make_unique<WebTestServer>();
        otherPort->serveHtml("/landing", "<p>hub, other port</p>");
        server->serveHtml("/landing", "<p>landing</p>");
        // The framed page reports to its parent, which records the sender's origin in
        // window.__framedBy.
        server->serveHtml("/framed", "<script>parent.postMessage('framed', '*');</script>");
        server->serveHtml("/frame-host",
            R"(<script>
window.addEventListener('message', function (e) { if (e.data === 'framed') window.__framedBy = e.origin; });
</script><iframe src=")"
                + server->foreignURL("/framed") + R"("></iframe>)");
        server->serveHtml("/nav",
            R"(<!doctype html><html><body>
<a id="foreign" href=")"
                + server->foreignURL("/landing") + R"(">foreign</a>
<a id="other-port" href=")"
                + otherPort->hubURL("/landing") + R"(">other port</a>
<a id="blank" target="_blank" href="/landing">blank</a>
<a id="blank-foreign" target="_blank" href=")"
                + server->foreignURL("/landing") + R"(">blank foreign</a>
<a id="mail" href="mailto:office@veltan.test">mail</a>
<a id="file" href="file:///etc/hostname">file</a>
</body></html>)");
    }

    void TearDown() override
    {
        WebPoolFixture::TearDown();
        // The base TearDown goes first, so views are gone before the server they may still be
        // loading from stops.
        otherPort.reset();
    }

    WebKitWebView* showNav() { return show(section("ukoly", "/nav")); }
    void click(WebKitWebView* view, const std::string& id)
    {
        evaluate(view, "document.getElementById('" + id + "').click(), true");
    }
    std::string uri(WebKitWebView* view) { return webkit_web_view_get_uri(view); }
    bool settle(WebKitWebView* view)
    {
        // Tests ignore the result; the call only lets a refused or pending load settle before the
        // address is read.
        return pumpUntil([&] { return !webkit_web_view_is_loading(view); });
    }

    std::unique_ptr<WebTestServer> otherPort;
};

} // namespace

TEST_F(WebNavigation, LinkToAnotherHostGoesToTheSystemAndTheViewStays)
{
    WebKitWebView* view = showNav();
    click(view, "foreign");
    ASSERT_TRUE(pumpUntil([&] { return !opener->opened.empty(); }));
    EXPECT_EQ(opener->opened, std::vector<std::string> { server->foreignURL("/landing") });
    settle(view);
    EXPECT_EQ(uri(view), server->hubURL("/nav"));
    // The view must keep the current page, not reload a copy of it.
    EXPECT_EQ(evaluate(view, "!!document.getElementById('foreign')"), "true") << "the page itself stays";
}

TEST_F(WebNavigation, HubLinkWithAnotherPortStays)
{
    WebKitWebView* view = showNav();
    LoadCounter loads(view);
    click(view, "other-port");
    ASSERT_TRUE(loads.waitFor(1));
    EXPECT_EQ(uri(view), otherPort->hubURL("/landing"));
    EXPECT_TRUE(opener->opened.empty());
}

TEST_F(WebNavigation, FrameFromAnotherHostLoadsInsideThePage)
{
    WebKitWebView* view = show(section("ukoly", "/frame-host"));
    std::string origin = server->foreignURL("");
    // The origin reported by the frame must match the foreign host exactly.
    EXPECT_TRUE(waitForScript(view, "window.__framedBy === '" + origin + "'"));
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_EQ(uri(view), server->hubURL("/frame-host"));
}

TEST_F(WebNavigation, NewWindowsToTheHubLoadInTheSameView)
{
    WebKitWebView* view = showNav();
    LoadCounter loads(view);
    click(view, "blank");
    ASSERT_TRUE(loads.waitFor(1));
    EXPECT_EQ(uri(view), server->hubURL("/landing"));

    evaluate(view, "window.open('/nav?opened'), true");
    ASSERT_TRUE(loads.waitFor(2));
    EXPECT_EQ(uri(view), server->hubURL("/nav?opened"));
    EXPECT_TRUE(opener->opened.empty());
}

TEST_F(WebNavigation, NewWindowsElsewhereGoToTheSystemOrNowhere)
{
    WebKitWebView* view = showNav();
    // Neither target may load in the view or reach the opener. Only the foreign link clicked
    // afterwards may appear in opened.
    evaluate(view, "window.open('data:text/html,<p>x</p>'), true");
    evaluate(view, "window.open('file:///etc/hostname'), true");
    click(view, "blank-foreign");
    ASSERT_TRUE(pumpUntil([&] { return !opener->opened.empty(); }));
    EXPECT_EQ(opener->opened, std::vector<std::string> { server->foreignURL("/landing") });
    settle(view);
    EXPECT_EQ(uri(view), server->hubURL("/nav"));
}

TEST_F(WebNavigation, MailLinksGoOutFileLinksGoNowhere)
{
    WebKitWebView* view = showNav();
    // The file link is clicked first, yet opened must end up holding only the mailto address.
    click(view, "file");
    click(view, "mail");
    ASSERT_TRUE(pumpUntil([&] { return !opener->opened.empty(); }));
    EXPECT_EQ(opener->opened, std::vector<std::string> { "mailto:office@veltan.test" });
    settle(view);
    EXPECT_EQ(uri(view), server->hubURL("/nav"));
}
