// One window's section views: each window shows pages of its own, made in the shared pool
// (one web process, one network session, one script channel), so that no window ever takes
// another's page. The window owns its pages; they go with it.
#pragma once

#include "base/Lifetime.hpp"
#include "sections/AppSection.hpp"
#include "web/CommandMap.hpp"
#include "web/PageProblem.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <sigc++/signal.h>
#include <string>
#include <webkit/webkit.h>

namespace web {

class SectionPage;
class WebViewStore;

class WindowViews {
public:
    explicit WindowViews(WebViewStore& pool);
    // Releases the window's views; a view still in a container lives on there, silent.
    ~WindowViews();
    WindowViews(const WindowViews&) = delete;
    WindowViews& operator=(const WindowViews&) = delete;

    // The section's view in this window, made and started on its home page on first use.
    // Null once the pool has gone.
    WebKitWebView* webViewForSection(const sections::AppSection& section);
    // The section's view when this window has one; never makes one.
    WebKitWebView* existingWebView(const std::string& key) const;
    // Loads the section's home page again in its view; nothing when it has no view.
    void loadSectionHome(const sections::AppSection& section);
    // Loads a hub path in the section's view, making the view first when needed.
    void loadSectionPath(const sections::AppSection& section, const std::string& path);
    // Gives the section's view the keyboard focus when it is in a window.
    void focusSection(const sections::AppSection& section);
    // Hands `command` to the page of the section's view; lost when the section has no view.
    void sendCommand(const CommandMap& command, const sections::AppSection& section);
    // What keeps the section's page from being shown (none for a section without a view).
    PageProblem problemOf(const std::string& key) const;
    // What the section shows instead of its page (none while the page is shown): the
    // problem's notice, with the refused certificate's host and details where that is it.
    std::optional<PageNotice> noticeOf(const std::string& key) const;
    // Loads the section's page again (the address it was last asked to load), now.
    void retrySection(const std::string& key);
    std::size_t viewCount() const { return m_pages.size(); }

    // Visits each of the window's pages.
    void forEachPage(const std::function<void(SectionPage&)>& visit);
    // Lets go of every page (a reset of the pool, or the pool going).
    void dropPages();

    // Raised with the section's key whenever the problem of its page in this window changes.
    sigc::signal<void(const std::string&)> problemChanged;
    // Raised with the section's key and the hub path its page in this window shows whenever
    // the page's address changed (a load, a link, history.pushState, going back), once per
    // turn of the main loop with the address it settled on. Addresses off the hub are not
    // reported.
    sigc::signal<void(const std::string& key, const std::string& path)> addressChanged;

private:
    SectionPage* find(const std::string& key) const;
    // The section's page; when the window has none, one made and started on `firstPath` (its home
    // page when empty).
    SectionPage* pageFor(const sections::AppSection& section, const std::string& firstPath = {});

    WebViewStore& m_pool;
    // False once the pool has gone (at the end of the process, after the windows as a rule).
    base::LifetimeToken m_poolAlive;
    std::map<std::string, std::unique_ptr<SectionPage>> m_pages;
};

} // namespace web
