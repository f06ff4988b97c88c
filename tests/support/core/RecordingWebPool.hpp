// A web view pool that records what the session store hands it; its reset completes when
// the test says so.
#pragma once

#include "base/Task.hpp"
#include "session/WebPool.hpp"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class RecordingWebPool final : public session::WebPool {
public:
    void installSession(std::string document) override;
    base::Task<void> resetWeb() override;

    // The last document installed ("null" at first and after a reset).
    std::string document = "null";
    // "install <document>", "reset started", "reset done", in order.
    std::vector<std::string> events;
    // When false, every reset waits until releaseResets().
    bool resetsCompleteAtOnce = true;
    void releaseResets();
    size_t pendingResets() const;

private:
    std::vector<base::Deferred<bool>> m_resets;
};

} // namespace testsupport
