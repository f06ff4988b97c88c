// What the client adds to the desktop around its windows: the launcher count, desktop
// notifications, page zoom kept per section, spell checking, start at login, and addresses
// handed over by the desktop (deep links) opened in their section.
#pragma once

#include "base/SignalConnection.hpp"
#include "base/Subscription.hpp"
#include "desktop/DesktopNotifications.hpp"
#include "desktop/LauncherEntry.hpp"
#include "desktop/SpellChecking.hpp"
#include "desktop/ZoomMemory.hpp"

#include <adwaita.h>
#include <functional>
#include <memory>
#include <optional>
#include <sigc++/connection.h>
#include <string>

namespace app {

class HubServices;

class DesktopServices {
public:
    // `presentWindow` brings a window forward, opening one when there is none, and returns it.
    DesktopServices(GtkApplication* application, HubServices& services, std::function<GtkWindow*()> presentWindow);
    ~DesktopServices();
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    desktop::ZoomMemory& zoom() { return m_zoom; }

    // An address handed over by the desktop or the command line: a hub address opens in its
    // section (once signed in), an address of a section the user may not see only brings the
    // window forward, any other goes to the default browser.
    void openAddress(const std::string& address);

private:
    static void onStartAtLogin(GSimpleAction* action, GVariant* state, gpointer self);
    void openNow(const std::string& address);
    void showSection(const std::string& key);

    GtkApplication* m_application;
    HubServices& m_services;
    std::function<GtkWindow*()> m_presentWindow;
    desktop::ZoomMemory m_zoom;
    desktop::SpellCheckingOnFirstEdit m_spelling;
    std::unique_ptr<desktop::LauncherEntry> m_launcher;
    std::unique_ptr<desktop::DesktopNotifications> m_notifications;
    // The address handed over before the user was signed in, opened once they are.
    std::optional<std::string> m_pendingAddress;
    guint m_pendingSource = 0;
    sigc::connection m_viewCreated;
    base::SignalConnection m_startAtLoginChanged;
    base::Subscription m_phase;
};

} // namespace app
