// What a section's page does after its load failed or its web process ended: show the notice
// and try again later, load again now, reload, or give up. A pure function of the facts the
// page's supervision gathers, as decideNavigation is for navigations.
#pragma once

#include "web/PageProblem.hpp"

#include <chrono>
#include <cstddef>
#include <deque>
#include <string_view>

namespace web {

// A page whose web process keeps ending is reloaded at most this often within kCrashWindow.
inline constexpr std::size_t kCrashLimit = 3;
inline constexpr std::chrono::seconds kCrashWindow { 60 };

enum class PageEvent {
    // The page's load committed: the page is on its way to the screen.
    committed,
    // A load ended without a page (the engine's load-failed).
    loadFailed,
    // The web process that showed the page ended.
    webProcessEnded,
    // The network came back.
    networkBack,
    // The user asked for the page again (the notice's button).
    retryAsked,
};

struct RecoveryFacts {
    PageEvent event = PageEvent::committed;
    // loadFailed only: the engine cancelled the load (another load replaced it, or the client
    // stopped it).
    bool cancelled = false;
    // loadFailed only: the client stopped the load because it had not committed in time.
    bool timedOut = false;
    // loadFailed only: the load became a download or was handed elsewhere by the navigation
    // decision (the engine's policy errors).
    bool policyStop = false;
    // loadFailed only: the connection was refused for the server's certificate.
    bool certificate = false;
    // What the section shows now.
    PageProblem problem = PageProblem::none;
    // Loads that failed in a row since the page was last shown.
    unsigned failedLoads = 0;
    // Ends of the web process within the last kCrashWindow, this one not counted.
    std::size_t recentCrashes = 0;
};

enum class RecoveryStep {
    // Nothing: the engine's own handling stands (a replaced load, a download).
    none,
    // Show the notice instead of the engine's error page and load the address last asked
    // for again after `delay`.
    retryLater,
    // Load the address last asked for again, now.
    loadAgain,
    // Reload the view's page; the end is counted against the crash limit.
    reload,
    // Leave the page as it is with the notice in its place; what it reported is stale.
    giveUp,
    // Show the notice instead of the engine's error page and wait for the user: trying the
    // same certificate again and again would change nothing.
    waitForUser,
};

struct RecoveryDecision {
    RecoveryStep step = RecoveryStep::none;
    // What the section shows from now on.
    PageProblem problem = PageProblem::none;
    // retryLater only.
    std::chrono::milliseconds delay { 0 };
    // Failed loads in a row from now on.
    unsigned failedLoads = 0;
    // The ends counted so far no longer count (the user asked).
    bool forgetCrashes = false;

    bool operator==(const RecoveryDecision&) const = default;
};

RecoveryDecision decideRecovery(const RecoveryFacts& facts);

// Drops the ends older than kCrashWindow before `now` and returns how many are left.
std::size_t dropOldCrashes(
    std::deque<std::chrono::steady_clock::time_point>& crashes, std::chrono::steady_clock::time_point now);

// Short English names, for the decision log.
std::string_view describe(PageEvent event);
std::string_view describe(RecoveryStep step);

} // namespace web
