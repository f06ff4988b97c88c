/*
 * Fetches the update feed through the shared Soup session and judges it with evaluateAppcast
 * against the running version. start keeps the callback and, only when a feed address exists,
 * spawns one check at once and another on each daily tick; scheduledCheck reports a newer version
 * only when it differs from the last one reported. check parses the address, refuses schemes other
 * than HTTP, bounds the request with its own deadline and caps the body size, and its failure
 * paths return a judged result instead of failing. A check that finds m_cancel's cancellable
 * cancelled after its await returns without using the callback.
 */
#include "app/UpdateChecker.hpp"

#include "base/GUnique.hpp"
#include "session/OperationDeadline.hpp"

namespace app {
namespace {
    // 24 × 60 × 60 = 86 400 s; runEvery takes milliseconds, hence the × 1000 in start.
    constexpr guint kCheckIntervalSeconds = 24 * 60 * 60;
    constexpr guint kRequestTimeoutSeconds = 30;
    // A feed is a few kilobytes; anything far larger is not one.
    constexpr gsize kMaxFeedBytes = 4 * 1024 * 1024;
} // namespace

UpdateChecker::UpdateChecker(std::optional<std::string> feedURL, std::string currentVersion, SoupSession* http)
    : m_feedURL(std::move(feedURL))
    , m_currentVersion(std::move(currentVersion))
    , m_session(base::GRef<SoupSession>::retain(http))
{
}

UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::start(std::function<void(const UpdateCheckResult&)> onUpdateFound)
{
    // The callback is kept even without a feed address, but then no check is ever scheduled to
    // call it.
    m_onUpdateFound = std::move(onUpdateFound);
    if (!m_feedURL)
        return;
    base::spawn(scheduledCheck());
    // Each tick spawns a separate task that captures `this`.
    m_timer = base::runEvery(kCheckIntervalSeconds * 1000, [this] { base::spawn(scheduledCheck()); });
}

base::Task<void> UpdateChecker::scheduledCheck()
{
    // Taken before the await, so a scope cancelled while the check runs drops the result and the
    // callback never fires.
    auto cancellable = m_cancel.ref();
    UpdateCheckResult result = co_await check();
    if (g_cancellable_is_cancelled(cancellable.get()))
        co_return;
    // Comparing with the last announced version keeps the daily checks from repeating one notice;
    // a later release changes the string and is announced again.
    if (result.outcome == UpdateOutcome::NewerAvailable && result.newest && result.newest->version != m_lastAnnounced) {
        m_lastAnnounced = result.newest->version;
        if (m_onUpdateFound)
            m_onUpdateFound(result);
    }
}

base::Task<UpdateCheckResult> UpdateChecker::check()
{
    if (!m_feedURL)
        co_return UpdateCheckResult { UpdateOutcome::NotConfigured, std::nullopt };
    auto cancellable = m_cancel.ref();
    // A local copy, used after the await without reading the member again.
    std::string version = m_currentVersion;

    base::GUnique<GUri> uri(g_uri_parse(m_feedURL->c_str(), G_URI_FLAGS_ENCODED, nullptr));
    const char* scheme = uri ? g_uri_get_scheme(uri.get()) : nullptr;
    // An unparsable address, or a scheme other than http or https in any letter case (for example
    // file), is judged as no feed without sending anything.
    if (!scheme || (g_ascii_strcasecmp(scheme, "http") && g_ascii_strcasecmp(scheme, "https")))
        co_return evaluateAppcast(std::nullopt, version);

    auto http = m_session;
    auto message = base::GRef<SoupMessage>::adopt(soup_message_new_from_uri("GET", uri.get()));
    // The shared session has no overall timeout; this request bounds its own wait.
    session::OperationDeadline deadline(cancellable.get(), kRequestTimeoutSeconds * 1000);
    base::GioCompletion done = co_await base::gioAsync([&](GAsyncReadyCallback callback, gpointer data) {
        soup_session_send_and_read_async(
            http.get(), message.get(), G_PRIORITY_DEFAULT, deadline.cancellable(), callback, data);
    });
    base::GErrorOut error;
    base::GUnique<GBytes> bytes(soup_session_send_and_read_finish(http.get(), done.result.get(), error.out()));
    // Cancellation of the scope wins over whatever the request returned.
    if (g_cancellable_is_cancelled(cancellable.get()))
        co_return UpdateCheckResult { UpdateOutcome::FeedUnreadable, std::nullopt };

    guint status = soup_message_get_status(message.get());
    // A failed read, a status outside 200–299 (say 404), or a body over 4 × 1024 × 1024 = 4 194
    // 304 bytes is judged as no feed.
    if (!bytes || status < 200 || status >= 300 || g_bytes_get_size(bytes.get()) > kMaxFeedBytes)
        co_return evaluateAppcast(std::nullopt, version);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    // The text is built from the reported size, not from a terminator; a null data pointer becomes
    // empty text.
    co_return evaluateAppcast(std::string(data ? data : "", size), version);
}

} // namespace app
