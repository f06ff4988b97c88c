// What the client adds to the desktop around its windows: the launcher count, desktop
// notifications, page zoom kept per section, spell checking and start at login, each on the
// pages of the shared pool.
#pragma once

#include "base/SignalConnection.hpp"
#include "desktop/DesktopNotifications.hpp"
#include "desktop/LauncherEntry.hpp"
#include "desktop/SpellChecking.hpp"
#include "desktop/ZoomMemory.hpp"

#include <adwaita.h>
#include <memory>
#include <sigc++/connection.h>
#include <sigc++/signal.h>
#include <string>

namespace web {
class WebViewStore;
} // namespace web

namespace desktop {

class DesktopServices {
public:
    // Made before the pool starts its web process: the hub's origin is granted notifications
    // here, which a web process takes when it starts.
    DesktopServices(
        GtkApplication* application, GSettings* settings, const std::string& hubURL, web::WebViewStore& webViews);
    ~DesktopServices();
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    ZoomMemory& zoom() { return m_zoom; }

    // Raised with a section's key when the user asks to see it from outside a window (a click
    // on the section's notification).
    sigc::signal<void(const std::string& key)> sectionRequested;

private:
    GtkApplication* m_application;
    ZoomMemory m_zoom;
    SpellCheckingOnFirstEdit m_spelling;
    std::unique_ptr<LauncherEntry> m_launcher;
    std::unique_ptr<DesktopNotifications> m_notifications;
    sigc::connection m_viewCreated;
    base::SignalConnection m_startAtLoginChanged;
};

} // namespace desktop
