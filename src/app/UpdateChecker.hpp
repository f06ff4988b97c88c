// Checks the update feed at launch, once a day, and whenever the user asks.
#pragma once

#include "app/Appcast.hpp"
#include "base/GRef.hpp"
#include "base/GioAwait.hpp"
#include "base/SourceId.hpp"
#include "base/Task.hpp"

#include <functional>
#include <libsoup/soup.h>
#include <optional>
#include <string>

namespace app {

class UpdateChecker {
public:
    // `feedURL` none means updates are not configured; every check then says so. The feed
    // is fetched through `http`, which the application's other requests share.
    UpdateChecker(std::optional<std::string> feedURL, std::string currentVersion, SoupSession* http);
    ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // Checks now and then every 24 hours; `onUpdateFound` hears of each newer version the
    // scheduled checks find, once per version.
    void start(std::function<void(const UpdateCheckResult&)> onUpdateFound);

    // Fetches the feed and judges it. Never fails: an unreachable or malformed feed gives
    // FeedUnreadable.
    base::Task<UpdateCheckResult> check();

private:
    base::Task<void> scheduledCheck();

    std::optional<std::string> m_feedURL;
    std::string m_currentVersion;
    base::GRef<SoupSession> m_session;
    base::CancelScope m_cancel;
    std::function<void(const UpdateCheckResult&)> m_onUpdateFound;
    std::string m_lastAnnounced;
    base::SourceId m_timer;
};

} // namespace app
