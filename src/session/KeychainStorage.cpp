#include "session/KeychainStorage.hpp"

#include "base/DecisionLog.hpp"
#include "base/GUnique.hpp"
#include "session/OperationDeadline.hpp"

#include <atomic>
#include <libsecret/secret.h>

namespace session {
namespace {
    const SecretSchema* schema()
    {
        static const SecretSchema kSchema = {
            HUB_APP_ID ".Credential",
            SECRET_SCHEMA_NONE,
            {
                { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
                { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
                { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
            },
        };
        return &kSchema;
    }

    // The values are the client's own bytes; the content type tells the keyring not to
    // treat them as text.
    constexpr const char* kContentType = "application/octet-stream";

    SecretStorageError failure(const OperationDeadline& deadline, const base::GErrorOut& error, const char* fallback)
    {
        if (deadline.expired()) {
            base::logDecision("keyring", "the secret service did not answer in time: the call is given up");
            return { "the secret service did not answer in time" };
        }
        if (error)
            return { error.get()->message };
        return { fallback };
    }

    struct SecretValueDeleter {
        void operator()(SecretValue* value) const { secret_value_unref(value); }
    };
    using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueDeleter>;

    struct Lookup {
        std::string service;
        std::string key;
    };

    // The quark of the one failure this file makes itself: an item kept locked.
    GQuark lockedQuark() { return g_quark_from_static_string("hub-keyring-locked"); }

    bool serviceIsAbsent(const GError* error)
    {
        return error->domain == G_DBUS_ERROR
            && (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER
                || error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED || error->code == G_DBUS_ERROR_SPAWN_FILE_INVALID
                || error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND);
    }

    // libsecret's blocking calls run the conversation in a main context of their own, so
    // they are made for threads like this one. Only the first read of the process may bring
    // up the keyring's unlock prompt (as any application's first read does); later reads,
    // which look again while the keyring stays locked, never do.
    void lookupOnWorker(GTask* task, gpointer, gpointer data, GCancellable* cancellable)
    {
        static std::atomic<bool> prompted { false };
        const auto* lookup = static_cast<const Lookup*>(data);
        const bool mayPrompt = !prompted.exchange(true);
        GError* error = nullptr;
        GList* items = secret_password_search_sync(schema(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_LOAD_SECRETS | (mayPrompt ? SECRET_SEARCH_UNLOCK : 0)),
            cancellable, &error, "service", lookup->service.c_str(), "account", lookup->key.c_str(), nullptr);
        if (error) {
            g_task_return_error(task, error);
            return;
        }
        if (!items) {
            g_task_return_pointer(task, nullptr, nullptr);
            return;
        }
        SecretValue* value
            = secret_retrievable_retrieve_secret_sync(SECRET_RETRIEVABLE(items->data), cancellable, &error);
        g_list_free_full(items, g_object_unref);
        if (error)
            g_clear_error(&error);
        if (!value)
            g_task_return_new_error(task, lockedQuark(), 0, "the item is locked");
        else
            g_task_return_pointer(task, value, reinterpret_cast<GDestroyNotify>(secret_value_unref));
    }
} // namespace

KeychainStorage::KeychainStorage(std::string service, unsigned timeoutMs)
    : m_service(std::move(service))
    , m_timeoutMs(timeoutMs)
{
}

KeychainStorage::~KeychainStorage() = default;

base::Task<base::Expected<void, SecretStorageError>> KeychainStorage::storeItem(std::string key, std::string value)
{
    auto owner = m_cancel.ref();
    const std::string service = m_service;
    const std::string label = service + " " + key;
    OperationDeadline deadline(owner.get(), m_timeoutMs);
    SecretValuePtr secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), kContentType));

    base::GioCompletion done = co_await base::gioAsync([&](GAsyncReadyCallback callback, gpointer data) {
        secret_password_store_binary(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.get(),
            deadline.cancellable(), callback, data, "service", service.c_str(), "account", key.c_str(), nullptr);
    });
    base::GErrorOut error;
    if (!secret_password_store_finish(done.result.get(), error.out()))
        co_return base::unexpected(failure(deadline, error, "the secret service refused the item"));
    co_return base::Expected<void, SecretStorageError> {};
}

base::Task<base::Expected<std::optional<std::string>, SecretStorageError>> KeychainStorage::retrieveItem(
    std::string key)
{
    auto owner = m_cancel.ref();
    OperationDeadline deadline(owner.get(), m_timeoutMs);

    // Read on a worker thread: the lookup takes several round trips to the Secret Service,
    // which would otherwise each wait for the window's thread while it builds the first
    // window and starts the engine, and the first page waits for this answer.
    base::GioCompletion done = co_await base::gioAsync([&](GAsyncReadyCallback callback, gpointer data) {
        GTask* task = g_task_new(nullptr, deadline.cancellable(), callback, data);
        g_task_set_task_data(
            task, new Lookup { m_service, key }, [](gpointer lookup) { delete static_cast<Lookup*>(lookup); });
        g_task_run_in_thread(task, &lookupOnWorker);
        g_object_unref(task);
    });
    base::GErrorOut error;
    SecretValuePtr secret(static_cast<SecretValue*>(g_task_propagate_pointer(G_TASK(done.result.get()), error.out())));
    if (error) {
        auto failed = failure(deadline, error, "the secret service could not be read");
        if (!deadline.expired() && error.get()->domain == lockedQuark())
            failed.kind = SecretStorageError::Kind::locked;
        else if (!deadline.expired() && serviceIsAbsent(error.get()))
            failed.kind = SecretStorageError::Kind::absent;
        co_return base::unexpected(std::move(failed));
    }
    if (!secret)
        co_return std::optional<std::string>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret.get(), &length);
    co_return std::optional<std::string>(std::string(bytes ? bytes : "", bytes ? length : 0));
}

base::Task<base::Expected<void, SecretStorageError>> KeychainStorage::removeItem(std::string key)
{
    auto owner = m_cancel.ref();
    const std::string service = m_service;
    OperationDeadline deadline(owner.get(), m_timeoutMs);

    base::GioCompletion done = co_await base::gioAsync([&](GAsyncReadyCallback callback, gpointer data) {
        secret_password_clear(schema(), deadline.cancellable(), callback, data, "service", service.c_str(), "account",
            key.c_str(), nullptr);
    });
    base::GErrorOut error;
    // Nothing to remove is no error; a locked keyring or an absent service is, because the
    // item may then still be there.
    if (!secret_password_clear_finish(done.result.get(), error.out()) && (error || deadline.expired()))
        co_return base::unexpected(failure(deadline, error, "the secret service could not remove the item"));
    co_return base::Expected<void, SecretStorageError> {};
}

} // namespace session
