// The application: one process, any number of windows over the same state.
#pragma once

#include "base/GRef.hpp"
#include "base/Lifetime.hpp"
#include "base/SignalConnection.hpp"
#include "base/SourceId.hpp"
#include "base/Subscription.hpp"
#include "base/Task.hpp"
#include "desktop/HeapUpkeep.hpp"
#include "desktop/RenderingChoice.hpp"

#include <adwaita.h>
#include <libsoup/soup.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace desktop {
class AppearanceBinding;
} // namespace desktop

namespace session {
class ProxyAuthentication;
} // namespace session

namespace app {

class UpdateChecker;
struct UpdateCheckResult;

class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the application over the command line: --version and --help answer at once, any
    // other start opens or brings forward the window.
    int run(int argc, char** argv);

private:
    struct Services;
    struct Window;

    static void onNewWindow(GSimpleAction*, GVariant*, gpointer self);
    static void onAbout(GSimpleAction*, GVariant*, gpointer self);
    static void onCheckUpdates(GSimpleAction*, GVariant*, gpointer self);
    static void onClearSiteData(GSimpleAction*, GVariant*, gpointer self);
    static void onQuit(GSimpleAction*, GVariant*, gpointer self);
    static void onPreferences(GSimpleAction*, GVariant*, gpointer self);

    void addCommandLineOptions();
    gint handleLocalOptions(GVariantDict* options);
    void startup();
    void activate();
    void shutdown();
    void installActions();
    base::Task<void> checkForUpdatesNow();
    void showUpdateDialog(const UpdateCheckResult& result);

    // Opens another window showing the root view over the same state, and presents it unless
    // `shown` is false.
    Window& openWindow(bool shown = true);
    // Brings the active window forward, or opens one when there is none: each caller presents
    // a window once.
    Window& presentWindow();
    void forgetWindow(GtkWindow* window);
    // Shows the window hidden to run in the background once there is no session to keep.
    void showHiddenWindowToSignIn();

    // An address handed over by the desktop or the command line: a hub address opens in its
    // section (once signed in), an address of a section the user may not see only brings the
    // window forward, any other goes to the default browser.
    void openAddress(const std::string& address);
    void routeAddress(const std::string& address, Window* shown);
    void showSection(const std::string& key);

    desktop::HeapUpkeep m_heap;
    base::GRef<AdwApplication> m_app;
    desktop::RenderingChoice m_rendering;
    // Started with --autostart (at login) and not yet activated.
    bool m_startedAtLogin = false;
    base::SourceId m_renderingCheck;
    base::GRef<GSettings> m_settings;
    // Shared by the update checker and the backend client; outlives both.
    base::GRef<SoupSession> m_http;
    // Answers a proxy that wants credentials from the requests on `m_http`.
    std::unique_ptr<session::ProxyAuthentication> m_proxyAuthentication;
    std::unique_ptr<UpdateChecker> m_updater;
    std::unique_ptr<desktop::AppearanceBinding> m_appearance;
    std::unique_ptr<Services> m_services;
    // The open windows and their root views, which go with them.
    std::vector<std::unique_ptr<Window>> m_windows;
    // The address handed over before the user was signed in, and the window already brought
    // forward for it; it opens there once the user is signed in.
    std::optional<std::string> m_pendingAddress;
    GtkWindow* m_pendingWindow = nullptr;
    base::SourceId m_pendingOpen;
    base::Subscription m_phase;
    base::Lifetime m_lifetime;
    std::vector<base::SignalConnection> m_appSignals;
    // SIGTERM and SIGINT, which quit the application while it runs.
    std::vector<base::SourceId> m_quitSignals;
};

} // namespace app
