#include "support/gtk/DevhubProcess.hpp"

#include "base/GUnique.hpp"
#include "support/gtk/GtkTestEnvironment.hpp"

#include <gio/gio.h>

namespace testsupport {

namespace {
    constexpr int kStartTimeoutMs = 30000;
    constexpr int kStopTimeoutMs = 10000;
}

// Shared with the pending GIO callbacks, so they stay valid after the owner is gone.
struct DevhubProcess::State {
    GDataInputStream* output = nullptr;
    GCancellable* cancellable = nullptr;
    std::vector<std::string> lines;
    bool outputClosed = false;

    ~State()
    {
        if (cancellable)
            g_object_unref(cancellable);
        if (output)
            g_object_unref(output);
    }

    static void readNextLine(const std::shared_ptr<State>& state)
    {
        g_data_input_stream_read_line_async(
            state->output, G_PRIORITY_DEFAULT, state->cancellable, &State::onLine, new std::shared_ptr<State>(state));
    }

    static void onLine(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<std::shared_ptr<State>> owner(static_cast<std::shared_ptr<State>*>(data));
        auto state = *owner;
        GError* error = nullptr;
        base::GUnique<char> line(
            g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, nullptr, &error));
        if (error) {
            g_error_free(error);
            state->outputClosed = true;
            return;
        }
        if (!line) {
            state->outputClosed = true;
            return;
        }
        state->lines.emplace_back(line.get());
        readNextLine(state);
    }

    std::optional<std::string> lineValue(const std::string& prefix) const
    {
        for (const auto& line : lines) {
            if (line.rfind(prefix, 0) == 0)
                return line.substr(prefix.size());
        }
        return std::nullopt;
    }
};

DevhubProcess::DevhubProcess() = default;

DevhubProcess::~DevhubProcess() { stop(); }

base::Expected<DevhubUrls, std::string> DevhubProcess::start(DevhubOptions options)
{
    if (m_child.running())
        return base::unexpected(std::string("the development hub is already running"));
    m_anonKey = options.anonKey;
    std::vector<std::string> arguments {
        options.executable.empty() ? std::string(HUB_BIN_DIR) + "/veltan-devhub" : options.executable,
    };
    const std::pair<const char*, std::string> values[] = {
        { "--backend-port", std::to_string(options.backendPort) },
        { "--pages-port", std::to_string(options.pagesPort) },
        { "--anon-key", options.anonKey },
        { "--token-lifetime", std::to_string(options.tokenLifetime) },
        { "--resend-interval", std::to_string(options.resendInterval) },
        { "--reuse-interval", std::to_string(options.reuseInterval) },
        { "--clock-offset", std::to_string(options.clockOffset) },
        { "--page-reads", std::to_string(options.pageReads) },
    };
    for (const auto& [name, value] : values) {
        arguments.emplace_back(name);
        arguments.push_back(value);
    }
    if (!options.pagesDir.empty()) {
        arguments.push_back("--pages-dir");
        arguments.push_back(options.pagesDir);
    }
    if (options.quiet)
        arguments.push_back("--quiet");
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
    auto started = m_child.start(launcher, arguments);
    g_object_unref(launcher);
    if (!started)
        return base::unexpected(started.error());

    m_state = std::make_shared<State>();
    m_state->cancellable = g_cancellable_new();
    m_state->output = g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_child.process()));
    State::readNextLine(m_state);

    auto state = m_state;
    pumpUntil([&] { return !m_child.running() || state->outputClosed || state->lineValue("ready").has_value(); },
        kStartTimeoutMs);
    auto backend = state->lineValue("backend ");
    auto hub = state->lineValue("hub ");
    if (!state->lineValue("ready") || !backend || !hub) {
        std::string seen;
        for (const auto& line : state->lines)
            seen += "\n  " + line;
        stop();
        return base::unexpected("the development hub did not get ready; it printed:" + seen);
    }
    m_urls = { *backend, *hub };
    return m_urls;
}

std::string DevhubProcess::controlUrl(const std::string& controlPath) const
{
    return m_urls.backend + (controlPath.rfind('/', 0) == 0 ? controlPath : "/__control/" + controlPath);
}

std::optional<std::string> DevhubProcess::mailboxCode(const std::string& email)
{
    base::GUnique<char> encoded(g_uri_escape_string(email.c_str(), nullptr, FALSE));
    auto reply = get(std::string("/__control/mailbox?email=") + encoded.get());
    auto json = reply.json();
    if (reply.status != 200 || !json.is_object() || !json.contains("code") || !json["code"].is_string())
        return std::nullopt;
    return json["code"].get<std::string>();
}

HttpReply DevhubProcess::post(const std::string& controlPath, const nlohmann::json& body)
{
    return fetch({ "POST", controlUrl(controlPath), {}, body.dump(), "application/json" });
}

HttpReply DevhubProcess::get(const std::string& controlPath) { return fetch({ "GET", controlUrl(controlPath) }); }

std::vector<std::string> DevhubProcess::output() const { return m_state ? m_state->lines : std::vector<std::string>(); }

bool DevhubProcess::waitForOutput(const std::string& text, int timeoutMs)
{
    if (!m_state)
        return false;
    auto state = m_state;
    std::size_t checked = 0;
    bool found = false;
    pumpUntil(
        [&] {
            for (; checked < state->lines.size() && !found; ++checked)
                found = state->lines[checked].find(text) != std::string::npos;
            return found || state->outputClosed;
        },
        timeoutMs);
    return found;
}

std::optional<int> DevhubProcess::stop()
{
    auto status = m_child.stop(kStopTimeoutMs);
    if (m_state) {
        // Let the cancelled read finish, so no callback outlives the test.
        auto state = m_state;
        g_cancellable_cancel(state->cancellable);
        pumpUntil([state] { return state->outputClosed; }, kStopTimeoutMs);
        m_state.reset();
    }
    return status;
}

} // namespace testsupport
