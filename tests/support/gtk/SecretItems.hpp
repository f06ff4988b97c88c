// Looking at the keyring as an outsider: items matched by their two attributes alone, whatever
// schema stored them; the default collection locked and unlocked as the desktop does.
#pragma once

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <string>

namespace testsupport {

inline const SecretSchema* attributesOnlySchema()
{
    static const SecretSchema kSchema = {
        "any",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
    };
    return &kSchema;
}

// Locks the default collection (the login keyring) as a screen lock or a fresh login would
// leave it; false when it could not be locked.
inline bool lockDefaultCollection()
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        g_clear_error(&error);
        return false;
    }
    SecretCollection* collection
        = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    bool locked = false;
    if (collection) {
        GList* objects = g_list_append(nullptr, collection);
        locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error) > 0;
        g_list_free(objects);
        g_object_unref(collection);
    }
    g_clear_error(&error);
    g_object_unref(service);
    return locked;
}

// Unlocks it with its password, as the login does: gnome-keyring's own unlock with the
// password, over a plain session of the Secret Service; false when that failed.
inline bool unlockDefaultCollection(const std::string& password)
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return false;
    GVariant* opened = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.Secret.Service", "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")),
        G_VARIANT_TYPE("(vo)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    bool unlocked = false;
    if (opened) {
        GVariant* output = nullptr;
        const char* sessionPath = nullptr;
        g_variant_get(opened, "(v&o)", &output, &sessionPath);
        GVariant* secret
            = g_variant_new("(o@ay@ays)", sessionPath, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1), "text/plain");
        GVariant* done = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
            "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
            g_variant_new("(o@(oayays))", "/org/freedesktop/secrets/collection/login", secret), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        unlocked = done != nullptr;
        if (done)
            g_variant_unref(done);
        g_variant_unref(output);
        g_variant_unref(opened);
    }
    g_object_unref(bus);
    return unlocked;
}

} // namespace testsupport
