// A private installation of the real client for one test, laid out as an installed copy is:
// <root>/bin/veltan-hub, <root>/share/cz.veltan.Hub/Info.plist and the compiled settings
// schema beside it. The client reads its configuration only from there, so the Info.plist
// written here points it at the development hub the test started. The executable and the
// schema come from the build tree, or from the installed copy under HUB_E2E_CLIENT_PREFIX. A private home (HOME and
// the XDG folders) and temporary folder (TMPDIR) keep its settings, web data, caches and
// temporary files apart from every other test.
#pragma once

#include "base/Expected.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

struct ClientConfiguration {
    std::string hubURL; // VELTANHubURL
    std::string supabaseURL; // SupabaseURL
    std::string anonKey; // SupabaseAnonKey
    std::string version = "1.0.0"; // CFBundleShortVersionString
};

// The desktop file that comes with the client under test: the source tree's, or the installed
// copy's under HUB_E2E_CLIENT_PREFIX.
std::filesystem::path desktopFileOfClient();

class ClientInstallation {
public:
    // Creates the installation in a new folder under `parent` (in the build tree, so that the
    // executable can be hard-linked instead of copied).
    static base::Expected<std::unique_ptr<ClientInstallation>, std::string> create(
        const ClientConfiguration& configuration, const std::filesystem::path& parent);
    ClientInstallation(const ClientInstallation&) = delete;
    ClientInstallation& operator=(const ClientInstallation&) = delete;
    // Removes the folder with everything the client wrote into it.
    ~ClientInstallation();

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path executable() const;
    // The client's key-file settings (the appearance and the last e-mail live here).
    std::filesystem::path settingsFile() const;
    // Where the client saves downloads (the home's Downloads: the private home names no
    // download folder of its own).
    std::filesystem::path downloadsFolder() const;
    // The client's TMPDIR.
    std::filesystem::path temporaryFolder() const;
    // The environment the client runs in: the test's own (display, D-Bus session with the
    // keyring) with the private home and temporary folder and no desktop portal.
    std::vector<std::string> environment() const;

private:
    explicit ClientInstallation(std::filesystem::path root);

    std::filesystem::path m_root;
};

} // namespace e2e
