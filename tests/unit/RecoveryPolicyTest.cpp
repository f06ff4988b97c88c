/*
 * Checks the pure decision that maps what just happened to a web page onto the next recovery step,
 * plus the pruning of old web-process crash times. Small builders fill RecoveryFacts for a failed
 * load, a cancelled load or any other event. decision() builds the expected RecoveryDecision, so
 * each table row reads as facts in, decision out.
 */
#include "web/RecoveryPolicy.hpp"

#include <gtest/gtest.h>

using namespace web;
using namespace std::chrono_literals;

namespace {

constexpr auto none = PageProblem::none;
constexpr auto unreachable = PageProblem::unreachable;
constexpr auto crashed = PageProblem::crashedRepeatedly;
constexpr auto Nothing = RecoveryStep::none;
constexpr auto RetryLater = RecoveryStep::retryLater;
constexpr auto LoadAgain = RecoveryStep::loadAgain;
constexpr auto Reload = RecoveryStep::reload;
constexpr auto GiveUp = RecoveryStep::giveUp;
constexpr auto WaitForUser = RecoveryStep::waitForUser;
constexpr auto certificate = PageProblem::certificate;

struct Row {
    const char* name;
    RecoveryFacts facts;
    RecoveryDecision expected;
};

// failedLoads is the count of failures in a row before this one; the expected decision carries the
// count after it.
RecoveryFacts failed(unsigned failedLoads, PageProblem problem = none)
{
    RecoveryFacts facts;
    facts.event = PageEvent::loadFailed;
    facts.problem = problem;
    facts.failedLoads = failedLoads;
    return facts;
}
// Builds on a failure with no earlier ones, so a cancellation that does count as a failure comes
// out as the first, retried after two seconds.
RecoveryFacts cancelled(bool timedOut, bool policyStop = false)
{
    RecoveryFacts facts = failed(0);
    facts.cancelled = true;
    facts.timedOut = timedOut;
    facts.policyStop = policyStop;
    return facts;
}
RecoveryFacts event(PageEvent kind, PageProblem problem, unsigned failedLoads = 0, std::size_t recentCrashes = 0)
{
    RecoveryFacts facts;
    facts.event = kind;
    facts.problem = problem;
    facts.failedLoads = failedLoads;
    facts.recentCrashes = recentCrashes;
    return facts;
}
// The delay defaults to zero and forgetCrashes to false, which is what most rows expect.
RecoveryDecision decision(RecoveryStep step, PageProblem problem, unsigned failedLoads,
    std::chrono::milliseconds delay = 0ms, bool forgetCrashes = false)
{
    return { step, problem, delay, failedLoads, forgetCrashes };
}

} // namespace

// The failure rows fit a delay that doubles from two seconds with each failure in a row: count 1
// waits 2 s and count 3 waits 8 s. Count 10 would wait 1024 s but is held at 60 s. Process ends
// are judged by the earlier ends in the window: with 0 or 2 the page reloads, and with 3 the
// policy gives up. Only the user's retry forgets the crashes and resets the count.
TEST(RecoveryPolicy, DecisionTable)
{
    RecoveryFacts policyStopped = failed(2, unreachable);
    policyStopped.policyStop = true;
    RecoveryFacts refusedCertificate = failed(1, unreachable);
    refusedCertificate.certificate = true;

    const Row rows[] = {
        { "a commit shows the page and ends the back-off", event(PageEvent::committed, unreachable, 4),
            decision(Nothing, none, 0) },
        { "a first failure retries after two seconds", failed(0), decision(RetryLater, unreachable, 1, 2000ms) },
        { "the third failure in a row waits eight", failed(2, unreachable),
            decision(RetryLater, unreachable, 3, 8000ms) },
        { "the back-off stops at a minute", failed(9, unreachable), decision(RetryLater, unreachable, 10, 60000ms) },
        { "a load replaced by another is no failure", cancelled(false), decision(Nothing, none, 0) },
        { "a load stopped for taking too long is", cancelled(true), decision(RetryLater, unreachable, 1, 2000ms) },
        { "a download or a hand-over is no failure", policyStopped, decision(Nothing, unreachable, 2) },
        { "a timed-out load that became a download neither", cancelled(true, true), decision(Nothing, none, 0) },
        { "a first end of the process reloads", event(PageEvent::webProcessEnded, none, 0, 0),
            decision(Reload, none, 0) },
        { "the third end within the window still reloads", event(PageEvent::webProcessEnded, none, 0, 2),
            decision(Reload, none, 0) },
        { "the fourth end gives up with the notice", event(PageEvent::webProcessEnded, none, 0, 3),
            decision(GiveUp, crashed, 0) },
        { "an end keeps the failure count", event(PageEvent::webProcessEnded, unreachable, 2, 0),
            decision(Reload, unreachable, 2) },
        { "the network back loads an unreachable page now", event(PageEvent::networkBack, unreachable, 5),
            decision(LoadAgain, unreachable, 0) },
        { "a refused certificate waits for the user, with no retry", refusedCertificate,
            decision(WaitForUser, certificate, 2) },
        { "the network back leaves a refused certificate", event(PageEvent::networkBack, certificate, 1),
            decision(Nothing, certificate, 1) },
        { "the network back leaves a shown page", event(PageEvent::networkBack, none), decision(Nothing, none, 0) },
        { "the network back leaves a page given up on", event(PageEvent::networkBack, crashed),
            decision(Nothing, crashed, 0) },
        { "the user's retry starts afresh", event(PageEvent::retryAsked, crashed, 3, 3),
            decision(LoadAgain, crashed, 0, 0ms, true) },
    };
    for (const Row& row : rows)
        EXPECT_EQ(decideRecovery(row.facts), row.expected) << row.name;
}

// The window is one minute and its edge is kept. The time 61 s old is dropped, the one exactly 60
// s old stays and becomes the front, and 3 is returned. Two minutes later every entry is older
// than the window, so none remain.
TEST(RecoveryPolicy, OnlyEndsWithinTheWindowCount)
{
    const auto now = std::chrono::steady_clock::now();
    std::deque<std::chrono::steady_clock::time_point> crashes { now - 61s, now - 60s, now - 5s, now };
    EXPECT_EQ(dropOldCrashes(crashes, now), 3u);
    EXPECT_EQ(crashes.front(), now - 60s);
    EXPECT_EQ(dropOldCrashes(crashes, now + 2min), 0u);
}
