#include "ui/MainView.hpp"

#include "web/HubWebView.hpp"

namespace ui {
namespace {

    std::optional<ProfileSummary> summaryOf(const std::optional<session::Profile>& profile)
    {
        if (!profile)
            return std::nullopt;
        return ProfileSummary { profile->fullName, profile->email, profile->role, profile->color };
    }

} // namespace

MainView::MainView(session::SessionStore& store, web::WebViewStore& pool, web::WindowViews& views, SectionPages& pages,
    AdwHeaderBar* headerBar, std::string version)
    : m_store(store)
{
    m_sidebar = std::make_unique<SidebarModel>(pages, [&store] { base::spawn(store.signOut()); });
    m_layout = std::make_unique<SidebarLayout>(
        *m_sidebar, [&views](const sections::AppSection& section) { return web::HubWebView::create(views, section); });
    m_header = std::make_unique<HeaderBarItems>(pages, std::move(version),
        HeaderBarItems::Actions { [this] { m_sidebar->openSettings(); }, [this] { m_sidebar->requestSignOut(); } });
    m_header->packInto(headerBar);
    // The button that opens the folded sidebar comes first in the header bar.
    m_headerBar = headerBar;
    g_object_add_weak_pointer(G_OBJECT(m_headerBar), reinterpret_cast<gpointer*>(&m_headerBar));
    adw_header_bar_pack_start(headerBar, m_layout->toggleButton());
    // The downloads button comes and goes in front of the other end items, which stay put.
    m_downloads = std::make_unique<DownloadsButton>(pool.downloadList());
    adw_header_bar_pack_end(headerBar, m_downloads->widget());
    m_keyboard = std::make_unique<KeyboardRegions>(*m_layout, GTK_WIDGET(headerBar), m_header->newMenuButton());
    m_signals.push_back(base::connectSignal<GParamSpec*>(m_layout->flap(), "notify::folded",
        [this](GParamSpec*) { m_header->setCompact(adw_flap_get_folded(m_layout->flap())); }));
    m_header->setCompact(adw_flap_get_folded(m_layout->flap()));

    m_subscriptions.push_back(m_store.profile.observe([this](const auto&) { showAccess(); }));
    m_subscriptions.push_back(m_store.disabledSections.observeNow([this](const auto&) { showAccess(); }));
    m_subscriptions.push_back(pool.reports().projects.observeNow(
        [this](const std::vector<web::HubProject>& projects) { m_sidebar->setProjects(projects); }));
    m_subscriptions.push_back(pool.reports().unread.observeNow([this](int unread) { m_header->setUnread(unread); }));
    // The page leads: a section page that went elsewhere by itself takes this window's sidebar
    // along (another window's pages move their own).
    m_pageAddresses = views.addressChanged.connect(
        [this](const std::string& key, const std::string& path) { m_sidebar->followPage(key, path); });
    m_sidebar->show();
    m_subscriptions.push_back(m_sidebar->currentSection.observeNow(
        [this](const std::optional<sections::AppSection>& section) { m_header->setSection(section); }));
}

MainView::~MainView()
{
    // Subscriptions first: nothing may reach the parts below while they go.
    m_signals.clear();
    m_pageAddresses.disconnect();
    m_subscriptions.clear();
    m_keyboard.reset();
    if (m_headerBar) {
        for (GtkWidget* item : { m_layout->toggleButton(), m_downloads->widget() }) {
            if (gtk_widget_get_parent(item))
                adw_header_bar_remove(m_headerBar, item);
        }
        g_object_remove_weak_pointer(G_OBJECT(m_headerBar), reinterpret_cast<gpointer*>(&m_headerBar));
    }
}

void MainView::showAccess()
{
    auto visible = m_store.visibleSections();
    m_sidebar->setVisibleSections(visible);
    m_header->setVisibleSections(visible);
    m_header->setProfile(summaryOf(m_store.profile.get()));
}

} // namespace ui
