#define G_SETTINGS_ENABLE_BACKEND
#include "app/Preferences.hpp"

#include "app/InstallPaths.hpp"
#include "base/GUnique.hpp"

#include <gio/gsettingsbackend.h>

namespace app {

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
        base::GUnique<gchar> file(g_build_filename(g_get_user_config_dir(), kAppId, "settings.ini", nullptr));
        ownBackend
            = base::GRef<GSettingsBackend>::adopt(g_keyfile_settings_backend_new(file.get(), "/cz/veltan/Hub/", "Hub"));
        backend = ownBackend.get();
    }
    auto settings = base::GRef<GSettings>::adopt(g_settings_new_full(schema, backend, nullptr));
    g_settings_schema_unref(schema);
    return settings;
}

} // namespace app
