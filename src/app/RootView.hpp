// The content of every window: a header bar over the screen of the current session phase.
#pragma once

#include "base/Subscription.hpp"
#include "session/SessionStore.hpp"

#include <adwaita.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <webkit/webkit.h>

namespace web {
class WindowViews;
} // namespace web

namespace ui {
class ContrastStyles;
class FindBar;
class LoginView;
class MainView;
} // namespace ui

namespace app {

class HubServices;
class WindowPages;

class RootView {
public:
    // A strip below the header bar that the store's state shows and hides.
    struct Banner {
        GtkWidget* revealer = nullptr;
        GtkWidget* label = nullptr;
        // Shows it with `text` (spoken as it appears) or hides it.
        void show(bool shown, std::string_view text) const;
    };

    // Builds the root view over the shared services. Its owner keeps it for as long as the
    // window that shows widget(), and lets it go before the window's widgets.
    explicit RootView(HubServices& services);
    ~RootView();
    RootView(const RootView&) = delete;
    RootView& operator=(const RootView&) = delete;

    GtkWidget* widget() const { return m_root; }

    // What the window's shortcuts and the desktop ask of the signed-in screen; each does
    // nothing (or answers none) while another screen is shown.
    std::optional<sections::AppSection> currentSection() const;
    std::vector<sections::AppSection> visibleSections() const;
    WebKitWebView* currentWebView() const;
    // Selects the section; with a path, its view is made at (or loaded with) that path first,
    // so that showing the section never loads its home page only to replace it.
    void showSection(const sections::AppSection& section, const std::optional<std::string>& path = std::nullopt);
    void focusSearch();
    ui::FindBar& findBar() { return *m_findBar; }

private:
    // Replaces the shown screen with a new one for `phase`; each screen starts fresh.
    void show(session::SessionStore::Phase phase);

    HubServices& m_services;
    // The window's own section views, kept for as long as the window: the screens that show
    // them go first.
    std::unique_ptr<web::WindowViews> m_views;
    std::unique_ptr<WindowPages> m_pages;
    GtkWidget* m_root = nullptr;
    AdwHeaderBar* m_headerBar = nullptr;
    GtkWidget* m_screen = nullptr;
    // Says that the sign-in will not be remembered while the keyring cannot take it.
    Banner m_unsavedBanner;
    Banner m_clockBanner;
    std::unique_ptr<ui::LoginView> m_login;
    std::unique_ptr<ui::MainView> m_main;
    std::unique_ptr<ui::FindBar> m_findBar;
    std::unique_ptr<ui::ContrastStyles> m_contrast;
    base::Subscription m_phase;
    base::Subscription m_unsaved;
    base::Subscription m_clockOff;
};

// The loading screen: the logo (72 × 72, rounded) above a spinner, centred, no text.
GtkWidget* createLoadingScreen();

} // namespace app
