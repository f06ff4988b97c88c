#include "desktop/WindowState.hpp"

#include "base/GRef.hpp"
#include "base/SignalConnection.hpp"
#include "base/SourceId.hpp"

#include <algorithm>
#include <vector>

namespace desktop {
namespace {

    // A drag resizes the window many times a second; the size is written once it rests.
    constexpr guint kSaveDelayMs = 300;

    class WindowState {
    public:
        WindowState(GtkWindow* window, GSettings* settings)
            : m_window(window)
            , m_settings(base::GRef<GSettings>::retain(settings))
        {
            // A size smaller than the window can take is the window's own business to grow.
            gtk_window_set_default_size(window, std::max(1, g_settings_get_int(settings, "window-width")),
                std::max(1, g_settings_get_int(settings, "window-height")));
            if (g_settings_get_boolean(settings, "window-maximized"))
                gtk_window_maximize(window);
            for (const char* property : { "notify::default-width", "notify::default-height", "notify::maximized" })
                m_signals.push_back(
                    base::connectSignal<GParamSpec*>(window, property, [this](GParamSpec*) { schedule(); }));
            // The last size also when the window closes before the delay is over.
            m_signals.push_back(base::connectSignal<gboolean()>(window, "close-request", [this] {
                save();
                return FALSE;
            }));
        }
        WindowState(const WindowState&) = delete;
        WindowState& operator=(const WindowState&) = delete;

    private:
        void schedule()
        {
            base::runOnceAfter(m_timer, kSaveDelayMs, [this] { save(); });
        }

        void save()
        {
            m_timer.remove();
            const bool maximized = gtk_window_is_maximized(m_window);
            g_settings_set_boolean(m_settings.get(), "window-maximized", maximized);
            // A maximised window keeps the size it had before, to return to when it is restored.
            if (maximized)
                return;
            int width = 0;
            int height = 0;
            gtk_window_get_default_size(m_window, &width, &height);
            if (width > 0)
                g_settings_set_int(m_settings.get(), "window-width", width);
            if (height > 0)
                g_settings_set_int(m_settings.get(), "window-height", height);
        }

        GtkWindow* m_window;
        base::GRef<GSettings> m_settings;
        base::SourceId m_timer;
        std::vector<base::SignalConnection> m_signals;
    };

} // namespace

void rememberWindowState(GtkWindow* window, GSettings* settings)
{
    // The state lives and goes with its window.
    g_object_set_data_full(
        G_OBJECT(window), "hub-window-state", new WindowState(window, settings),
        +[](gpointer state) { delete static_cast<WindowState*>(state); });
}

} // namespace desktop
