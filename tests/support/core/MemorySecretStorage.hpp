// A secret storage in memory for tests of the session store: it answers at once, or, when
// the test holds its answers, each call waits until the test releases it and takes effect
// only then.
#pragma once

#include "session/SecretStorage.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class MemorySecretStorage final : public session::SecretStorage {
public:
    base::Task<base::Expected<void, session::SecretStorageError>> storeItem(
        std::string key, std::string value) override;
    base::Task<base::Expected<std::optional<std::string>, session::SecretStorageError>> retrieveItem(
        std::string key) override;
    base::Task<base::Expected<void, session::SecretStorageError>> removeItem(std::string key) override;

    std::map<std::string, std::string> items;
    // When set, storing and retrieving fail with this text (a read as `failureKind`).
    std::optional<std::string> failure;
    session::SecretStorageError::Kind failureKind = session::SecretStorageError::Kind::failed;
    // When set, removing fails with this text.
    std::optional<std::string> removeFailure;
    // Every call in order: "store <key>", "retrieve <key>", "remove <key>".
    std::vector<std::string> calls;

    // When true, each call waits for release().
    bool holdAnswers = false;
    // Releases the oldest call still waiting; false when none waits.
    bool releaseOne();
    void releaseAll();
    size_t waiting() const;

private:
    base::Task<void> turn();
    std::vector<base::Deferred<bool>> m_waiting;
};

// A storage to hand over to an owner (the session store) that forwards to `shared`, which the
// test keeps and which outlives every call.
std::unique_ptr<session::SecretStorage> sharedStorage(std::shared_ptr<MemorySecretStorage> shared);

} // namespace testsupport
