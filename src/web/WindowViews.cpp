#include "web/WindowViews.hpp"

#include "base/DecisionLog.hpp"
#include "web/HubAddress.hpp"
#include "web/SectionPage.hpp"
#include "web/WebViewStore.hpp"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

namespace web {

WindowViews::WindowViews(WebViewStore& pool)
    : m_pool(pool)
    , m_poolAlive(pool.lifetime())
{
    pool.enter(*this);
}

WindowViews::~WindowViews()
{
    // The window's pages close with their views, and their memory goes back.
    m_pages.clear();
    if (m_poolAlive)
        m_pool.leave(*this);
}

SectionPage* WindowViews::find(const std::string& key) const
{
    auto found = m_pages.find(key);
    return found == m_pages.end() ? nullptr : found->second.get();
}

SectionPage* WindowViews::pageFor(const sections::AppSection& section, const std::string& firstPath)
{
    if (SectionPage* page = find(section.key))
        return page;
    if (!m_poolAlive)
        return nullptr;
    auto made = std::make_unique<SectionPage>(m_pool, *this, section.key);
    SectionPage* page = made.get();
    m_pages.emplace(section.key, std::move(made));
    // Before the view starts loading: the desktop side adds its own handlers and settings.
    m_pool.viewCreated.emit(section.key, page->view());
    page->load(hubURLForPath(m_pool.hubURL(), firstPath.empty() ? section.path : firstPath).toString());
    return page;
}

WebKitWebView* WindowViews::webViewForSection(const sections::AppSection& section)
{
    SectionPage* page = pageFor(section);
    return page ? page->view() : nullptr;
}

WebKitWebView* WindowViews::existingWebView(const std::string& key) const
{
    SectionPage* page = find(key);
    return page ? page->view() : nullptr;
}

void WindowViews::loadSectionHome(const sections::AppSection& section)
{
    if (SectionPage* page = find(section.key))
        page->load(hubURLForPath(m_pool.hubURL(), section.path).toString());
}

void WindowViews::loadSectionPath(const sections::AppSection& section, const std::string& path)
{
    // A view made for the path starts there: its home page is never loaded only to be replaced.
    if (SectionPage* page = find(section.key))
        page->load(hubURLForPath(m_pool.hubURL(), path).toString());
    else
        pageFor(section, path);
}

void WindowViews::focusSection(const sections::AppSection& section)
{
    WebKitWebView* view = existingWebView(section.key);
    if (!view)
        return;
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    if (root && GTK_IS_WINDOW(root))
        gtk_widget_grab_focus(GTK_WIDGET(view));
}

void WindowViews::sendCommand(const CommandMap& command, const sections::AppSection& section)
{
    WebKitWebView* view = existingWebView(section.key);
    if (!view)
        return;
    // Commands (the search text among them) are for the hub's own documents: a page of
    // another origin the view was taken to gets nothing.
    const char* uri = webkit_web_view_get_uri(view);
    const auto url = uri ? base::Url::parse(uri) : std::nullopt;
    if (!url || !isHubOrigin(*url, m_pool.hubURL())) {
        base::logDecision("pages", section.key, ": command not sent, the page is not the hub's (",
            url ? originText(*url) : std::string("?"), ")");
        return;
    }
    auto script = commandScript(command);
    if (!script)
        return;
    // The document may change before the script runs; it tests its origin again where it
    // runs. Evaluated in the main frame; neither the result nor a script error is looked at.
    const std::string guarded = "if (location.origin === "
        + nlohmann::json(originText(m_pool.hubURL())).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace)
        + " && location.protocol + '//' + location.host === location.origin) " + *script;
    webkit_web_view_evaluate_javascript(view, guarded.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::optional<PageNotice> WindowViews::noticeOf(const std::string& key) const
{
    const SectionPage* page = find(key);
    if (page && page->problem() == PageProblem::certificate && page->certificateFailure())
        return certificateNotice(*page->certificateFailure());
    return pageNoticeFor(page ? page->problem() : PageProblem::none);
}

PageProblem WindowViews::problemOf(const std::string& key) const
{
    SectionPage* page = find(key);
    return page ? page->problem() : PageProblem::none;
}

void WindowViews::retrySection(const std::string& key)
{
    if (SectionPage* page = find(key))
        page->recovery().retryNow();
}

void WindowViews::forEachPage(const std::function<void(SectionPage&)>& visit)
{
    for (auto& [key, page] : m_pages)
        visit(*page);
}

void WindowViews::dropPages() { m_pages.clear(); }

} // namespace web
