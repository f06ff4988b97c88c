#include "support/core/MemorySecretStorage.hpp"

namespace testsupport {

base::Task<base::Expected<void, session::SecretStorageError>> MemorySecretStorage::storeItem(
    std::string key, std::string value)
{
    if (failure)
        co_return base::unexpected(session::SecretStorageError { *failure });
    items[key] = std::move(value);
    co_return base::Expected<void, session::SecretStorageError> {};
}

base::Task<base::Expected<std::optional<std::string>, session::SecretStorageError>> MemorySecretStorage::retrieveItem(
    std::string key)
{
    if (failure)
        co_return base::unexpected(session::SecretStorageError { *failure });
    auto it = items.find(key);
    if (it == items.end())
        co_return std::optional<std::string>();
    co_return std::optional<std::string>(it->second);
}

base::Task<void> MemorySecretStorage::removeItem(std::string key)
{
    items.erase(key);
    co_return;
}

} // namespace testsupport
