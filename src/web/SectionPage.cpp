/*
 * Makes one section's web view from the pool and hands it to load supervision and navigation
 * handling. It answers the view's script dialogs, file choosers and authentication requests, and
 * reports the page's hub address to its window. Address changes are gathered into one idle-time
 * report, so a burst of changes yields a single report of where the page ended.
 */
#include "web/SectionPage.hpp"

#include "web/CredentialsDialog.hpp"
#include "web/HubAddress.hpp"
#include "web/PageDialogs.hpp"
#include "web/WebViewStore.hpp"
#include "web/WindowViews.hpp"

namespace web {

// Members start in declaration order, so m_view exists before m_recovery and m_navigation take its
// pointer.
SectionPage::SectionPage(WebViewStore& pool, WindowViews& window, std::string key)
    : m_pool(pool)
    , m_window(window)
    , m_key(std::move(key))
    , m_view(pool.newView())
    , m_recovery(
          m_view.get(), m_key, [this] { m_window.problemChanged.emit(m_key); },
          // What a page that keeps ending its process reported is stale now.
          [this] { m_pool.reports().unread.set(0); })
    , m_navigation(m_view.get(), pool.hubHost(), pool.opener(), [this](const std::string& uri) { load(uri); })
{
    WebKitWebView* view = m_view.get();
    m_signals.push_back(base::connectSignal<gboolean(WebKitScriptDialog*)>(
        view, "script-dialog", [view](WebKitScriptDialog* dialog) { return runScriptDialog(view, dialog); }));
    m_signals.push_back(base::connectSignal<gboolean(WebKitFileChooserRequest*)>(
        view, "run-file-chooser", [view](WebKitFileChooserRequest* request) { return runFileChooser(view, request); }));
    m_signals.push_back(base::connectSignal<gboolean(WebKitAuthenticationRequest*)>(
        view, "authenticate", [this, view](WebKitAuthenticationRequest* request) {
            // The hub's address is read at each request, not once when the page is made.
            return answerAuthentication(view, request, m_pool.hubURL());
        }));
    m_signals.push_back(base::connectSignal<GParamSpec*>(view, "notify::uri", [this](GParamSpec*) {
        // A report already waiting will read the latest address, so further changes before it runs
        // add nothing.
        if (m_addressReport)
            return;
        // At idle priority: after the engine's own events of the same turn, a load that
        // replaced this one among them.
        m_addressReport = base::SourceId(g_idle_add(
            +[](gpointer self) -> gboolean {
                auto* page = static_cast<SectionPage*>(self);
                // Cleared first, so that an address change during or after this report can
                // schedule a new one.
                page->m_addressReport.forget();
                page->reportAddress();
                return G_SOURCE_REMOVE;
            },
            this));
    }));
}

// The navigation adapter's callback also comes here, so its loads are supervised the same way.
void SectionPage::load(const std::string& uri) { m_recovery.load(uri, m_pool.loadTimeout()); }

void SectionPage::reportAddress()
{
    const char* uri = webkit_web_view_get_uri(m_view.get());
    const auto url = uri ? base::Url::parse(uri) : std::nullopt;
    // Addresses off the hub, and ones that do not parse, are not reported. A hub address with an
    // empty path is reported as "/".
    if (url && isHubAddress(*url, m_pool.hubHost()))
        m_window.addressChanged.emit(m_key, url->path().empty() ? "/" : url->path());
}

} // namespace web
