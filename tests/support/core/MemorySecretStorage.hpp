// A secret storage in memory, answering at once, for tests of the backend client.
#pragma once

#include "session/SecretStorage.hpp"

#include <map>
#include <string>

namespace testsupport {

class MemorySecretStorage final : public session::SecretStorage {
public:
    base::Task<base::Expected<void, session::SecretStorageError>> storeItem(
        std::string key, std::string value) override;
    base::Task<base::Expected<std::optional<std::string>, session::SecretStorageError>> retrieveItem(
        std::string key) override;
    base::Task<void> removeItem(std::string key) override;

    std::map<std::string, std::string> items;
    // When set, storing and retrieving fail with this text.
    std::optional<std::string> failure;
};

} // namespace testsupport
