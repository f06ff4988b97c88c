// The content of every window: a header bar over the screen of the current session phase.
#pragma once

#include "base/Subscription.hpp"
#include "session/SessionStore.hpp"

#include <adwaita.h>
#include <memory>

namespace ui {
class LoginView;
class MainView;
} // namespace ui

namespace app {

class HubServices;

class RootView {
public:
    // Builds the root view over the shared services. The returned widget owns the view.
    static GtkWidget* create(HubServices& services);

    ~RootView();
    RootView(const RootView&) = delete;
    RootView& operator=(const RootView&) = delete;

private:
    explicit RootView(HubServices& services);
    // Replaces the shown screen with a new one for `phase`; each screen starts fresh.
    void show(session::SessionStore::Phase phase);

    HubServices& m_services;
    GtkWidget* m_root = nullptr;
    AdwHeaderBar* m_headerBar = nullptr;
    GtkWidget* m_screen = nullptr;
    // Says that the sign-in will not be remembered while the keyring cannot take it.
    GtkWidget* m_unsavedBanner = nullptr;
    std::unique_ptr<ui::LoginView> m_login;
    std::unique_ptr<ui::MainView> m_main;
    base::Subscription m_phase;
    base::Subscription m_unsaved;
};

// The loading screen: the logo (72 × 72, rounded) above a spinner, centred, no text.
GtkWidget* createLoadingScreen();

} // namespace app
