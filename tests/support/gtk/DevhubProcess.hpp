// Runs the development hub (veltan-devhub) as a child process for a test: starts it on free
// ports, learns its addresses from its output, talks to its control endpoints, and ends it.
#pragma once

#include "base/Expected.hpp"
#include "support/gtk/ChildProcess.hpp"
#include "support/gtk/LoopbackHttp.hpp"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct DevhubOptions {
    int backendPort = 0; // 0 picks a free port
    int pagesPort = 0;
    int tokenLifetime = 3600;
    int resendInterval = 60;
    int reuseInterval = 10; // 0: any reuse of a replaced refresh token revokes the session
    int clockOffset = 0; // seconds the backend's clock is ahead of the machine's (negative: behind)
    int pageReads = 0; // seconds between the pages' own reads of a table (0: none)
    std::string anonKey = "devhub-anon-key";
    std::string pagesDir; // empty: the build tree's pages
    bool quiet = true; // no request log on stderr
    std::string executable; // empty: <build>/bin/veltan-devhub
};

struct DevhubUrls {
    std::string backend; // http://127.0.0.1:<port>
    std::string hub; // http://localhost:<port>
};

class DevhubProcess {
public:
    DevhubProcess();
    DevhubProcess(const DevhubProcess&) = delete;
    DevhubProcess& operator=(const DevhubProcess&) = delete;
    // Ends the process if it still runs.
    ~DevhubProcess();

    // Starts the hub and waits (bounded) until it prints "ready".
    base::Expected<DevhubUrls, std::string> start(DevhubOptions options = {});
    const DevhubUrls& urls() const { return m_urls; }
    const std::string& anonKey() const { return m_anonKey; }

    // The last code mailed to `email`, read from the control endpoint.
    std::optional<std::string> mailboxCode(const std::string& email);
    // Calls a control endpoint on the backend host: "/__control/fault" or just "fault".
    HttpReply post(const std::string& controlPath, const nlohmann::json& body);
    HttpReply get(const std::string& controlPath);

    // Lines the hub printed on its standard output so far ("backend …", "mail to …: …").
    std::vector<std::string> output() const;
    // Waits (bounded) for an output line containing `text`.
    bool waitForOutput(const std::string& text, int timeoutMs = 10000);

    // Sends SIGTERM to the process it started and waits for it to exit (SIGKILL if it does
    // not within the bound). Returns its exit status (a negative signal number if killed),
    // or nothing when no process was running.
    std::optional<int> stop();

private:
    struct State;
    std::string controlUrl(const std::string& controlPath) const;

    ChildProcess m_child;
    std::shared_ptr<State> m_state;
    DevhubUrls m_urls;
    std::string m_anonKey;
};

} // namespace testsupport
