// Helpers for tests that drive real web views: waiting for loads, running page scripts and
// finding the dialogs the client shows.
#pragma once

#include "base/GRef.hpp"
#include "base/SignalConnection.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <webkit/webkit.h>

typedef struct _AdwMessageDialog AdwMessageDialog;

namespace testsupport {

// Counts the finished loads of one view.
class LoadCounter {
public:
    explicit LoadCounter(WebKitWebView* view);
    int finished() const { return m_finished; }
    int failed() const { return m_failed; }
    // Waits until `count` loads have finished (or failed).
    bool waitFor(int count, int timeoutMs = 10000) const;

private:
    int m_finished = 0;
    int m_failed = 0;
    base::SignalConnection m_changed;
    base::SignalConnection m_failedConnection;
};

// Runs `script` in the view's main frame and returns its value as JSON text; none when the
// script threw or the time ran out. Undefined results come back as "undefined".
std::optional<std::string> evaluate(WebKitWebView* view, const std::string& script, int timeoutMs = 10000);

// Waits until `script` evaluates to true in the page.
bool waitForScript(WebKitWebView* view, const std::string& script, int timeoutMs = 10000);

// A top-level message dialog whose heading starts with `headingPrefix`, or null.
AdwMessageDialog* findMessageDialog(const std::string& headingPrefix = "");
// Waits for such a dialog to appear.
AdwMessageDialog* waitForMessageDialog(const std::string& headingPrefix = "", int timeoutMs = 10000);
// Closes every open message dialog without answering.
void destroyMessageDialogs();

// A new empty folder that lives as long as this object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace testsupport
