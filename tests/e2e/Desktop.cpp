/*
 * Drives an X display through the xdotool, xwd and xprop command-line tools, each run as its own
 * subprocess by `run`. `windowsOf` finds a process's visible windows and `describe` fills in each
 * one's title, type and geometry. The input functions focus, resize, move, type, press keys and
 * click, and `dump` and `capture` take a window's picture. Nothing is kept between calls, so every
 * result reflects the server at that moment. A ScreenWindow's position is read once, so it must be
 * fetched again after the window moves. `missingTool` lets a test find out before relying on the
 * tools.
 */
#include "e2e/Desktop.hpp"

#include "base/GUnique.hpp"
#include "e2e/Polling.hpp"

#include <algorithm>
#include <gio/gio.h>
#include <sstream>
#include <string_view>
#include <utility>

namespace e2e::desktop {
namespace {

    // Distance in pixels from the window's left and bottom edges where `click` leaves the pointer.
    constexpr int kRestInset = 4;

    struct ToolResult {
        bool ok = false;
        std::string output;
    };

    // Runs one of the X tools with the given arguments (no shell) and collects what it prints.
    ToolResult run(const std::vector<std::string>& arguments)
    {
        std::vector<const char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(argument.c_str());
        argv.push_back(nullptr);

        ToolResult result;
        base::GErrorOut error;
        GSubprocess* process = g_subprocess_newv(argv.data(),
            GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE), error.out());
        if (!process)
            return result;
        GBytes* out = nullptr;
        if (g_subprocess_communicate(process, nullptr, nullptr, &out, nullptr, nullptr)) {
            // `ok` holds only for a normal exit with status 0. Output is still kept when the tool
            // fails, and a spawn failure leaves `ok` false with empty output.
            result.ok = g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0;
            if (out) {
                gsize size = 0;
                const auto* data = static_cast<const char*>(g_bytes_get_data(out, &size));
                // Empty bytes may give a null data pointer, hence the guard.
                result.output.assign(data ? data : "", size);
            }
        }
        if (out)
            g_bytes_unref(out);
        g_object_unref(process);
        return result;
    }

    std::string withoutNewline(std::string text)
    {
        // Strips trailing newlines and carriage returns so that printed ids and titles compare
        // exactly; "123\n" becomes "123".
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }

    std::optional<ScreenWindow> describe(unsigned long id)
    {
        auto geometry = run({ "xdotool", "getwindowgeometry", "--shell", std::to_string(id) });
        auto name = run({ "xdotool", "getwindowname", std::to_string(id) });
        auto type = run({ "xprop", "-id", std::to_string(id), "_NET_WM_WINDOW_TYPE" });
        // Only geometry and title are required. When xprop fails, the window keeps an empty type.
        if (!geometry.ok || !name.ok)
            return std::nullopt; // it went away between the search and now
        ScreenWindow window;
        window.id = id;
        window.title = withoutNewline(name.output);
        // "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_MENU[, …]"
        constexpr std::string_view kTypePrefix = "= _NET_WM_WINDOW_TYPE_";
        if (auto at = type.output.find(kTypePrefix); type.ok && at != std::string::npos) {
            // For "… = _NET_WM_WINDOW_TYPE_MENU, …" the type is "MENU": only the first listed type
            // is kept.
            const auto start = at + kTypePrefix.size();
            const auto end = type.output.find_first_of(",\n", start);
            window.type = type.output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
        std::istringstream lines(geometry.output);
        for (std::string line; std::getline(lines, line);) {
            const auto equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            const std::string key = line.substr(0, equals);
            // getwindowgeometry --shell prints KEY=value lines. Keys other than these four are
            // ignored, and atoi yields 0 for a value that is not a number.
            const int value = std::atoi(line.c_str() + equals + 1);
            if (key == "X")
                window.x = value;
            else if (key == "Y")
                window.y = value;
            else if (key == "WIDTH")
                window.width = value;
            else if (key == "HEIGHT")
                window.height = value;
        }
        return window;
    }

} // namespace

std::optional<std::string> missingTool()
{
    // Returns the first tool missing from PATH, in this order, or none when all three are found.
    for (const char* tool : { "xdotool", "xwd", "xprop" }) {
        base::GUnique<gchar> path(g_find_program_in_path(tool));
        if (!path)
            return std::string(tool);
    }
    return std::nullopt;
}

std::vector<ScreenWindow> windowsOf(int pid)
{
    std::vector<ScreenWindow> windows;
    // A failed search prints nothing, which gives an empty list. An id whose window has vanished
    // is dropped by `describe`.
    auto found = run({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid) });
    std::istringstream ids(found.output);
    for (unsigned long id = 0; ids >> id;) {
        if (auto window = describe(id))
            windows.push_back(*window);
    }
    return windows;
}

std::vector<std::string> windowClass(const ScreenWindow& window)
{
    // WM_CLASS(STRING) = "instance", "class"
    auto hint = run({ "xprop", "-id", std::to_string(window.id), "WM_CLASS" });
    std::vector<std::string> names;
    if (!hint.ok)
        return names;
    // Takes each quoted string in turn, so `"a", "b"` gives {a, b}; an unmatched last quote ends
    // the scan.
    for (auto open = hint.output.find('"'); open != std::string::npos; open = hint.output.find('"', open)) {
        const auto close = hint.output.find('"', open + 1);
        if (close == std::string::npos)
            break;
        names.push_back(hint.output.substr(open + 1, close - open - 1));
        open = close + 1;
    }
    return names;
}

bool focus(const ScreenWindow& window)
{
    const std::string id = std::to_string(window.id);
    if (!run({ "xdotool", "windowfocus", id }).ok)
        return false;
    // The request is asynchronous; wait (bounded) until the server reports the new focus.
    return pollUntil([&] { return withoutNewline(run({ "xdotool", "getwindowfocus" }).output) == id; }, 2000, 20);
}

bool resize(const ScreenWindow& window, int width, int height)
{
    return run({ "xdotool", "windowsize", std::to_string(window.id), std::to_string(width), std::to_string(height) })
        .ok;
}

bool move(const ScreenWindow& window, int x, int y)
{
    return run({ "xdotool", "windowmove", std::to_string(window.id), std::to_string(x), std::to_string(y) }).ok;
}

// Text is passed as one argument with no shell, with 40 ms between characters.
bool type(const std::string& text) { return run({ "xdotool", "type", "--delay", "40", text }).ok; }

bool press(const std::vector<std::string>& keys)
{
    // The keys use xdotool's key names and are all sent in one run, 60 ms apart.
    std::vector<std::string> arguments { "xdotool", "key", "--delay", "60" };
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    return run(arguments).ok;
}

bool click(const ScreenWindow& window, int x, int y)
{
    // The pointer then rests in the window's bottom-left corner, as a hand leaves the mouse
    // where nothing reacts to it: the clicked control is no longer hovered and shows no
    // tooltip over what the click opened.
    return run(
        { "xdotool", "mousemove", std::to_string(window.x + x), std::to_string(window.y + y), "click", "1", "mousemove",
            std::to_string(window.x + kRestInset), std::to_string(window.y + window.height - kRestInset) })
        .ok;
}

std::optional<std::string> dump(const ScreenWindow& window)
{
    // Returns xwd's raw output; decoding is left to `capture`.
    auto result = run({ "xwd", "-silent", "-id", std::to_string(window.id) });
    if (!result.ok)
        return std::nullopt;
    return std::move(result.output);
}

std::optional<ScreenImage> capture(const ScreenWindow& window)
{
    auto bytes = dump(window);
    // None when xwd fails; otherwise the result is whatever ScreenImage::fromXwd returns.
    return bytes ? ScreenImage::fromXwd(*bytes) : std::nullopt;
}

} // namespace e2e::desktop
