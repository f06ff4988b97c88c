// The signed-in window: the sidebar with the sections and projects, the current section's
// page, and the header bar's downloads, search, new-item, notifications and profile controls.
#pragma once

#include "base/SignalConnection.hpp"
#include "base/Subscription.hpp"
#include "session/SessionStore.hpp"
#include "ui/DownloadsButton.hpp"
#include "ui/HeaderBarItems.hpp"
#include "ui/KeyboardRegions.hpp"
#include "ui/SidebarLayout.hpp"
#include "ui/SidebarModel.hpp"
#include "web/WebViewStore.hpp"
#include "web/WindowViews.hpp"

#include <adwaita.h>
#include <memory>
#include <sigc++/connection.h>
#include <vector>

namespace ui {

class MainView {
public:
    // Binds the layout to the store, the pool's reports and the window's own views (which
    // `pages` asks too); the header bar items go into `headerBar` for as long as the view lives.
    MainView(session::SessionStore& store, web::WebViewStore& pool, web::WindowViews& views, SectionPages& pages,
        AdwHeaderBar* headerBar, std::string version);
    ~MainView();
    MainView(const MainView&) = delete;
    MainView& operator=(const MainView&) = delete;

    GtkWidget* widget() const { return m_layout->widget(); }
    SidebarModel& sidebar() { return *m_sidebar; }
    HeaderBarItems& headerBar() { return *m_header; }
    DownloadsButton& downloads() { return *m_downloads; }
    SidebarLayout& layout() { return *m_layout; }
    KeyboardRegions& keyboard() { return *m_keyboard; }

private:
    void showAccess();

    session::SessionStore& m_store;
    std::unique_ptr<SidebarModel> m_sidebar;
    std::unique_ptr<SidebarLayout> m_layout;
    std::unique_ptr<HeaderBarItems> m_header;
    std::unique_ptr<DownloadsButton> m_downloads;
    std::unique_ptr<KeyboardRegions> m_keyboard;
    AdwHeaderBar* m_headerBar = nullptr;
    std::vector<base::Subscription> m_subscriptions;
    sigc::connection m_pageAddresses;
    // Last, so the handlers go before anything they use.
    std::vector<base::SignalConnection> m_signals;
};

} // namespace ui
