/*
 * Spins the GLib main loop until something in a web view or among the toplevel windows happens.
 * LoadCounter tallies load signals through two connections that call back into the counter, and
 * waitFor pumps until the tally reaches a target. evaluate starts an asynchronous script run and
 * pumps until its callback marks shared state done; waitForScript repeats evaluate until the page
 * answers true. The dialog helpers scan the toplevel windows, and TempDir ties a temporary folder
 * to an object's lifetime.
 */
#include "support/gtk/WebTestKit.hpp"

#include "base/GUnique.hpp"
#include "support/gtk/GtkTestEnvironment.hpp"

#include <adwaita.h>
#include <memory>

namespace testsupport {

LoadCounter::LoadCounter(WebKitWebView* view)
    : m_changed(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        // Only the finished event counts; the other load events are ignored.
        if (event == WEBKIT_LOAD_FINISHED)
            ++static_cast<LoadCounter*>(self)->m_finished;
    }),
        this)
    , m_failedConnection(view, "load-failed",
          G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer self) -> gboolean {
              ++static_cast<LoadCounter*>(self)->m_failed;
              // Returning FALSE lets any other load-failed handlers run too.
              return FALSE;
          }),
          this)
{
}

bool LoadCounter::waitFor(int count, int timeoutMs) const
{
    // Compares against the total since construction, so a count of 2 means two finished loads in
    // all, not two more from now.
    return pumpUntil([&] { return m_finished >= count; }, timeoutMs);
}

std::optional<std::string> evaluate(WebKitWebView* view, const std::string& script, int timeoutMs)
{
    struct State {
        bool done = false;
        std::optional<std::string> json;
    };
    // Shared with the callback so that a callback arriving after a timeout still writes to live
    // state instead of a destroyed local.
    auto state = std::make_shared<State>();
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back the heap copy of the shared pointer passed as user data and releases it
            // when the callback returns.
            std::unique_ptr<std::shared_ptr<State>> holder(static_cast<std::shared_ptr<State>*>(data));
            auto& state = **holder;
            base::GErrorOut error;
            auto value = base::GRef<JSCValue>::adopt(
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
            // A null value means the script threw; json stays empty and the caller gets none.
            if (value) {
                if (jsc_value_is_undefined(value.get())) {
                    state.json = "undefined";
                } else {
                    base::GUnique<char> json(jsc_value_to_json(value.get(), 0));
                    state.json = json ? json.get() : "undefined";
                }
            }
            state.done = true;
        },
        new std::shared_ptr<State>(state));
    pumpUntil([&] { return state->done; }, timeoutMs);
    return state->json;
}

bool waitForScript(WebKitWebView* view, const std::string& script, int timeoutMs)
{
    gint64 deadline = g_get_monotonic_time() + gint64(timeoutMs) * 1000;
    while (g_get_monotonic_time() < deadline) {
        // The double negation turns any truthy result into true, so the JSON answer is exactly
        // "true" only then.
        if (evaluate(view, "!!(" + script + ")", timeoutMs) == std::optional<std::string>("true"))
            return true;
        // Let the page run before asking again.
        g_main_context_iteration(nullptr, FALSE);
    }
    return false;
}

AdwMessageDialog* findMessageDialog(const std::string& headingPrefix)
{
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto window = base::GRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
        if (!ADW_IS_MESSAGE_DIALOG(window.get()))
            continue;
        auto* dialog = ADW_MESSAGE_DIALOG(window.get());
        const char* heading = adw_message_dialog_get_heading(dialog);
        if (!gtk_widget_get_visible(GTK_WIDGET(dialog)))
            continue;
        // rfind at position 0 is a prefix test; the default empty prefix matches any visible
        // message dialog.
        if (std::string(heading ? heading : "").rfind(headingPrefix, 0) == 0)
            return dialog;
    }
    return nullptr;
}

AdwMessageDialog* waitForMessageDialog(const std::string& headingPrefix, int timeoutMs)
{
    AdwMessageDialog* found = nullptr;
    pumpUntil([&] { return (found = findMessageDialog(headingPrefix)) != nullptr; }, timeoutMs);
    return found;
}

void destroyMessageDialogs()
{
    // Each pass destroys the first visible dialog found, so the loop ends once none is left.
    while (AdwMessageDialog* dialog = findMessageDialog())
        gtk_window_destroy(GTK_WINDOW(dialog));
}

TempDir::TempDir()
{
    base::GUnique<gchar> made(g_dir_make_tmp("veltan-web-XXXXXX", nullptr));
    m_path = made.get();
}

TempDir::~TempDir()
{
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, error);
}

} // namespace testsupport
