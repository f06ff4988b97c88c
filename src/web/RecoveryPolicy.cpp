#include "web/RecoveryPolicy.hpp"

#include "base/RetryDelay.hpp"

namespace web {

RecoveryDecision decideRecovery(const RecoveryFacts& facts)
{
    RecoveryDecision decision;
    decision.problem = facts.problem;
    decision.failedLoads = facts.failedLoads;
    switch (facts.event) {
    case PageEvent::committed:
        decision.problem = PageProblem::none;
        decision.failedLoads = 0;
        break;
    case PageEvent::loadFailed:
        // A load turned into a download, handed to the system or replaced by another one is
        // no failure; a load the client stopped for taking too long is.
        if (facts.policyStop || (facts.cancelled && !facts.timedOut))
            break;
        if (facts.certificate) {
            decision.step = RecoveryStep::waitForUser;
            decision.problem = PageProblem::certificate;
            decision.failedLoads = facts.failedLoads + 1;
            break;
        }
        // The section shows its own notice and tries again by itself, soon at first, then
        // rarer; never the engine's (English) error page over a stale one.
        decision.step = RecoveryStep::retryLater;
        decision.problem = PageProblem::unreachable;
        decision.delay = base::retryDelay(facts.failedLoads);
        decision.failedLoads = facts.failedLoads + 1;
        break;
    case PageEvent::webProcessEnded:
        // A page that brings its process down again and again is left as it is rather than
        // reloaded in a loop.
        if (facts.recentCrashes >= kCrashLimit) {
            decision.step = RecoveryStep::giveUp;
            decision.problem = PageProblem::crashedRepeatedly;
        } else {
            decision.step = RecoveryStep::reload;
        }
        break;
    case PageEvent::networkBack:
        // Only pages the hub could not be reached for; a page given up on waits for the user.
        if (facts.problem == PageProblem::unreachable) {
            decision.step = RecoveryStep::loadAgain;
            decision.failedLoads = 0;
        }
        break;
    case PageEvent::retryAsked:
        // Asked for by the user: the back-off and the crash limit start afresh.
        decision.step = RecoveryStep::loadAgain;
        decision.failedLoads = 0;
        decision.forgetCrashes = true;
        break;
    }
    return decision;
}

std::size_t dropOldCrashes(
    std::deque<std::chrono::steady_clock::time_point>& crashes, std::chrono::steady_clock::time_point now)
{
    while (!crashes.empty() && now - crashes.front() > kCrashWindow)
        crashes.pop_front();
    return crashes.size();
}

std::string_view describe(PageEvent event)
{
    switch (event) {
    case PageEvent::committed:
        return "commit";
    case PageEvent::loadFailed:
        return "failed load";
    case PageEvent::webProcessEnded:
        return "web process end";
    case PageEvent::networkBack:
        return "network back";
    case PageEvent::retryAsked:
        return "user's retry";
    }
    return "event";
}

std::string_view describe(RecoveryStep step)
{
    switch (step) {
    case RecoveryStep::none:
        return "none";
    case RecoveryStep::retryLater:
        return "retry later";
    case RecoveryStep::loadAgain:
        return "load again";
    case RecoveryStep::reload:
        return "reload";
    case RecoveryStep::giveUp:
        return "give up";
    case RecoveryStep::waitForUser:
        return "wait for the user";
    }
    return "none";
}

} // namespace web
