#include "support/core/RecordingWebPool.hpp"

namespace testsupport {
namespace {
    // Waits without touching the pool, which may be gone by then.
    base::Task<void> awaitReset(base::Deferred<bool> reset) { co_await reset; }
} // namespace

void RecordingWebPool::installSession(std::string document)
{
    events.push_back("install " + document);
    this->document = std::move(document);
}

base::Task<void> RecordingWebPool::resetWeb()
{
    events.push_back("reset started");
    document = "null";
    base::Deferred<bool> reset;
    if (resetsCompleteAtOnce) {
        events.push_back("reset done");
        reset.resolve(true);
    } else {
        m_resets.push_back(reset);
    }
    return awaitReset(reset);
}

void RecordingWebPool::releaseResets()
{
    auto resets = std::move(m_resets);
    m_resets.clear();
    for (auto& reset : resets) {
        events.push_back("reset done");
        reset.resolve(true);
    }
}

size_t RecordingWebPool::pendingResets() const { return m_resets.size(); }

} // namespace testsupport
