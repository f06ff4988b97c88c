// One section's page in one window: its kept web view, the supervision of its loads, the
// answers to its navigation and dialog questions, and the reports of where it is.
#pragma once

#include "base/GRef.hpp"
#include "base/SignalConnection.hpp"
#include "base/SourceId.hpp"
#include "web/NavigationAdapter.hpp"
#include "web/PageRecovery.hpp"

#include <string>
#include <vector>
#include <webkit/webkit.h>

namespace web {

class WebViewStore;
class WindowViews;

class SectionPage {
public:
    // Makes the section's view in `pool` for `window`, which report its problems and
    // addresses; both must outlive the page. The view loads nothing yet.
    SectionPage(WebViewStore& pool, WindowViews& window, std::string key);
    SectionPage(const SectionPage&) = delete;
    SectionPage& operator=(const SectionPage&) = delete;

    const std::string& key() const { return m_key; }
    WebKitWebView* view() const { return m_view.get(); }
    PageProblem problem() const { return m_recovery.problem(); }
    const std::optional<session::CertificateFailure>& certificateFailure() const
    {
        return m_recovery.certificateFailure();
    }
    PageRecovery& recovery() { return m_recovery; }

    // Loads `uri`, supervised with the pool's load timeout.
    void load(const std::string& uri);

private:
    void reportAddress();

    WebViewStore& m_pool;
    WindowViews& m_window;
    std::string m_key;
    // First, so that it goes last: everything below watches it.
    base::GRef<WebKitWebView> m_view;
    PageRecovery m_recovery;
    NavigationAdapter m_navigation;
    std::vector<base::SignalConnection> m_signals;
    // A report of the page's address waits for the main loop, so that a load that replaces
    // another at once (a new view's home page, then a project) reports only where it ends.
    base::SourceId m_addressReport;
};

} // namespace web
