// What the application's two source files share: the state every window shows and what an
// open window holds.
#pragma once

#include "app/AppConfig.hpp"
#include "app/Application.hpp"
#include "app/HubServices.hpp"
#include "app/RootView.hpp"
#include "app/WindowActions.hpp"
#include "desktop/DesktopServices.hpp"

#include <memory>

namespace app {

// The state every window shows, made once: the pool (whose engine takes everything the web
// process needs before it starts through its options) and the session first, then the desktop
// features. The web process starts in the body, once all of them exist.
struct Application::Services {
    Services(GtkApplication* application, GSettings* settings, SoupSession* http, web::WebPoolOptions poolOptions)
        : hub(settings, http, std::move(poolOptions))
        , desktop(application, settings, AppConfig::hubURL().toString(), hub.webViews())
    {
        hub.webViews().engine().startWebProcess();
    }

    HubServices hub;
    desktop::DesktopServices desktop;
};

// An open window: its root view and its actions, which go when the window does.
struct Application::Window {
    GtkWindow* window = nullptr;
    std::unique_ptr<RootView> root;
    std::unique_ptr<WindowActions> actions;
};

} // namespace app
