/*
 * Watches one view's loads, load failures, certificate refusals and web-process ends, and turns
 * each into RecoveryFacts for decideRecovery, then carries out the chosen step here: a timed
 * retry, an immediate load, a reload, giving up, or waiting. The failed-load count and the recent
 * crash times live here; each decision reads them and writes back the updated count. The problem's
 * previous value is also passed in. load must be called before anything that reaches loadAgain,
 * since that repeats its address and timeout. The caller hears of changes through problemChanged
 * and of giving up through gaveUp.
 */
#include "web/PageRecovery.hpp"

#include "base/DecisionLog.hpp"
#include "base/GRef.hpp"
#include "session/TlsCertificateText.hpp"

#include <algorithm>

namespace web {

PageRecovery::PageRecovery(
    WebKitWebView* view, std::string key, std::function<void()> problemChanged, std::function<void()> gaveUp)
    : m_view(view)
    , m_key(std::move(key))
    , m_problemChanged(std::move(problemChanged))
    , m_gaveUp(std::move(gaveUp))
{
    m_signals.push_back(base::connectSignal<WebKitLoadEvent>(
        view, "load-changed", [this](WebKitLoadEvent event) { onLoadChanged(event); }));
    m_signals.push_back(base::connectSignal<gboolean(WebKitLoadEvent, char*, GError*)>(
        view, "load-failed", [this](WebKitLoadEvent, char*, GError* error) { return onLoadFailed(error); }));
    // The engine trusts what the system's certificate store trusts (glib-networking) and
    // refuses the rest; the refusal comes here instead of load-failed.
    m_signals.push_back(base::connectSignal<gboolean(char*, GTlsCertificate*, GTlsCertificateFlags)>(view,
        "load-failed-with-tls-errors", [this](char* uri, GTlsCertificate* certificate, GTlsCertificateFlags errors) {
            return onCertificateRefused(uri, certificate, errors);
        }));
    m_signals.push_back(base::connectSignal<WebKitWebProcessTerminationReason>(
        view, "web-process-terminated", [this](WebKitWebProcessTerminationReason) { onWebProcessEnded(); }));
}

void PageRecovery::load(const std::string& uri, std::chrono::milliseconds timeout)
{
    m_requestedURI = uri;
    m_timeout = timeout;
    m_timedOut = false;
    // A pending retry is cancelled, so an explicit load is not followed by an older scheduled one.
    m_retryTimer.remove();
    auto request = base::GRef<WebKitURIRequest>::adopt(webkit_uri_request_new(uri.c_str()));
    // The engine has no timeout per request: a load that has not committed in time is
    // stopped instead.
    const auto milliseconds = static_cast<guint>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0));
    base::runOnceAfter(m_loadTimer, milliseconds, [this] {
        // A load that has already finished or failed is left alone.
        if (!webkit_web_view_is_loading(m_view))
            return;
        // Set before stopping, so onLoadFailed can tell this stop from other cancellations.
        m_timedOut = true;
        webkit_web_view_stop_loading(m_view);
    });
    webkit_web_view_load_request(m_view, request.get());
}

void PageRecovery::loadAgain() { load(m_requestedURI, m_timeout); }

void PageRecovery::onLoadChanged(WebKitLoadEvent event)
{
    // Committing is enough to end the timeout; after that, a slow page is not stopped.
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED)
        m_loadTimer.remove();
    if (event == WEBKIT_LOAD_COMMITTED)
        decide({ .event = PageEvent::committed });
}

bool PageRecovery::onLoadFailed(GError* error)
{
    m_loadTimer.remove();
    RecoveryFacts facts { .event = PageEvent::loadFailed };
    // g_error_matches is false for a null error, so a missing error counts as not cancelled.
    facts.cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
    facts.timedOut = m_timedOut;
    // A policy error marks a load the engine cancelled by decision, such as a navigation the
    // policy dropped.
    facts.policyStop = error && error->domain == WEBKIT_POLICY_ERROR;
    // True keeps the engine's own error page away: the section shows its notice instead.
    return decide(facts).step == RecoveryStep::retryLater;
}

bool PageRecovery::onCertificateRefused(const char* uri, GTlsCertificate* certificate, GTlsCertificateFlags errors)
{
    m_loadTimer.remove();
    // The details are kept for the certificate notice; decide clears them once the problem is no
    // longer certificate.
    m_certificate = session::describeRefusedCertificate(uri, certificate, errors);
    base::logDecision("pages", m_key, ": the hub's certificate was refused (flags ", static_cast<unsigned>(errors),
        ", host ", m_certificate->host, ")");
    decide({ .event = PageEvent::loadFailed, .certificate = true });
    // Always true: the engine shows no error page of its own for a refused certificate.
    return true;
}

void PageRecovery::onWebProcessEnded()
{
    RecoveryFacts facts { .event = PageEvent::webProcessEnded };
    // Only for process ends is the crash history pruned against the current time; the count of
    // what is left becomes the input.
    facts.recentCrashes = dropOldCrashes(m_crashes, std::chrono::steady_clock::now());
    decide(facts);
}

RecoveryDecision PageRecovery::decide(RecoveryFacts facts)
{
    facts.problem = m_problem;
    facts.failedLoads = m_failedLoads;
    // Other events count the stored crash times as they stand, without pruning.
    if (facts.event != PageEvent::webProcessEnded)
        facts.recentCrashes = m_crashes.size();
    const RecoveryDecision decision = decideRecovery(facts);
    if (decision.step != RecoveryStep::none)
        base::logDecision("pages", m_key, ": ", describe(decision.step), " after ", describe(facts.event),
            " (failed loads ", facts.failedLoads, ", recent crashes ", facts.recentCrashes, ")");

    m_failedLoads = decision.failedLoads;
    if (decision.forgetCrashes)
        m_crashes.clear();
    const bool changed = decision.problem != m_problem;
    m_problem = decision.problem;

    switch (decision.step) {
    case RecoveryStep::none:
        break;
    case RecoveryStep::retryLater:
        // The retry repeats the last load call, with the same address and timeout.
        base::runOnceAfter(m_retryTimer, static_cast<guint>(decision.delay.count()), [this] { loadAgain(); });
        break;
    case RecoveryStep::loadAgain:
        loadAgain();
        break;
    case RecoveryStep::reload:
        // The crash time is recorded before reloading, so a quick repeat counts toward
        // crashedRepeatedly.
        m_crashes.push_back(std::chrono::steady_clock::now());
        webkit_web_view_reload(m_view);
        break;
    case RecoveryStep::giveUp:
        m_gaveUp();
        break;
    case RecoveryStep::waitForUser:
        break;
    }
    // Certificate details outlive only a certificate problem, so a later notice cannot show stale
    // details.
    if (m_problem != PageProblem::certificate)
        m_certificate.reset();
    // This is called last, so listeners see the updated problem and certificate.
    if (changed)
        m_problemChanged();
    return decision;
}

} // namespace web
