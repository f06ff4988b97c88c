// A program a test starts as its child: it goes when the test process dies, its exit is
// watched from the main loop, and it is ended on request by its process id (SIGTERM, then
// SIGKILL if it does not end in time).
#pragma once

#include "base/Expected.hpp"

#include <gio/gio.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
public:
    ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Ends the process if it still runs.
    ~ChildProcess();

    // Starts `argv` with the launcher's settings (pipes, environment, folder). Returns the
    // process id.
    base::Expected<int, std::string> start(GSubprocessLauncher* launcher, const std::vector<std::string>& argv);
    // The running process (for its pipes), or null.
    GSubprocess* process() const;
    int pid() const { return m_pid; }
    bool running() const;
    // The exit status once the process has ended (a negative signal number when a signal
    // ended it), none while it runs or when none was started.
    std::optional<int> exitStatus() const;

    // Sends SIGTERM and waits up to `timeoutMs` for the process to end, then SIGKILL. Returns
    // its exit status, or none when nothing was running.
    std::optional<int> stop(int timeoutMs);

private:
    struct State;
    std::shared_ptr<State> m_state;
    int m_pid = 0;
};

} // namespace testsupport
