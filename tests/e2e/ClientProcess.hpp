// The real client executable of a ClientInstallation running as a child process of the test:
// started as a user's launcher would start it, ended by its process id.
#pragma once

#include "base/Expected.hpp"
#include "e2e/ClientInstallation.hpp"
#include "support/gtk/ChildProcess.hpp"

#include <optional>
#include <string>
#include <vector>

namespace e2e {

class ClientProcess {
public:
    ClientProcess();
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;
    // Ends the process if it still runs.
    ~ClientProcess();

    // Starts the installation's executable in its environment; its standard error goes to a
    // file in the installation (sanitizer reports end up there). `arguments` follow the
    // executable on its command line.
    base::Expected<int, std::string> start(
        const ClientInstallation& installation, const std::vector<std::string>& arguments = {});
    int pid() const { return m_child.pid(); }
    bool running() const { return m_child.running(); }
    // The exit status once the process has ended by itself (a negative signal number when a
    // signal ended it), none while it runs.
    std::optional<int> exitStatus() const { return m_child.exitStatus(); }
    // Lets the clients started from now on talk to assistive technologies over AT-SPI, which
    // the test run otherwise turns off (GTK_A11Y=none) as no test but the few that read the
    // accessible tree needs it.
    void enableAccessibility() { m_accessible = true; }

    // Sends SIGTERM and waits (bounded) for the process to end, then SIGKILL if it has not.
    // Returns its exit status, or none when nothing was running.
    std::optional<int> stop();
    // What the process wrote to its standard error so far.
    std::string errorOutput() const;

private:
    testsupport::ChildProcess m_child;
    std::string m_errorFile;
    bool m_accessible = false;
};

} // namespace e2e
