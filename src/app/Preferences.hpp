// The user's preferences (GSettings schema cz.veltan.Hub), over a key file with the
// administrator's defaults and locks.
#pragma once

#include "base/GRef.hpp"

#include <filesystem>
#include <gio/gio.h>

namespace app {

// Closing the last window leaves the client running, its window hidden.
inline constexpr const char* kRunInBackgroundKey = "run-in-background";
// Where an administrator presets the preferences of every user of the machine: a key file
// `defaults` (values the user has not chosen otherwise) and a list of `locks` (key paths the
// user cannot change, held at their default).
inline constexpr const char* kManagedSettingsDir = "/etc/cz.veltan.Hub";
// Told to the user beside a choice an administrator has locked.
inline constexpr const char* kManagedByAdministrator = "Nastavení spravuje správce.";

// The user's key file (`file`) with the defaults and locks of `managedDir` over it.
base::GRef<GSettingsBackend> makePreferencesBackend(
    const std::filesystem::path& file, const std::filesystem::path& managedDir = kManagedSettingsDir);

// Opens the application's settings with the schema compiled into the installation's data
// folder (no environment variable involved). Without `backend` the values live in a key file
// under the user's configuration folder, which works with or without a desktop session, with
// the machine's managed defaults and locks; tests pass a backend of their own.
base::GRef<GSettings> openPreferences(const std::filesystem::path& schemaDir, GSettingsBackend* backend = nullptr);

} // namespace app
