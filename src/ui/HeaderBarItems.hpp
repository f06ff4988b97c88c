// The signed-in window's header bar items: the search field in the centre, then the new-item
// menu, the notifications button and the profile button at the end.
#pragma once

#include "base/GRef.hpp"
#include "base/SignalConnection.hpp"
#include "base/SourceId.hpp"
#include "sections/AppSection.hpp"
#include "ui/NewAction.hpp"
#include "ui/ProfileButton.hpp"
#include "ui/SectionPages.hpp"

#include <adwaita.h>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

// Every command goes to the section current at the moment of the action (`setSection`);
// without one, every item does nothing.
class HeaderBarItems {
public:
    struct Actions {
        // Selects the settings section.
        std::function<void()> openSettings;
        // Asks for sign-out confirmation.
        std::function<void()> signOut;
    };

    HeaderBarItems(SectionPages& pages, std::string version, Actions actions);
    ~HeaderBarItems();
    HeaderBarItems(const HeaderBarItems&) = delete;
    HeaderBarItems& operator=(const HeaderBarItems&) = delete;

    // Puts the search field in the header bar's centre and the three buttons at its end, in
    // front of whatever is packed there already. The destructor takes them out again.
    void packInto(AdwHeaderBar* headerBar);

    // In a narrow window the search field gives way to a search button and the new-item menu
    // shows only its symbol.
    void setCompact(bool compact);
    void setSection(std::optional<sections::AppSection> section);
    void setUnread(long long unread);
    // The profile (none while the store has none) and the visible sections decide the label,
    // the profile menu and the new-item entries.
    void setProfile(std::optional<ProfileSummary> profile);
    void setVisibleSections(const std::vector<sections::AppSection>& visible);

    // Sends `command` through the routing rule to the current section.
    void send(web::CommandMap command);

    GtkWidget* searchField() const { return m_search.get(); }
    GtkWidget* searchButton() const { return m_searchButton.get(); }
    GtkWidget* newMenuButton() const { return m_newMenu.get(); }
    GtkWidget* notificationsButton() const { return m_notifications.get(); }
    GtkWidget* badge() const { return m_badge; }
    ProfileButton& profileButton() { return *m_profile; }
    const std::vector<NewAction>& newActions() const { return m_newActions; }

private:
    void buildSearch();
    void buildNotifications();
    void rebuildNewMenu();
    void runSearch();

    SectionPages& m_pages;
    std::optional<sections::AppSection> m_section;
    std::string m_role;
    std::set<std::string> m_visibleKeys;
    std::vector<NewAction> m_newActions;

    base::GRef<GtkWidget> m_search;
    base::GRef<GtkWidget> m_searchButton;
    GtkWidget* m_newLabel = nullptr;
    bool m_compact = false;
    base::GRef<GtkWidget> m_newMenu;
    base::GRef<GtkWidget> m_notifications;
    GtkWidget* m_bell = nullptr;
    GtkWidget* m_badge = nullptr;
    std::unique_ptr<ProfileButton> m_profile;
    AdwHeaderBar* m_headerBar = nullptr;
    base::SourceId m_pendingSearch;
    // The new-item menu's rows, made anew with the menu.
    std::vector<base::SignalConnection> m_newMenuSignals;
    // Last, so the handlers go before anything they use.
    std::vector<base::SignalConnection> m_signals;
};

} // namespace ui
