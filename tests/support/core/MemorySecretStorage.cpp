/*
 * Keeps secrets in an in-memory map with public knobs for tests: failures to inject, a calls log,
 * and a holdAnswers switch that parks every call until the test releases it. Each operation logs
 * itself first, then waits its turn, then checks the failure fields and touches items, so a
 * failure set while a call is held still applies to it. sharedStorage wraps one instance so that
 * several owners share it.
 */
#include "support/core/MemorySecretStorage.hpp"

namespace testsupport {

base::Task<void> MemorySecretStorage::turn()
{
    // With holding off, calls finish without suspending.
    if (!holdAnswers)
        co_return;
    m_waiting.emplace_back();
    // Awaited through a copy because other calls may emplace into m_waiting while this one is
    // suspended, which can reallocate the vector.
    auto released = m_waiting.back();
    co_await released;
}

bool MemorySecretStorage::releaseOne()
{
    // Releases the oldest unresolved call first; resolved entries are never removed, so the scan
    // skips them.
    for (auto& call : m_waiting) {
        if (!call.resolved()) {
            // Copied first: the released call may start another and grow the list.
            auto released = call;
            released.resolve(true);
            return true;
        }
    }
    return false;
}

void MemorySecretStorage::releaseAll()
{
    // Keeps going until none is left, so calls started by a released call and parked in turn are
    // released too.
    while (releaseOne()) { }
}

size_t MemorySecretStorage::waiting() const
{
    // Counts only unresolved entries, since m_waiting also keeps the ones already released.
    size_t count = 0;
    for (const auto& call : m_waiting)
        count += call.resolved() ? 0 : 1;
    return count;
}

// The storage outlives every call in these tests, so calls may touch it after their turn.
base::Task<base::Expected<void, session::SecretStorageError>> MemorySecretStorage::storeItem(
    std::string key, std::string value)
{
    // Logged before the turn, so a held call already shows in calls.
    calls.push_back("store " + key);
    co_await turn();
    if (failure)
        co_return base::unexpected(session::SecretStorageError { *failure });
    items[key] = std::move(value);
    co_return base::Expected<void, session::SecretStorageError> {};
}

base::Task<base::Expected<std::optional<std::string>, session::SecretStorageError>> MemorySecretStorage::retrieveItem(
    std::string key)
{
    calls.push_back("retrieve " + key);
    co_await turn();
    // Only retrieval carries failureKind; store and remove report just the failure value.
    if (failure)
        co_return base::unexpected(session::SecretStorageError { *failure, failureKind });
    auto it = items.find(key);
    // A missing key is an empty value, not an error.
    if (it == items.end())
        co_return std::optional<std::string>();
    co_return std::optional<std::string>(it->second);
}

base::Task<base::Expected<void, session::SecretStorageError>> MemorySecretStorage::removeItem(std::string key)
{
    calls.push_back("remove " + key);
    co_await turn();
    // Removal has its own failure switch, so a test can fail removals while stores and reads
    // succeed.
    if (removeFailure)
        co_return base::unexpected(session::SecretStorageError { *removeFailure });
    items.erase(key);
    co_return base::Expected<void, session::SecretStorageError> {};
}

namespace {
    // Forwards every call to one MemorySecretStorage, so several components, or a store built
    // again, see the same items, calls and held answers.
    class SharedStorage final : public session::SecretStorage {
    public:
        explicit SharedStorage(std::shared_ptr<MemorySecretStorage> shared)
            : m_shared(std::move(shared))
        {
        }
        base::Task<base::Expected<void, session::SecretStorageError>> storeItem(
            std::string key, std::string value) override
        {
            return store(m_shared, std::move(key), std::move(value));
        }
        base::Task<base::Expected<std::optional<std::string>, session::SecretStorageError>> retrieveItem(
            std::string key) override
        {
            return retrieve(m_shared, std::move(key));
        }
        base::Task<base::Expected<void, session::SecretStorageError>> removeItem(std::string key) override
        {
            return remove(m_shared, std::move(key));
        }

    private:
        // Each call keeps the shared storage alive until it ends.
        static base::Task<base::Expected<void, session::SecretStorageError>> store(
            std::shared_ptr<MemorySecretStorage> shared, std::string key, std::string value)
        {
            // The shared_ptr parameter sits in the coroutine frame, so the storage lives until
            // this call finishes even if the wrapper is destroyed first.
            auto done = co_await shared->storeItem(std::move(key), std::move(value));
            co_return done;
        }
        static base::Task<base::Expected<std::optional<std::string>, session::SecretStorageError>> retrieve(
            std::shared_ptr<MemorySecretStorage> shared, std::string key)
        {
            auto done = co_await shared->retrieveItem(std::move(key));
            co_return done;
        }
        static base::Task<base::Expected<void, session::SecretStorageError>> remove(
            std::shared_ptr<MemorySecretStorage> shared, std::string key)
        {
            auto done = co_await shared->removeItem(std::move(key));
            co_return done;
        }

        std::shared_ptr<MemorySecretStorage> m_shared;
    };
} // namespace

// The test keeps its own shared_ptr to inspect and steer the storage while the returned object is
// handed to the code under test.
std::unique_ptr<session::SecretStorage> sharedStorage(std::shared_ptr<MemorySecretStorage> shared)
{
    return std::make_unique<SharedStorage>(std::move(shared));
}

} // namespace testsupport
