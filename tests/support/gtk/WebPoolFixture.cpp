/*
 * Sets up and tears down the web-pool fixture and gives tests helpers to show sections and
 * exchange bridge messages. SetUp skips without a display, then makes the server, opener and
 * temporary folder before makePool, which needs all three. TearDown goes in reverse: dialogs and
 * windows first, then views before the pool, the pool before the server, and the folder last.
 */
#include "support/gtk/WebPoolFixture.hpp"

#include "web/HubWebView.hpp"

namespace testsupport {

void WebPoolFixture::SetUp()
{
    REQUIRE_DISPLAY();
    server = std::make_unique<WebTestServer>();
    opener = std::make_shared<RecordingOpener>();
    dir = std::make_unique<TempDir>();
    makePool();
}

void WebPoolFixture::TearDown()
{
    destroyMessageDialogs();
    for (GtkWindow* window : windows)
        gtk_window_destroy(window);
    windows.clear();
    views.reset();
    pool.reset();
    server.reset();
    dir.reset();
}

void WebPoolFixture::makePool()
{
    // The views are dropped before the pool because WindowViews is built on `*pool`. Calling this
    // again therefore replaces both.
    views.reset();
    pool.reset();
    web::WebPoolOptions options;
    options.engine.dataDirectory = dir->path() / "data";
    options.engine.cacheDirectory = dir->path() / "cache";
    // As the application gives it: the hub's pages may notify without asking.
    options.engine.notificationOrigins = { server->hubURL("/") };
    options.downloadsFolder = downloadsFolder();
    options.opener = opener;
    pool = std::make_unique<web::WebViewStore>(
        *base::Url::parse(server->hubURL("/")), kVersion, kStorageKey, std::move(options));
    // Each remade pool is listened to again, since the previous pool's reports are gone.
    link.listenTo(pool->reports());
    views = std::make_unique<web::WindowViews>(*pool);
}

sections::AppSection WebPoolFixture::section(const std::string& key, const std::string& path)
{
    return sections::AppSection { key, key, path, "", std::nullopt };
}

GtkWindow* WebPoolFixture::window(GtkWidget* child)
{
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_child(GTK_WINDOW(window), child);
    gtk_window_present(GTK_WINDOW(window));
    windows.push_back(GTK_WINDOW(window));
    return GTK_WINDOW(window);
}

WebKitWebView* WebPoolFixture::show(const sections::AppSection& section)
{
    // Checked before create, which makes the view for a new key. Only a new view gets a load
    // counter, attached before the window presents it so that its first load cannot be missed.
    bool fresh = !views->existingWebView(section.key);
    GtkWidget* host = web::HubWebView::create(*views, section);
    WebKitWebView* view = views->existingWebView(section.key);
    if (fresh) {
        LoadCounter loads(view);
        window(host);
        EXPECT_TRUE(loads.waitFor(1)) << "first load of " << section.path;
    } else {
        window(host);
    }
    return view;
}

void WebPoolFixture::post(WebKitWebView* view, const std::string& body)
{
    // The comma expression makes the script evaluate to true rather than to postMessage's
    // undefined result.
    evaluate(view, "window.webkit.messageHandlers.veltan.postMessage(" + body + "), true");
}

bool WebPoolFixture::roundTrip(WebKitWebView* view)
{
    // The count is read before posting, so only a count above it shows that this message arrived.
    int before = pool->reports().searchDone.get();
    post(view, R"({"type":"searchDone"})");
    bool arrived = pumpUntil([&] { return pool->reports().searchDone.get() > before; });
    // The store's work for a message is started from the main loop at default priority.
    pumpQueuedWork();
    return arrived;
}

} // namespace testsupport
