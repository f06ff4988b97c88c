/*
 * Builds a throwaway client installation for one test. `create` makes a unique folder under the
 * parent, places the executable and settings schema from the source `clientSource` picks, writes
 * an Info.plist from the configuration, and makes the private home and temporary folders. The path
 * accessors all derive from `m_root`, and `environment` lays those private folders over the test's
 * own environment. The destructor removes the whole folder. When a step of `create` fails after
 * the folder exists, the returned error drops the `unique_ptr`, and that removes the partly built
 * folder too.
 */
#include "e2e/ClientInstallation.hpp"

#include "base/GUnique.hpp"

#include <fstream>
#include <glib.h>
#include <optional>
#include <system_error>

namespace e2e {
namespace {

    namespace fs = std::filesystem;

    constexpr const char* kDataSubdir = HUB_DATA_SUBDIR; // share/cz.veltan.Hub
    constexpr const char* kExecutableName = "veltan-hub";

    // Escapes only the three characters that break XML element text; quotes pass unchanged because
    // values are only ever written between tags. For example "a<b&c" becomes "a&lt;b&amp;c".
    std::string xmlText(const std::string& text)
    {
        std::string out;
        for (char c : text) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
            }
        }
        return out;
    }

    std::string propertyList(const ClientConfiguration& configuration)
    {
        // Each key is paired with a pointer to its configuration field, and this order is the
        // order of the dict. Keys are written literally and only the values are escaped.
        const std::pair<const char*, const std::string*> entries[] = {
            { "VELTANHubURL", &configuration.hubURL },
            { "SupabaseURL", &configuration.supabaseURL },
            { "SupabaseAnonKey", &configuration.anonKey },
            { "CFBundleShortVersionString", &configuration.version },
        };
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\">\n<dict>\n";
        for (const auto& [key, value] : entries)
            text += std::string("\t<key>") + key + "</key>\n\t<string>" + xmlText(*value) + "</string>\n";
        return text + "</dict>\n</plist>\n";
    }

    // Where the client under test comes from: the build tree, or the prefix of an installed or
    // unpacked copy (HUB_E2E_CLIENT_PREFIX, for example <unpacked .deb>/usr, which
    // scripts/package-check.sh sets). Only this harness reads the variable; the client never does.
    struct ClientSource {
        fs::path executable;
        fs::path schemas;
    };

    std::optional<fs::path> installedPrefix()
    {
        // An empty value counts as unset, so the build tree is used then as well.
        const char* prefix = g_getenv("HUB_E2E_CLIENT_PREFIX");
        return prefix && *prefix ? std::optional<fs::path>(prefix) : std::nullopt;
    }

    ClientSource clientSource()
    {
        // The installed layout: <prefix>/bin/<executable> and <prefix>/<data subdir>/schemas.
        if (auto prefix = installedPrefix())
            return { *prefix / "bin" / kExecutableName, *prefix / kDataSubdir / "schemas" };
        return { fs::path(HUB_BIN_DIR) / kExecutableName, fs::path(HUB_BUILD_DATA_DIR) / "schemas" };
    }

    bool writeFile(const fs::path& path, const std::string& content)
    {
        std::error_code error;
        // A failure to create the folder is not checked here; it shows as the stream failing to
        // open, which makes the flushed stream convert to false.
        fs::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        return static_cast<bool>(out.flush());
    }

} // namespace

fs::path desktopFileOfClient()
{
    // Under a prefix the desktop file is share/applications/<app id>.desktop; otherwise it is the
    // path compiled into the harness.
    if (auto prefix = installedPrefix())
        return *prefix / "share/applications" / (std::string(HUB_APP_ID) + ".desktop");
    return HUB_DESKTOP_FILE;
}

ClientInstallation::ClientInstallation(fs::path root)
    : m_root(std::move(root))
{
}

ClientInstallation::~ClientInstallation()
{
    std::error_code error;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind.
    fs::remove_all(m_root, error);
}

base::Expected<std::unique_ptr<ClientInstallation>, std::string> ClientInstallation::create(
    const ClientConfiguration& configuration, const fs::path& parent)
{
    std::error_code error;
    fs::create_directories(parent, error);
    std::string pattern = (parent / "client-XXXXXX").string();
    // g_mkdtemp replaces the XXXXXX in place, so on success `pattern` holds the new folder's path.
    // It also fails when the parent could not be created above.
    if (!g_mkdtemp(pattern.data()))
        return base::unexpected("cannot create a folder under " + parent.string());
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<ClientInstallation> installation(new ClientInstallation(pattern));
    const fs::path& root = installation->m_root;

    // The client finds its data relative to its own executable, so it must be a real file
    // here: a hard link when the file system allows it, a copy otherwise.
    const ClientSource source = clientSource();
    fs::create_directories(root / "bin", error);
    // A hard link fails across file systems, among other cases. The error is cleared before the
    // copy so that only the copy's own failure is judged.
    fs::create_hard_link(source.executable, installation->executable(), error);
    if (error) {
        error.clear();
        fs::copy_file(source.executable, installation->executable(), error);
        if (error)
            return base::unexpected("cannot place " + source.executable.string() + ": " + error.message());
    }

    const fs::path data = root / kDataSubdir;
    fs::create_directories(data, error);
    // Errors from the create_directories above are overwritten here; a missing data folder shows
    // up as this copy's failure.
    fs::copy(source.schemas, data / "schemas", fs::copy_options::recursive, error);
    if (error)
        return base::unexpected("cannot copy the settings schema: " + error.message());
    if (!writeFile(data / "Info.plist", propertyList(configuration)))
        return base::unexpected("cannot write the Info.plist");

    // Errors are ignored; a folder that is missing would surface only when the client uses it.
    for (const char* folder : { "home", "home/.config", "home/.local/share", "home/.cache", "tmp" })
        fs::create_directories(root / folder, error);
    // No blinking text cursor, so that two pictures of an unchanged window are equal.
    if (!writeFile(root / "home/.config/gtk-4.0/settings.ini", "[Settings]\ngtk-cursor-blink=false\n"))
        return base::unexpected("cannot write the GTK settings");
    return installation;
}

fs::path ClientInstallation::executable() const { return m_root / "bin" / kExecutableName; }

// Lies under the XDG_CONFIG_HOME that `environment` sets.
fs::path ClientInstallation::settingsFile() const { return m_root / "home/.config/cz.veltan.Hub/settings.ini"; }

fs::path ClientInstallation::downloadsFolder() const { return m_root / "home/Downloads"; }

fs::path ClientInstallation::temporaryFolder() const { return m_root / "tmp"; }

std::vector<std::string> ClientInstallation::environment() const
{
    const std::pair<const char*, fs::path> own[] = {
        { "HOME", m_root / "home" },
        { "XDG_CONFIG_HOME", m_root / "home/.config" },
        { "XDG_DATA_HOME", m_root / "home/.local/share" },
        { "XDG_CACHE_HOME", m_root / "home/.cache" },
        { "TMPDIR", temporaryFolder() },
    };
    // This starts from a copy of the test's environment. g_environ_setenv with TRUE overwrites an
    // existing entry and may reallocate the array, which is why each call's result is assigned
    // back.
    gchar** environment = g_get_environ();
    for (const auto& [name, value] : own)
        environment = g_environ_setenv(environment, name, value.c_str(), TRUE);
    // Set with overwrite after the private folders, so any value the test inherited does not reach
    // the client.
    environment = g_environ_setenv(environment, "ADW_DISABLE_PORTAL", "1", TRUE);
    std::vector<std::string> out;
    for (gchar** entry = environment; *entry; ++entry)
        out.emplace_back(*entry);
    // The strings are copied into `out` before the GLib array is freed.
    g_strfreev(environment);
    return out;
}

} // namespace e2e
