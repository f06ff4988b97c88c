// A fixture for tests of the web view pool: a pool of real web views over a loopback test
// server, with a recording system opener and session store stand-in, its website data and
// downloads in a folder of its own.
#pragma once

#include "sections/AppSection.hpp"
#include "support/core/RecordingOpener.hpp"
#include "support/core/RecordingPageRequests.hpp"
#include "support/gtk/GtkTestEnvironment.hpp"
#include "support/gtk/WebTestKit.hpp"
#include "support/gtk/WebTestServer.hpp"
#include "web/WebViewStore.hpp"
#include "web/WindowViews.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace testsupport {

class WebPoolFixture : public testing::Test {
protected:
    static constexpr const char* kVersion = "9.9";
    static constexpr const char* kStorageKey = "sb-test-auth-token";

    void SetUp() override;
    void TearDown() override;

    // (Re)makes the pool over the server's hub address, with the views of one window in it.
    void makePool();
    // Where this test's pool saves downloads: a folder of its own, as tests run side by side.
    std::filesystem::path downloadsFolder() const { return dir->path() / "Downloads"; }

    static sections::AppSection section(const std::string& key, const std::string& path);

    // Puts the section's host into a new window and waits for the view's first load.
    WebKitWebView* show(const sections::AppSection& section);
    // A new window with `child` in it; destroyed at the end of the test.
    GtkWindow* window(GtkWidget* child);

    // Lets the page post `body` (a JavaScript expression) through the bridge.
    void post(WebKitWebView* view, const std::string& body);
    // Posts a search-done message and waits until the pool has counted it: every message the
    // page posted before it has then been handled.
    bool roundTrip(WebKitWebView* view);

    std::unique_ptr<WebTestServer> server;
    std::shared_ptr<RecordingOpener> opener;
    RecordingPageRequests link;
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<web::WebViewStore> pool;
    std::unique_ptr<web::WindowViews> views;
    std::vector<GtkWindow*> windows;
};

} // namespace testsupport
