#define G_SETTINGS_ENABLE_BACKEND
#include "app/Preferences.hpp"

#include "app/InstallPaths.hpp"
#include "base/GUnique.hpp"

#include <gio/gsettingsbackend.h>

namespace app {

base::GRef<GSettingsBackend> makePreferencesBackend(
    const std::filesystem::path& file, const std::filesystem::path& managedDir)
{
    // GLib's key-file backend reads an administrator's defaults and locks from the folder its
    // "defaults-dir" names, a property only its constructor can set and one the public call
    // leaves at GLib's shared folder. Its type is not public either: it is taken from a
    // backend made the public way, once.
    GType type = g_type_from_name("GKeyfileSettingsBackend");
    if (!type) {
        auto probe = base::GRef<GSettingsBackend>::adopt(
            g_keyfile_settings_backend_new(file.c_str(), "/cz/veltan/Hub/", "Hub"));
        type = G_OBJECT_TYPE(probe.get());
    }
    return base::GRef<GSettingsBackend>::adopt(G_SETTINGS_BACKEND(g_object_new(type, "filename", file.c_str(),
        "root-path", "/cz/veltan/Hub/", "root-group", "Hub", "defaults-dir", managedDir.c_str(), nullptr)));
}

base::GRef<GSettings> openPreferences(const std::filesystem::path& schemaDir, GSettingsBackend* backend)
{
    base::GErrorOut error;
    GSettingsSchemaSource* source = g_settings_schema_source_new_from_directory(
        schemaDir.c_str(), g_settings_schema_source_get_default(), FALSE, error.out());
    GSettingsSchema* schema = nullptr;
    if (source) {
        schema = g_settings_schema_source_lookup(source, kAppId, TRUE);
        g_settings_schema_source_unref(source);
    } else if (auto* fallback = g_settings_schema_source_get_default()) {
        // A schema installed system-wide serves when the installation has none of its own.
        schema = g_settings_schema_source_lookup(fallback, kAppId, TRUE);
    }
    if (!schema)
        g_error("The settings schema %s is not installed", kAppId);

    base::GRef<GSettingsBackend> ownBackend;
    if (!backend) {
        ownBackend = makePreferencesBackend(std::filesystem::path(g_get_user_config_dir()) / kAppId / "settings.ini");
        backend = ownBackend.get();
    }
    auto settings = base::GRef<GSettings>::adopt(g_settings_new_full(schema, backend, nullptr));
    g_settings_schema_unref(schema);
    return settings;
}

} // namespace app
