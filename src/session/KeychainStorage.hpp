// The secret storage on the desktop's Secret Service (gnome-keyring, KWallet …) through
// libsecret: one item per key, identified by the service name and the key as account.
#pragma once

#include "base/GioAwait.hpp"
#include "session/SecretStorage.hpp"

#include <string>

namespace session {

class KeychainStorage final : public SecretStorage {
public:
    // The service name of all the application's items.
    static constexpr const char* kService = HUB_APP_ID ".auth";
    // How long one call may wait for the Secret Service (a locked keyring may wait for a
    // password prompt nobody answers).
    static constexpr unsigned kDefaultTimeoutMs = 10000;

    explicit KeychainStorage(std::string service = kService, unsigned timeoutMs = kDefaultTimeoutMs);
    ~KeychainStorage() override;

    const std::string& service() const { return m_service; }

    // Replaces the item: the Secret Service keeps one item per service and account.
    base::Task<base::Expected<void, SecretStorageError>> storeItem(std::string key, std::string value) override;
    // None when no item exists; a failure carries the service's text.
    base::Task<base::Expected<std::optional<std::string>, SecretStorageError>> retrieveItem(std::string key) override;
    // A missing item is success; a failure carries the service's text.
    base::Task<base::Expected<void, SecretStorageError>> removeItem(std::string key) override;

private:
    std::string m_service;
    unsigned m_timeoutMs;
    base::CancelScope m_cancel;
};

} // namespace session
