// The application: one process, any number of windows over the same state.
#pragma once

#include "base/GRef.hpp"
#include "base/Lifetime.hpp"
#include "base/SignalConnection.hpp"
#include "base/Task.hpp"
#include "desktop/HeapUpkeep.hpp"
#include "desktop/RenderingChoice.hpp"

#include <adwaita.h>
#include <libsoup/soup.h>
#include <memory>
#include <vector>

namespace desktop {
class AppearanceBinding;
} // namespace desktop

namespace app {

class DesktopServices;
class HubServices;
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

    // Opens another window showing the root view over the same state.
    GtkWindow* openWindow();

private:
    static gint onHandleLocalOptions(GApplication*, GVariantDict* options, gpointer self);
    static void onStartup(GApplication*, gpointer self);
    static void onActivate(GApplication*, gpointer self);
    static void onOpen(GApplication*, GFile** files, gint count, const gchar* hint, gpointer self);
    static void onNewWindow(GSimpleAction*, GVariant*, gpointer self);
    static void onAbout(GSimpleAction*, GVariant*, gpointer self);
    static void onCheckUpdates(GSimpleAction*, GVariant*, gpointer self);
    static void onQuit(GSimpleAction*, GVariant*, gpointer self);

    void addCommandLineOptions();
    void startup();
    void installActions();
    base::Task<void> checkForUpdatesNow();
    void showUpdateDialog(const UpdateCheckResult& result);
    GtkWindow* presentWindow();

    desktop::HeapUpkeep m_heap;
    base::GRef<AdwApplication> m_app;
    desktop::RenderingChoice m_rendering;
    base::GRef<GSettings> m_settings;
    // Shared by the update checker and the backend client; outlives both.
    base::GRef<SoupSession> m_http;
    std::unique_ptr<UpdateChecker> m_updater;
    std::unique_ptr<HubServices> m_services;
    std::unique_ptr<DesktopServices> m_desktop;
    std::unique_ptr<desktop::AppearanceBinding> m_appearance;
    base::Lifetime m_lifetime;
    std::vector<base::SignalConnection> m_appSignals;
};

} // namespace app
