/*
 * Builds one window's content. A header bar with the primary menu, the find bar and two banners
 * sit above a single screen, which is swapped with the session phase: loading, login or main.
 * Subscriptions to the store's observed values drive the banners and the screen. The per-window
 * views and pages are owned here. The destructor ends the subscriptions first, then the screens
 * and the find bar, and the views last.
 */
#include "app/RootView.hpp"

#include "app/AppConfig.hpp"
#include "app/HubServices.hpp"
#include "app/InstallPaths.hpp"
#include "app/PrimaryMenu.hpp"
#include "app/WindowPages.hpp"
#include "base/AppName.hpp"
#include "ui/AccessibleNames.hpp"
#include "ui/ContrastStyles.hpp"
#include "ui/FindBar.hpp"
#include "ui/LoginView.hpp"
#include "ui/MainView.hpp"
#include "ui/SignInModel.hpp"

namespace app {

GtkWidget* createLoadingScreen()
{
    // Centred in the space that it fills, whatever the window's size.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(box, TRUE);
    gtk_widget_set_hexpand(box, TRUE);

    // The application icon, rendered for this size (and twice it) at build time.
    GtkWidget* logo = gtk_image_new_from_icon_name(kWindowIconName);
    gtk_image_set_pixel_size(GTK_IMAGE(logo), 72);
    gtk_widget_set_halign(logo, GTK_ALIGN_CENTER);
    gtk_widget_set_overflow(logo, GTK_OVERFLOW_HIDDEN);
    gtk_widget_add_css_class(logo, "loading-logo");
    gtk_box_append(GTK_BOX(box), logo);

    GtkWidget* spinner = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(spinner));
    gtk_widget_set_size_request(spinner, 24, 24);
    gtk_box_append(GTK_BOX(box), spinner);
    return box;
}

namespace {
    // A strip below the header bar in the manner of a banner (libadwaita 1.2 has none).
    RootView::Banner createBanner(const char* name)
    {
        GtkWidget* revealer = gtk_revealer_new();
        gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
        // The strip appears by itself while the window is in use: it is spoken as it appears.
        GtkWidget* label = ui::createNoticeLabel();
        gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
        gtk_widget_add_css_class(label, "warning");
        gtk_widget_add_css_class(label, "heading");
        GtkWidget* strip = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_set_halign(label, GTK_ALIGN_CENTER);
        gtk_widget_set_hexpand(label, TRUE);
        gtk_widget_add_css_class(strip, "toolbar");
        gtk_box_append(GTK_BOX(strip), label);
        gtk_revealer_set_child(GTK_REVEALER(revealer), strip);
        gtk_widget_set_name(revealer, name);
        return { revealer, label };
    }
} // namespace

// The text changes only when the banner is shown, so a banner being hidden keeps its old text
// while it slides away.
void RootView::Banner::show(bool shown, std::string_view text) const
{
    if (shown)
        ui::showNotice(label, std::string(text));
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer), shown);
}

RootView::RootView(HubServices& services)
    : m_services(services)
    , m_views(std::make_unique<web::WindowViews>(services.webViews()))
    , m_pages(std::make_unique<WindowPages>(*m_views))
    , m_contrast(std::make_unique<ui::ContrastStyles>())
{
    m_root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    m_headerBar = ADW_HEADER_BAR(adw_header_bar_new());
    adw_header_bar_pack_end(m_headerBar, createPrimaryMenuButton());
    gtk_box_append(GTK_BOX(m_root), GTK_WIDGET(m_headerBar));
    // The find bar asks for the web view each time, so it follows the section currently selected.
    m_findBar = std::make_unique<ui::FindBar>([this] { return currentWebView(); });
    gtk_box_append(GTK_BOX(m_root), m_findBar->widget());

    m_unsavedBanner = createBanner("unsaved-sign-in");
    gtk_box_append(GTK_BOX(m_root), m_unsavedBanner.revealer);
    m_unsaved = services.store().signInUnsaved.observeNow(
        [this](bool unsaved) { m_unsavedBanner.show(unsaved, ui::noticeText(session::Notice::unsavedSignIn)); });
    m_clockBanner = createBanner("clock-off");
    gtk_box_append(GTK_BOX(m_root), m_clockBanner.revealer);
    m_clockOff = services.store().clockOff.observeNow([this](bool off) { m_clockBanner.show(off, ui::kClockOffText); });

    // Subscribed after the find bar and the banners exist, because show() uses the find bar.
    m_phase = services.store().phase.observeNow([this](session::SessionStore::Phase phase) { show(phase); });
}

RootView::~RootView()
{
    // Subscriptions end first, so no store change can rebuild a screen during teardown.
    m_phase.reset();
    m_unsaved.reset();
    m_clockOff.reset();
    // The screens' objects go before the widgets they made, which the window still holds.
    m_main.reset();
    m_login.reset();
    m_findBar.reset();
    // Last: the window's views close; one still in a widget of the window lives on there,
    // silent, until the window's widgets go.
    m_pages.reset();
    m_views.reset();
}

std::optional<sections::AppSection> RootView::currentSection() const
{
    // With no main view, as while loading or signed out, there is no section.
    return m_main ? m_main->sidebar().currentSection.get() : std::nullopt;
}

std::vector<sections::AppSection> RootView::visibleSections() const
{
    return m_main ? m_main->sidebar().visibleSections() : std::vector<sections::AppSection> {};
}

WebKitWebView* RootView::currentWebView() const
{
    auto section = currentSection();
    // Only a view that already exists; no section gives null.
    return section ? m_views->existingWebView(section->key) : nullptr;
}

void RootView::showSection(const sections::AppSection& section, const std::optional<std::string>& path)
{
    // Ignored unless the signed-in screen is up.
    if (!m_main)
        return;
    if (path)
        m_pages->loadSectionPath(section, *path);
    m_main->sidebar().select(section.key);
}

void RootView::focusSearch()
{
    if (m_main)
        gtk_widget_grab_focus(m_main->headerBar().searchField());
}

void RootView::show(session::SessionStore::Phase phase)
{
    using Phase = session::SessionStore::Phase;
    // The old screen's objects go first; currentWebView then gives null.
    m_main.reset();
    m_login.reset();
    if (m_findBar->isOpen())
        m_findBar->close();
    // Null on the first call, from the constructor's subscription.
    if (m_screen)
        gtk_box_remove(GTK_BOX(m_root), m_screen);

    // Cleared for every phase; only the phases other than signed in set a title below.
    adw_header_bar_set_title_widget(m_headerBar, nullptr);
    switch (phase) {
    case Phase::loading:
        m_screen = createLoadingScreen();
        break;
    case Phase::signedOut:
        m_login = std::make_unique<ui::LoginView>(m_services.signIn(), m_services.settings());
        m_screen = m_login->widget();
        break;
    case Phase::signedIn:
        m_main = std::make_unique<ui::MainView>(
            m_services.store(), m_services.webViews(), *m_views, *m_pages, m_headerBar, AppConfig::version());
        m_screen = m_main->widget();
        break;
    }
    if (phase != Phase::signedIn) {
        adw_header_bar_set_title_widget(m_headerBar, adw_window_title_new(base::kAppName, nullptr));
        // Before the box is placed in a window, only the header bar gets the title.
        if (GtkRoot* root = gtk_widget_get_root(m_root); root && GTK_IS_WINDOW(root))
            gtk_window_set_title(GTK_WINDOW(root), base::kAppName);
    }
    // Fills the height left below the header bar, the find bar and the banners.
    gtk_widget_set_vexpand(m_screen, TRUE);
    gtk_widget_set_name(m_screen, "screen");
    gtk_box_append(GTK_BOX(m_root), m_screen);
}

} // namespace app
