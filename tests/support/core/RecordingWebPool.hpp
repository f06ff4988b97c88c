// A web view pool that records what the session store hands it; its reset completes when
// the test says so.
#pragma once

#include "base/Task.hpp"
#include "session/WebPool.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class RecordingWebPool final : public session::WebPool {
public:
    void installSession(std::string document) override;
    base::Task<session::PageSessionRead> readPageSession() override;
    base::Task<session::PageSessionRead> readKeptPageSession() override;
    base::Task<bool> removePageSession(std::string refreshToken) override;
    base::Task<void> writePageSession(std::string document) override;
    base::Task<void> resetWeb() override;

    // The last document installed ("null" at first and after a reset).
    std::string document = "null";
    // What the live pages' storage holds; none stands for no live page, "" for nothing
    // stored. A write replaces it (the test decides what the pages hold, the pool does not
    // compare).
    std::optional<std::string> pageDocument;
    // What the hub origin's storage keeps while no page is live; none stands for a storage
    // that could not be reached, "" for nothing stored.
    std::optional<std::string> keptDocument = std::string();
    // "install <document>", "read pages", "read kept", "remove pages <refresh token>",
    // "write pages <document>", "reset started", "reset done", in order.
    std::vector<std::string> events;
    // When false, every reset waits until releaseResets().
    bool resetsCompleteAtOnce = true;
    void releaseResets();
    size_t pendingResets() const;

private:
    std::vector<base::Deferred<bool>> m_resets;
};

} // namespace testsupport
