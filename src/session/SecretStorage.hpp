// Key-value storage for secrets that must survive a restart (the backend session).
#pragma once

#include "base/Expected.hpp"
#include "base/Task.hpp"

#include <optional>
#include <string>

namespace session {

// A failure of the storage service, with the service's own text.
struct SecretStorageError {
    enum class Kind {
        // The service answered with a failure, or not in time.
        failed,
        // The item is there but locked away (a keyring not unlocked yet).
        locked,
        // No secret service runs, and none can be started.
        absent,
    };
    std::string message;
    Kind kind = Kind::failed;
};

// Runs a storage call whose outcome changes nothing (a removal that is tidying up).
inline base::Task<void> ignoreOutcome(base::Task<base::Expected<void, SecretStorageError>> call)
{
    auto done = co_await call;
    (void)done;
}

class SecretStorage {
public:
    virtual ~SecretStorage() = default;

    // Stores `value` (any bytes) under `key`, replacing what was there.
    virtual base::Task<base::Expected<void, SecretStorageError>> storeItem(std::string key, std::string value) = 0;
    // The bytes stored under `key`, or none when nothing is.
    virtual base::Task<base::Expected<std::optional<std::string>, SecretStorageError>> retrieveItem(std::string key)
        = 0;
    // Removes what is stored under `key`. Nothing stored is success; a failure means the item
    // may still be there (a locked or absent storage service).
    virtual base::Task<base::Expected<void, SecretStorageError>> removeItem(std::string key) = 0;
};

} // namespace session
