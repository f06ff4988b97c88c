/*
 * Drives the sign-in view, the header bar items, the profile button and the sidebar layout inside
 * a real window, and checks what a user would see and what reaches the fake services. Each test
 * gets a fresh in-memory settings backend and a 1000×700 window from the fixture. show() puts the
 * widget under test into that window and waits until it is mapped, so later checks see a laid-out
 * tree. Widgets are found by name through findByName or by label through findButtonWithLabel, and
 * interaction happens by emitting signals or setting text directly; the fakes' call lists and page
 * logs are then compared.
 */
#include "app/Preferences.hpp"
#include "base/GRef.hpp"
#include "base/GUnique.hpp"
#include "support/gtk/GtkTestEnvironment.hpp"
#include "support/gtk/WidgetTree.hpp"
#include "ui/HeaderBarItems.hpp"
#include "ui/LoginView.hpp"
#include "ui/SidebarLayout.hpp"
#include "unit/SignInFakeService.hpp"
#include "unit/UiRecordingPages.hpp"

#define G_SETTINGS_ENABLE_BACKEND
#include <adwaita.h>
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>

using base::GRef;
using testsupport::findByName;

namespace {

// Depth-first search for a button that holds a label with exactly the given text, either as a
// direct child or one box further down. It returns the first match in tree order, or null when
// none matches.
GtkWidget* findButtonWithLabel(GtkWidget* root, const char* text)
{
    if (GTK_IS_BUTTON(root)) {
        for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
            GtkWidget* inner = gtk_widget_get_first_child(child);
            // When the child has children, their labels are scanned instead of the child itself; a
            // childless child is checked directly.
            for (GtkWidget* part = inner ? inner : child; part; part = gtk_widget_get_next_sibling(part)) {
                if (GTK_IS_LABEL(part) && g_strcmp0(gtk_label_get_text(GTK_LABEL(part)), text) == 0)
                    return root;
            }
        }
    }
    // Every subtree is searched, including that of a button which did not match, so a button
    // nested anywhere below root is found.
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = findButtonWithLabel(child, text))
            return found;
    }
    return nullptr;
}

std::string text(GtkWidget* editable) { return gtk_editable_get_text(GTK_EDITABLE(editable)); }

// The entry counts as focused when the root's focus widget is the entry or sits inside it, since
// an entry can hand focus to an internal child. An unrooted widget never has focus.
bool hasFocus(GtkWidget* entry)
{
    GtkRoot* root = gtk_widget_get_root(entry);
    GtkWidget* focused = root ? gtk_root_get_focus(root) : nullptr;
    return focused && (focused == entry || gtk_widget_is_ancestor(focused, entry));
}

// Gives an empty string for a missing tooltip, so a comparison never builds a std::string from
// null.
std::string tooltip(GtkWidget* widget)
{
    const char* text = gtk_widget_get_tooltip_text(widget);
    return text ? text : "";
}

class UiViews : public testing::Test {
protected:
    // Each test gets its own in-memory backend, so preference writes stay inside the test and one
    // test's stored address cannot leak into the next.
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        m_backend = GRef<GSettingsBackend>::adopt(g_memory_settings_backend_new());
        settings = app::openPreferences(HUB_BUILD_DATA_DIR "/schemas", m_backend.get());
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 1000, 700);
    }
    // The null check covers a SetUp that ended before the window was made; destroying the window
    // also drops the content set by show().
    void TearDown() override
    {
        if (window)
            gtk_window_destroy(window);
    }
    // The widget is presented and the main loop is pumped until it is mapped. A failed ASSERT_TRUE
    // here only returns from show, and the test body still continues.
    void show(GtkWidget* content)
    {
        gtk_window_set_child(window, content);
        gtk_window_present(window);
        ASSERT_TRUE(testsupport::pumpUntil([&] { return gtk_widget_get_mapped(content); }));
    }
    // GUnique frees the string that g_settings_get_string returns.
    std::string lastEmail() const
    {
        base::GUnique<char> value(g_settings_get_string(settings.get(), "last-email"));
        return value.get();
    }

    // Handed to the views under test, so their writes can be read back through lastEmail().
    GRef<GSettings> settings;
    GtkWindow* window = nullptr;

private:
    // Kept for the fixture's lifetime because settings was opened on it.
    GRef<GSettingsBackend> m_backend;
};

} // namespace

TEST_F(UiViews, SignInScreenSendsTheAddressAndVerifiesAPastedCodeOnce)
{
    uitest::FakeSignIn service;
    ui::LoginView view(service, settings.get());
    show(view.widget());
    GtkWidget* email = findByName(view.widget(), "email");
    GtkWidget* code = findByName(view.widget(), "code");
    GtkWidget* send = findByName(view.widget(), "send");
    GtkWidget* skip = findByName(view.widget(), "skip");
    GtkWidget* message = findByName(view.widget(), "message");
    ASSERT_TRUE(email && code && send && skip && message);
    // The address field has focus once the window appears, and both buttons stay disabled until an
    // address is typed.
    EXPECT_TRUE(testsupport::pumpUntil([&] { return hasFocus(email); }));
    EXPECT_FALSE(gtk_widget_get_sensitive(send));
    EXPECT_FALSE(gtk_widget_get_sensitive(skip));
    EXPECT_FALSE(gtk_widget_get_visible(message));

    // The leading space and the capitals show the split: the setting keeps the raw text, while the
    // service receives the trimmed, lower-cased address.
    gtk_editable_set_text(GTK_EDITABLE(email), " Eva@Firma.CZ");
    EXPECT_EQ(lastEmail(), " Eva@Firma.CZ"); // every edit is remembered at once
    EXPECT_TRUE(gtk_widget_get_sensitive(send));
    g_signal_emit_by_name(email, "activate"); // Return in the field
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].email, "eva@firma.cz");
    // Send stays disabled while the request is pending.
    EXPECT_FALSE(gtk_widget_get_sensitive(send));

    // Completing call 0 stores the normalised address and moves to the code step, naming that
    // address in the subtitle.
    service.succeed(0);
    EXPECT_EQ(lastEmail(), "eva@firma.cz");
    EXPECT_TRUE(gtk_widget_get_mapped(code));
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(findByName(view.widget(), "subtitle")))),
        "Kód jsme poslali na eva@firma.cz.");
    EXPECT_TRUE(testsupport::pumpUntil([&] { return hasFocus(code); }));

    // Setting the whole text imitates a paste. The view strips the space to six digits and starts
    // the verify without any key press.
    gtk_editable_set_text(GTK_EDITABLE(code), "123 456"); // a paste
    EXPECT_TRUE(testsupport::pumpUntil([&] { return text(code) == "123456"; }));
    ASSERT_EQ(service.calls.size(), 2u);
    EXPECT_EQ(service.calls[1].operation, "verify");
    EXPECT_EQ(service.calls[1].code, "123456");

    // A 403 expired-code error clears the field and shows the retry message. The call count stays
    // at two, so the cleared field does not trigger another request.
    service.fail(1, uitest::serviceError(403, "otp_expired", "Token has expired or is invalid"));
    EXPECT_TRUE(testsupport::pumpUntil([&] { return text(code).empty(); }));
    EXPECT_TRUE(gtk_widget_get_visible(message));
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(message))),
        "Kód nesedí nebo vypršel. Zkuste ho opsat znovu, případně si pošlete nový.");
    EXPECT_EQ(service.calls.size(), 2u);

    // Typed one key at a time, letters that the filter drops never stay in the field.
    for (const char* key : { "1", "2", "a", "b" }) {
        // Inserting at the current end imitates typing one character. Pumping after each key lets
        // the view's queued handling run before the next one.
        int end = static_cast<int>(text(code).size());
        gtk_editable_insert_text(GTK_EDITABLE(code), key, -1, &end);
        testsupport::pumpQueuedWork();
    }
    EXPECT_TRUE(testsupport::pumpUntil([&] { return text(code) == "12"; })) << text(code);

    // Back returns to the address step with the normalised address, hides the message and puts
    // focus on the address again.
    g_signal_emit_by_name(findByName(view.widget(), "back"), "clicked");
    EXPECT_TRUE(gtk_widget_get_mapped(email));
    EXPECT_EQ(text(email), "eva@firma.cz");
    EXPECT_FALSE(gtk_widget_get_visible(message));
    EXPECT_TRUE(testsupport::pumpUntil([&] { return hasFocus(email); }));
}

TEST_F(UiViews, SignInScreenStartsWithTheRememberedAddressAndShowsTheStoreNotice)
{
    // Written before the view is built, so the view starts with it and send is enabled at once.
    g_settings_set_string(settings.get(), "last-email", "eva@firma.cz");
    uitest::FakeSignIn service;
    // A notice already set when the view is created is shown straight away.
    service.notice.set(session::Notice::inactiveAccount);
    ui::LoginView view(service, settings.get());
    show(view.widget());
    EXPECT_EQ(text(findByName(view.widget(), "email")), "eva@firma.cz");
    EXPECT_TRUE(gtk_widget_get_sensitive(findByName(view.widget(), "send")));
    GtkWidget* message = findByName(view.widget(), "message");
    EXPECT_TRUE(gtk_widget_get_visible(message));
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(message))),
        "Váš účet v hubu není aktivní. Obraťte se na administrátora.");
    g_signal_emit_by_name(findByName(view.widget(), "send"), "clicked");
    EXPECT_FALSE(gtk_widget_get_visible(message)); // a send clears the notice
}

TEST_F(UiViews, SignInScreenOffersToTryAgainWhileAKeptSessionWaitsForTheHub)
{
    uitest::FakeSignIn service;
    ui::LoginView view(service, settings.get());
    show(view.widget());
    GtkWidget* retry = findByName(view.widget(), "retry");
    EXPECT_FALSE(gtk_widget_get_visible(retry));
    // The retry button follows service.waiting in both directions, and each click counts one
    // retry.
    service.waiting.set(true);
    ASSERT_TRUE(gtk_widget_get_visible(retry));
    EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(retry))), "Zkusit znovu");
    g_signal_emit_by_name(retry, "clicked");
    EXPECT_EQ(service.retries, 1);
    service.waiting.set(false);
    EXPECT_FALSE(gtk_widget_get_visible(retry));
}

TEST_F(UiViews, HeaderBarItemsRouteTheirCommandsToTheShownSection)
{
    uitest::RecordingPages pages;
    int settingsOpened = 0;
    // The lambda counts how often preferences are opened; the second entry is left empty.
    ui::HeaderBarItems items(pages, "2.0", { [&] { ++settingsOpened; }, {} });
    GtkWidget* headerBar = adw_header_bar_new();
    items.packInto(ADW_HEADER_BAR(headerBar));
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(box), headerBar);
    show(box);

    // Badge and texts follow the unread count.
    GtkWidget* bell = findByName(items.notificationsButton(), "notifications");
    EXPECT_FALSE(gtk_widget_get_visible(items.badge()));
    EXPECT_EQ(tooltip(bell), "Notifikace");
    // With three unread, the badge shows 3, the tooltip carries the count and the bell switches to
    // its badged icon.
    items.setUnread(3);
    EXPECT_TRUE(gtk_widget_get_visible(items.badge()));
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(items.badge()))), "3");
    EXPECT_EQ(tooltip(bell), "Notifikace – 3 nepřečtených");
    EXPECT_STREQ(gtk_button_get_icon_name(GTK_BUTTON(bell)), "veltan-bell-badge-symbolic");

    // Nothing is sent without a section.
    g_signal_emit_by_name(bell, "clicked");
    gtk_editable_set_text(GTK_EDITABLE(items.searchField()), "Novák");
    g_signal_emit_by_name(items.searchField(), "activate");
    // With no section, neither the bell nor the search reaches a page, and the search text stays
    // in the field.
    EXPECT_TRUE(pages.log.empty());
    EXPECT_EQ(text(items.searchField()), "Novák");

    // The new-item menu appears with the role's entries.
    EXPECT_FALSE(gtk_widget_get_visible(items.newMenuButton()));
    // Setting the visible sections and a profile makes the new-item menu visible, and the size
    // check confirms it holds two actions.
    const auto worker = { *sections::AppSection::find("prehled"), *sections::AppSection::find("ukoly") };
    items.setVisibleSections(worker);
    items.setProfile(ui::ProfileSummary { "Eva Dvořáková", "eva@firma.cz", "worker", "#14b8a6" });
    EXPECT_TRUE(gtk_widget_get_visible(items.newMenuButton()));
    ASSERT_EQ(items.newActions().size(), 2u);

    // Once a section is set, every command goes to it. Activating the search also empties the
    // field.
    items.setSection(*sections::AppSection::find("ukoly"));
    g_signal_emit_by_name(bell, "clicked");
    g_signal_emit_by_name(items.searchField(), "activate");
    EXPECT_EQ(text(items.searchField()), "");
    GtkPopover* newPopover = gtk_menu_button_get_popover(GTK_MENU_BUTTON(items.newMenuButton()));
    GtkWidget* project = findButtonWithLabel(GTK_WIDGET(newPopover), "Projekt");
    ASSERT_TRUE(project);
    g_signal_emit_by_name(project, "clicked");
    GtkPopover* profilePopover = gtk_menu_button_get_popover(GTK_MENU_BUTTON(items.profileButton().widget()));
    GtkWidget* help = findButtonWithLabel(GTK_WIDGET(profilePopover), "Nápověda");
    GtkWidget* preferences = findButtonWithLabel(GTK_WIDGET(profilePopover), "Nastavení");
    ASSERT_TRUE(help && preferences);
    g_signal_emit_by_name(help, "clicked");
    g_signal_emit_by_name(preferences, "clicked");
    EXPECT_EQ(settingsOpened, 1);
    // The search logs a focus line before its send. Preferences leaves no line because it calls
    // the settingsOpened callback instead of a page, while help loads a path in the section.
    EXPECT_EQ(pages.log,
        (std::vector<std::string> { "send ukoly type=notifications", "focus ukoly",
            "send ukoly query=Novák type=search", "send ukoly kind=project type=new", "load ukoly /napoveda" }));

    // Focus entering the search field delivers the search at once.
    pages.log.clear();
    // Focusing the empty field sends a search with no query, after a focus line. The pump waits
    // because focus handling runs from the main loop.
    gtk_widget_grab_focus(items.searchField());
    EXPECT_TRUE(testsupport::pumpUntil([&] { return pages.log.size() == 2; }));
    EXPECT_EQ(pages.log, (std::vector<std::string> { "focus ukoly", "send ukoly type=search" }));
}

TEST_F(UiViews, ProfileButtonShowsTheAvatarAtTwiceItsSize)
{
    // Without a profile there is no avatar and the menu has three items.
    ui::ProfileButton button("2.0", {});
    EXPECT_FALSE(button.avatar());
    EXPECT_EQ(g_menu_model_get_n_items(button.menu()), 3); // Vzhled, actions, version
    EXPECT_EQ(tooltip(button.widget()), "Profil");

    // A profile adds a fourth menu item and renders a 48×48 texture.
    button.setProfile(ui::ProfileSummary { "jan novák", "jan@firma.cz", "admin", "#ff0000" });
    ASSERT_TRUE(button.avatar());
    EXPECT_EQ(gdk_texture_get_width(button.avatar()), 48);
    EXPECT_EQ(gdk_texture_get_height(button.avatar()), 48);
    EXPECT_EQ(g_menu_model_get_n_items(button.menu()), 4);

    // The circle is the profile's red at the edge and white initials sit in the middle.
    std::vector<guchar> pixels(48 * 48 * 4);
    gdk_texture_download(button.avatar(), pixels.data(), 48 * 4);
    // Gives the first byte of pixel (x, y) in the row-major buffer. For example, (24, 3) starts at
    // (3×48+24)×4 = 672.
    auto at = [&](int x, int y) { return &pixels[static_cast<size_t>((y * 48 + x) * 4)]; };
    // Three pixels down the middle column lies just inside the circle's rim, so the circle's own
    // colour shows there.
    const guchar* edge = at(24, 3); // B, G, R, A
    EXPECT_EQ(edge[2], 255);
    EXPECT_EQ(edge[1], 0);
    EXPECT_EQ(edge[3], 255);
    EXPECT_EQ(at(0, 0)[3], 0); // outside the circle
    // Counts pixels in the central 32×24 block whose blue and green are both above 200. The red
    // circle has green 0, so only the white initials can pass, and more than ten shows that text
    // was painted.
    int white = 0;
    for (int y = 12; y < 36; ++y) {
        for (int x = 8; x < 40; ++x)
            white += at(x, y)[0] > 200 && at(x, y)[1] > 200;
    }
    EXPECT_GT(white, 10);

    // Clearing the profile drops the avatar again.
    button.setProfile(std::nullopt);
    EXPECT_FALSE(button.avatar());
}

TEST_F(UiViews, SidebarLayoutListsSectionsAndProjectsAndFollowsTheSelection)
{
    uitest::RecordingPages pages;
    int signOuts = 0;
    ui::SidebarModel model(pages, [&] { ++signOuts; });
    // Four sections are shown, and projects are set next.
    model.setVisibleSections({ *sections::AppSection::find("prehled"), *sections::AppSection::find("ukoly"),
        *sections::AppSection::find("montaze"), *sections::AppSection::find("nastaveni") });
    std::vector<web::HubProject> projects;
    // Thirteen projects, one more than the sidebar lists, so 12 project rows appear plus the
    // all-projects row.
    for (int i = 1; i <= 13; ++i)
        projects.push_back({ "p" + std::to_string(i), "Projekt " + std::to_string(i), std::nullopt });
    model.setProjects(projects);
    std::vector<std::string> hosted;
    // The host factory records each section it is asked to build, so the test can see when a new
    // detail widget is made.
    ui::SidebarLayout layout(model, [&](const sections::AppSection& section) {
        hosted.push_back(section.key);
        return gtk_label_new(section.label.c_str());
    });
    show(layout.widget());

    // Side by side in a wide window, the sidebar column at its ideal width.
    EXPECT_FALSE(adw_flap_get_folded(layout.flap()));
    EXPECT_FALSE(gtk_widget_get_visible(layout.toggleButton()));
    // Waits for the flap to get a width before comparing it.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return gtk_widget_get_width(adw_flap_get_flap(layout.flap())) > 0; }));
    EXPECT_EQ(gtk_widget_get_width(adw_flap_get_flap(layout.flap())), 230);
    int rows = 0;
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(layout.list())); child;
         child = gtk_widget_get_next_sibling(child))
        rows += GTK_IS_LIST_BOX_ROW(child);
    // 4 sections + 12 project rows + 1 all-projects row = 17 rows.
    EXPECT_EQ(rows, 4 + 12 + 1);
    // The first section is selected at start: the list shows row 0, the window title is its label,
    // and exactly one host has been built.
    EXPECT_EQ(model.selection.get(), "prehled");
    EXPECT_EQ(gtk_list_box_row_get_index(gtk_list_box_get_selected_row(layout.list())), 0);
    EXPECT_STREQ(gtk_window_get_title(window), "Přehled");
    EXPECT_EQ(hosted, (std::vector<std::string> { "prehled" }));

    // The projects follow the second section, so index 3 is the second project. Its page lives in
    // the ukoly section, which builds the ukoly host and loads the project path there.
    gtk_list_box_select_row(layout.list(), gtk_list_box_get_row_at_index(layout.list(), 3)); // Projekt 2
    EXPECT_EQ(model.selection.get(), "projekt:p2");
    EXPECT_STREQ(gtk_window_get_title(window), "Projekt 2");
    EXPECT_EQ(hosted, (std::vector<std::string> { "prehled", "ukoly" }));
    // Choosing the ukoly section itself reuses that host and only sends it home.
    gtk_list_box_select_row(layout.list(), gtk_list_box_get_row_at_index(layout.list(), 1)); // Úkoly
    EXPECT_EQ(hosted, (std::vector<std::string> { "prehled", "ukoly" })); // same section, same host
    EXPECT_EQ(pages.log, (std::vector<std::string> { "load ukoly /ukoly/projekty/p2", "home ukoly" }));

    // A vanished section empties the detail column; the list shows no selection.
    model.select("montaze");
    model.setVisibleSections({ *sections::AppSection::find("prehled") });
    EXPECT_FALSE(layout.detail());
    EXPECT_FALSE(gtk_list_box_get_selected_row(layout.list()));
    EXPECT_STREQ(gtk_window_get_title(window), "VELTAN Hub");

    // Dismissing the confirmation leaves the session alone.
    model.requestSignOut();
    ASSERT_TRUE(layout.signOutDialog());
    auto* dialog = ADW_MESSAGE_DIALOG(layout.signOutDialog());
    EXPECT_TRUE(testsupport::pumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }));
    EXPECT_STREQ(adw_message_dialog_get_heading(dialog), "Odhlásit se z VELTAN Hub?");
    EXPECT_STREQ(adw_message_dialog_get_response_label(dialog, "signout"), "Odhlásit");
    adw_message_dialog_response(dialog, "cancel");
    EXPECT_EQ(signOuts, 0);
    EXPECT_FALSE(model.confirmSignOut.get());

    // A second request opens the dialog again, and the signout response calls the callback once.
    model.requestSignOut();
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(layout.signOutDialog()), "signout");
    EXPECT_EQ(signOuts, 1);
}

TEST_F(UiViews, ANarrowWindowFoldsTheSidebarBehindItsHeaderButton)
{
    uitest::RecordingPages pages;
    ui::SidebarModel model(pages, {});
    model.setVisibleSections({ *sections::AppSection::find("prehled"), *sections::AppSection::find("ukoly"),
        *sections::AppSection::find("nastaveni") });
    ui::SidebarLayout layout(
        model, [](const sections::AppSection& section) { return gtk_label_new(section.label.c_str()); });
    // At 400 wide the layout must fold, and its minimum width may not exceed kCompactWidth, so the
    // window can still shrink to the compact size.
    gtk_window_set_default_size(window, 400, 600);
    show(layout.widget());

    ASSERT_TRUE(testsupport::pumpUntil([&] { return adw_flap_get_folded(layout.flap()); }));
    EXPECT_TRUE(gtk_widget_get_visible(layout.toggleButton()));
    EXPECT_FALSE(adw_flap_get_reveal_flap(layout.flap()));
    int minimum = 0;
    gtk_widget_measure(layout.widget(), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr, nullptr, nullptr);
    EXPECT_LE(minimum, ui::SidebarLayout::kCompactWidth);

    // The header button opens the sidebar; choosing a row shows its page and closes it.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(layout.toggleButton()), TRUE);
    EXPECT_TRUE(adw_flap_get_reveal_flap(layout.flap()));
    // Index 2 is the third visible section.
    GtkListBoxRow* settingsRow = gtk_list_box_get_row_at_index(layout.list(), 2);
    // The row is both selected and activated, as a click would do; the flap closes and the toggle
    // goes back off.
    gtk_list_box_select_row(layout.list(), settingsRow);
    g_signal_emit_by_name(layout.list(), "row-activated", settingsRow);
    EXPECT_EQ(model.selection.get(), "nastaveni");
    EXPECT_FALSE(adw_flap_get_reveal_flap(layout.flap()));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(layout.toggleButton())));

    // Wide again, side by side.
    gtk_window_set_default_size(window, 1000, 600);
    EXPECT_TRUE(testsupport::pumpUntil([&] { return !adw_flap_get_folded(layout.flap()); }));
    EXPECT_FALSE(gtk_widget_get_visible(layout.toggleButton()));
}

TEST_F(UiViews, EverySectionStaysInSightBelowManyProjects)
{
    // An admin's ten sections and fourteen projects, in a 1366 × 700 screen's window below
    // its header bar.
    uitest::RecordingPages pages;
    ui::SidebarModel model(pages, {});
    // All sections and 14 projects are shown in a window 650 high.
    std::vector<sections::AppSection> all = sections::AppSection::all();
    model.setVisibleSections(all);
    std::vector<web::HubProject> projects;
    for (int i = 1; i <= 14; ++i)
        projects.push_back({ "p" + std::to_string(i), "Projekt " + std::to_string(i), std::nullopt });
    model.setProjects(projects);
    ui::SidebarLayout layout(
        model, [](const sections::AppSection& section) { return gtk_label_new(section.label.c_str()); });
    gtk_window_set_default_size(window, 1366, 650);
    show(layout.widget());

    // The flap's widget is a scrolled window; its vertical adjustment shows whether the rows fit.
    GtkAdjustment* scroll = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(adw_flap_get_flap(layout.flap())));
    // The rows fit when upper (content height) is at most the page size (visible height).
    // Requiring a non-zero page keeps an unallocated sidebar from passing.
    ASSERT_TRUE(testsupport::pumpUntil([&] {
        return gtk_adjustment_get_page_size(scroll) > 0
            && gtk_adjustment_get_upper(scroll) <= gtk_adjustment_get_page_size(scroll);
    })) << "the rows reach "
        << gtk_adjustment_get_upper(scroll) << " in a sidebar " << gtk_adjustment_get_page_size(scroll) << " high";
    std::vector<std::string> sectionRows;
    bool allProjects = false;
    // Collects the section rows and notes whether an all-projects row exists.
    for (const auto& row : model.rows.get()) {
        if (row.kind == ui::SidebarRow::Kind::section)
            sectionRows.push_back(row.tag);
        allProjects = allProjects || row.kind == ui::SidebarRow::Kind::allProjects;
    }
    // Every section keeps a row even though fewer project rows fit at this height.
    EXPECT_EQ(sectionRows.size(), all.size());
    EXPECT_TRUE(allProjects) << "the projects left out are reached through the all-projects row";

    // A taller window lists twelve projects again.
    gtk_window_set_default_size(window, 1366, 1200);
    EXPECT_TRUE(testsupport::pumpUntil([&] { return model.rows.get().size() == all.size() + 12 + 1; }));
}

TEST_F(UiViews, TheKeyboardStaysOnTheSelectedRowWhenTheProjectsArrive)
{
    uitest::RecordingPages pages;
    ui::SidebarModel model(pages, {});
    model.setVisibleSections({ *sections::AppSection::find("prehled"), *sections::AppSection::find("ukoly") });
    ui::SidebarLayout layout(
        model, [](const sections::AppSection& section) { return gtk_label_new(section.label.c_str()); });
    show(layout.widget());
    // The section is selected after the window is shown.
    model.select("ukoly");
    // The shown row has the keyboard when the window appears.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return hasFocus(GTK_WIDGET(layout.list())); }));

    // The page reports its projects: every row is made anew, and the focus moves to the new
    // row of the same selection instead of leaving the list.
    model.setProjects({ { "p1", "Projekt 1", std::nullopt }, { "p2", "Projekt 2", std::nullopt } });
    GtkWidget* focused = gtk_root_get_focus(GTK_ROOT(window));
    ASSERT_TRUE(focused && GTK_IS_LIST_BOX_ROW(focused));
    EXPECT_EQ(GTK_LIST_BOX_ROW(focused), gtk_list_box_get_selected_row(layout.list()));
    EXPECT_EQ(gtk_list_box_row_get_index(GTK_LIST_BOX_ROW(focused)), 1);
}

TEST_F(UiViews, AnOpenSignOutConfirmationGoesWithTheLayout)
{
    uitest::RecordingPages pages;
    ui::SidebarModel model(pages, {});
    model.setVisibleSections({ *sections::AppSection::find("prehled") });
    // A null host factory is enough here because only the dialog is checked.
    auto layout = std::make_unique<ui::SidebarLayout>(model, nullptr);
    show(layout->widget());
    model.requestSignOut();
    // The test takes its own reference, so the dialog object can still be inspected after the
    // layout is destroyed.
    auto dialog = GRef<GtkWidget>::retain(layout->signOutDialog());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(gtk_widget_get_visible(dialog.get()));
    // The content is detached from the window first, so resetting the layout tears it down.
    gtk_window_set_child(window, nullptr);
    layout.reset();
    // The dialog is hidden once the layout that opened it is gone.
    EXPECT_FALSE(gtk_widget_get_visible(dialog.get()));
}
