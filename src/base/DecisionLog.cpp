/*
 * Keeps one process-wide ring of recent decision lines and the installed sink behind a single
 * mutex. Each decision is appended as "area: text", the oldest beyond kRecentDecisions is dropped,
 * and the sink is copied out under the lock but called after it is released, so a sink that logs
 * again does not block on the lock.
 */
#include "base/DecisionLog.hpp"

#include <deque>
#include <mutex>
#include <utility>

namespace base {
namespace {
    // Decisions are made on the window's thread, but the keyring's worker may report too.
    struct DecisionRing {
        std::mutex mutex;
        DecisionSink sink;
        std::deque<std::string> recent;
    };

    DecisionRing& ring()
    {
        // A function-local static, built on first use from any thread.
        static DecisionRing instance;
        return instance;
    }
} // namespace

void setDecisionSink(DecisionSink sink)
{
    auto& shared = ring();
    std::lock_guard lock(shared.mutex);
    shared.sink = std::move(sink);
}

void logDecisionText(std::string_view area, std::string text)
{
    auto& shared = ring();
    DecisionSink sink;
    {
        std::lock_guard lock(shared.mutex);
        std::string line;
        line.reserve(area.size() + 2 + text.size());
        line.append(area).append(": ").append(text);
        shared.recent.push_back(std::move(line));
        while (shared.recent.size() > kRecentDecisions)
            shared.recent.pop_front();
        sink = shared.sink;
    }
    if (sink)
        sink(area, text);
}

std::vector<std::string> recentDecisions()
{
    auto& shared = ring();
    std::lock_guard lock(shared.mutex);
    return { shared.recent.begin(), shared.recent.end() };
}

} // namespace base
