#include "e2e/ClientProcess.hpp"

#include "base/GUnique.hpp"
#include "support/gtk/GtkTestEnvironment.hpp"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gio/gio.h>
#include <sstream>
#include <sys/prctl.h>

namespace e2e {
namespace {
    constexpr int kStopTimeoutMs = 15000;
}

// Shared with the pending wait callback, so it stays valid after the owner is gone.
struct ClientProcess::State {
    GSubprocess* process = nullptr;
    bool exited = false;
    int status = 0;

    ~State()
    {
        if (process)
            g_object_unref(process);
    }

    static void onExit(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<std::shared_ptr<State>> owner(static_cast<std::shared_ptr<State>*>(data));
        auto& state = **owner;
        auto* process = G_SUBPROCESS(source);
        g_subprocess_wait_finish(process, result, nullptr);
        if (g_subprocess_get_if_exited(process))
            state.status = g_subprocess_get_exit_status(process);
        else if (g_subprocess_get_if_signaled(process))
            state.status = -g_subprocess_get_term_sig(process);
        state.exited = true;
    }
};

ClientProcess::ClientProcess() = default;

ClientProcess::~ClientProcess() { stop(); }

base::Expected<int, std::string> ClientProcess::start(const ClientInstallation& installation)
{
    if (running())
        return base::unexpected(std::string("the client is already running"));

    static int started = 0;
    m_errorFile = (installation.root() / ("client-" + std::to_string(++started) + ".err")).string();
    const std::string executable = installation.executable().string();
    const char* argv[] = { executable.c_str(), nullptr };

    std::vector<std::string> environment = installation.environment();
    std::vector<const char*> envp;
    for (const auto& entry : environment)
        envp.push_back(entry.c_str());
    envp.push_back(nullptr);

    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE);
    g_subprocess_launcher_set_environ(launcher, const_cast<gchar**>(envp.data()));
    g_subprocess_launcher_set_cwd(launcher, installation.root().c_str());
    g_subprocess_launcher_set_stderr_file_path(launcher, m_errorFile.c_str());
    // If the test process dies, the client goes with it.
    g_subprocess_launcher_set_child_setup(
        launcher, +[](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
    base::GErrorOut error;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv, error.out());
    g_object_unref(launcher);
    if (!process)
        return base::unexpected("cannot start " + executable + ": " + error.get()->message);

    m_state = std::make_shared<State>();
    m_state->process = process;
    m_pid = std::atoi(g_subprocess_get_identifier(process));
    g_subprocess_wait_async(process, nullptr, &State::onExit, new std::shared_ptr<State>(m_state));
    return m_pid;
}

bool ClientProcess::running() const { return m_state && !m_state->exited; }

std::optional<int> ClientProcess::exitStatus() const
{
    if (!m_state || !m_state->exited)
        return std::nullopt;
    return m_state->status;
}

std::optional<int> ClientProcess::stop()
{
    if (!m_state)
        return std::nullopt;
    auto state = m_state;
    if (!state->exited) {
        g_subprocess_send_signal(state->process, SIGTERM);
        if (!testsupport::pumpUntil([state] { return state->exited; }, kStopTimeoutMs)) {
            g_subprocess_force_exit(state->process);
            testsupport::pumpUntil([state] { return state->exited; }, kStopTimeoutMs);
        }
    }
    m_state.reset();
    m_pid = 0;
    if (!state->exited)
        return std::nullopt;
    return state->status;
}

std::string ClientProcess::errorOutput() const
{
    std::ifstream in(m_errorFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace e2e
