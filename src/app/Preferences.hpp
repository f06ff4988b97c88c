// The user's preferences (GSettings schema cz.veltan.Hub: "appearance", "last-email").
#pragma once

#include "base/GRef.hpp"

#include <filesystem>
#include <gio/gio.h>

namespace app {

// Opens the application's settings with the schema compiled into the installation's data
// folder (no environment variable involved). Without `backend` the values live in a key file
// under the user's configuration folder, which works with or without a desktop session;
// tests pass a memory backend.
base::GRef<GSettings> openPreferences(const std::filesystem::path& schemaDir, GSettingsBackend* backend = nullptr);

} // namespace app
