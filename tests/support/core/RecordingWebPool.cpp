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

base::Task<session::PageSessionRead> RecordingWebPool::readPageSession()
{
    events.push_back("read pages");
    if (!pageDocument)
        co_return session::PageSessionRead {};
    co_return session::PageSessionRead { true,
        pageDocument->empty() ? std::nullopt : std::optional<std::string>(*pageDocument) };
}

base::Task<session::PageSessionRead> RecordingWebPool::readKeptPageSession()
{
    events.push_back("read kept");
    const auto& kept = pageDocument ? pageDocument : keptDocument;
    if (!kept)
        co_return session::PageSessionRead {};
    co_return session::PageSessionRead { true, kept->empty() ? std::nullopt : std::optional<std::string>(*kept) };
}

base::Task<bool> RecordingWebPool::removePageSession(std::string refreshToken)
{
    events.push_back("remove pages " + refreshToken);
    auto& kept = pageDocument ? pageDocument : keptDocument;
    if (!kept)
        co_return false;
    // The test's documents are JSON texts; the one holding that refresh token goes.
    if (kept->find("\"refresh_token\":\"" + refreshToken + "\"") != std::string::npos)
        kept = std::string();
    co_return kept->empty();
}

base::Task<void> RecordingWebPool::writePageSession(std::string document)
{
    events.push_back("write pages " + document);
    if (pageDocument)
        pageDocument = std::move(document);
    co_return;
}

base::Task<void> RecordingWebPool::resetWeb()
{
    events.push_back("reset started");
    document = "null";
    pageDocument.reset();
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
