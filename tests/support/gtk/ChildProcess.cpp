#include "support/gtk/ChildProcess.hpp"

#include "base/GUnique.hpp"
#include "support/gtk/GtkTestEnvironment.hpp"

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>

namespace testsupport {

// Shared with the pending wait callback, so it stays valid after the owner is gone.
struct ChildProcess::State {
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

ChildProcess::ChildProcess() = default;

ChildProcess::~ChildProcess() { stop(10000); }

base::Expected<int, std::string> ChildProcess::start(
    GSubprocessLauncher* launcher, const std::vector<std::string>& argv)
{
    if (running())
        return base::unexpected("already running: " + argv.at(0));
    std::vector<const char*> arguments;
    for (const auto& argument : argv)
        arguments.push_back(argument.c_str());
    arguments.push_back(nullptr);
    // If the test process dies, the child goes with it instead of holding ports or windows.
    g_subprocess_launcher_set_child_setup(
        launcher, +[](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
    base::GErrorOut error;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, arguments.data(), error.out());
    if (!process)
        return base::unexpected("cannot start " + argv.at(0) + ": " + error.get()->message);

    m_state = std::make_shared<State>();
    m_state->process = process;
    m_pid = std::atoi(g_subprocess_get_identifier(process));
    g_subprocess_wait_async(process, nullptr, &State::onExit, new std::shared_ptr<State>(m_state));
    return m_pid;
}

GSubprocess* ChildProcess::process() const { return m_state ? m_state->process : nullptr; }

bool ChildProcess::running() const { return m_state && !m_state->exited; }

std::optional<int> ChildProcess::exitStatus() const
{
    if (!m_state || !m_state->exited)
        return std::nullopt;
    return m_state->status;
}

std::optional<int> ChildProcess::stop(int timeoutMs)
{
    if (!m_state)
        return std::nullopt;
    auto state = m_state;
    if (!state->exited) {
        g_subprocess_send_signal(state->process, SIGTERM);
        if (!pumpUntil([state] { return state->exited; }, timeoutMs)) {
            g_subprocess_force_exit(state->process);
            pumpUntil([state] { return state->exited; }, timeoutMs);
        }
    }
    m_state.reset();
    m_pid = 0;
    if (!state->exited)
        return std::nullopt;
    return state->status;
}

} // namespace testsupport
