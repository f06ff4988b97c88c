/*
 * Starts and stops the client through a ChildProcess member, which owns the process. `start`
 * builds the child's environment from the installation, optionally forcing AT-SPI on, and sends
 * its merged output to a file. `stop` and the destructor end the process through the same member.
 * `errorOutput` reads that file back.
 */
#include "e2e/ClientProcess.hpp"

#include <fstream>
#include <gio/gio.h>
#include <sstream>

namespace e2e {
namespace {
    constexpr int kStopTimeoutMs = 15000;
}

ClientProcess::ClientProcess() = default;

ClientProcess::~ClientProcess() { stop(); }

base::Expected<int, std::string> ClientProcess::start(
    const ClientInstallation& installation, const std::vector<std::string>& arguments)
{
    if (running())
        return base::unexpected(std::string("the client is already running"));

    // A counter shared by all ClientProcess objects, so successive starts write client-1.err,
    // client-2.err and so on, and a restart never overwrites earlier output.
    static int started = 0;
    m_errorFile = (installation.root() / ("client-" + std::to_string(++started) + ".err")).string();

    std::vector<std::string> environment = installation.environment();
    if (m_accessible) {
        // Every inherited GTK_A11Y entry is removed first, so exactly one, with the atspi value,
        // remains.
        std::erase_if(environment, [](const std::string& entry) { return entry.rfind("GTK_A11Y=", 0) == 0; });
        environment.push_back("GTK_A11Y=atspi");
    }
    // `envp` points into `environment`'s strings, which stay alive until this function returns.
    std::vector<const char*> envp;
    for (const auto& entry : environment)
        envp.push_back(entry.c_str());
    envp.push_back(nullptr);

    // Both streams go to one file: GLib writes debug messages (G_MESSAGES_DEBUG) to standard
    // output, and a failure's message shows them with the warnings.
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_MERGE);
    g_subprocess_launcher_set_environ(launcher, const_cast<gchar**>(envp.data()));
    g_subprocess_launcher_set_cwd(launcher, installation.root().c_str());
    g_subprocess_launcher_set_stdout_file_path(launcher, m_errorFile.c_str());
    std::vector<std::string> argv { installation.executable().string() };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto pid = m_child.start(launcher, argv);
    // The launcher is released once the child has been started from it.
    g_object_unref(launcher);
    return pid;
}

// Waits at most kStopTimeoutMs, 15 seconds, before forcing the end.
std::optional<int> ClientProcess::stop() { return m_child.stop(kStopTimeoutMs); }

std::string ClientProcess::errorOutput() const
{
    // Reads the whole file on each call. If the file cannot be opened, nothing is extracted and
    // the result is an empty string.
    std::ifstream in(m_errorFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace e2e
