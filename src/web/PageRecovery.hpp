// Watches over one section view's loads: a load that has not committed in time is stopped, a
// failed load becomes the section's notice and is tried again later, a page whose web process
// ended is reloaded up to a limit. The rules are decideRecovery's; this carries them out.
#pragma once

#include "base/SignalConnection.hpp"
#include "base/SourceId.hpp"
#include "session/CertificateFailure.hpp"
#include "web/PageProblem.hpp"
#include "web/RecoveryPolicy.hpp"

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <webkit/webkit.h>

namespace web {

class PageRecovery {
public:
    // Watches `view`, which must outlive this object; `key` names the section in the log.
    // `problemChanged` is called whenever problem() changes, `gaveUp` when a page that keeps
    // ending its process is left as it is.
    PageRecovery(
        WebKitWebView* view, std::string key, std::function<void()> problemChanged, std::function<void()> gaveUp);
    PageRecovery(const PageRecovery&) = delete;
    PageRecovery& operator=(const PageRecovery&) = delete;

    // Loads `uri` in the view; stopped when it has not committed within `timeout`.
    void load(const std::string& uri, std::chrono::milliseconds timeout);
    // The user asked for the page again.
    void retryNow() { decide({ .event = PageEvent::retryAsked }); }
    // The network came back.
    void networkBack() { decide({ .event = PageEvent::networkBack }); }

    PageProblem problem() const { return m_problem; }
    // The refused certificate while problem() is PageProblem::certificate.
    const std::optional<session::CertificateFailure>& certificateFailure() const { return m_certificate; }

private:
    RecoveryDecision decide(RecoveryFacts facts);
    void loadAgain();
    void onLoadChanged(WebKitLoadEvent event);
    bool onLoadFailed(GError* error);
    bool onCertificateRefused(const char* uri, GTlsCertificate* certificate, GTlsCertificateFlags errors);
    void onWebProcessEnded();

    WebKitWebView* m_view;
    std::string m_key;
    std::function<void()> m_problemChanged;
    std::function<void()> m_gaveUp;
    // The address last asked for, and its timeout, for a retry.
    std::string m_requestedURI;
    std::chrono::milliseconds m_timeout { 0 };
    // The client stopped the current load because it did not commit in time.
    bool m_timedOut = false;
    PageProblem m_problem = PageProblem::none;
    std::optional<session::CertificateFailure> m_certificate;
    unsigned m_failedLoads = 0;
    std::deque<std::chrono::steady_clock::time_point> m_crashes;
    base::SourceId m_loadTimer;
    base::SourceId m_retryTimer;
    std::vector<base::SignalConnection> m_signals;
};

} // namespace web
