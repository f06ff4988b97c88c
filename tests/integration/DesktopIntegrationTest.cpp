// The desktop side of the client against the real things: page notifications through a
// notification server on the test session bus, the launcher count as a D-Bus signal, the find
// bar and the page zoom over real web views, spell checking with the Czech dictionary, and
// the autostart entry.
#include "app/Preferences.hpp"
#include "base/GUnique.hpp"
#include "desktop/Autostart.hpp"
#include "desktop/DesktopNotifications.hpp"
#include "desktop/LauncherEntry.hpp"
#include "desktop/SpellChecking.hpp"
#include "desktop/ZoomMemory.hpp"
#include "support/gtk/NotificationServer.hpp"
#include "support/gtk/WebPoolFixture.hpp"
#include "ui/FindBar.hpp"

#define G_SETTINGS_ENABLE_BACKEND
#include <algorithm>
#include <fstream>
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>

using namespace testsupport;

namespace {

// Asks for the permission and raises one notification; a click on it is recorded.
const char* kNotifyingPage = R"(<!doctype html><html><head><title>Úkoly</title></head><body><script>
window.__permission = null;
window.__clicked = 0;
window.raise = function (title, body) {
  Notification.requestPermission().then(function (permission) {
    window.__permission = permission;
    if (permission !== 'granted') return;
    var n = new Notification(title, { body: body });
    n.onclick = function () { window.__clicked += 1; };
  });
};
</script></body></html>)";

std::string encodeUri(const std::string& text)
{
    char* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    std::string result = escaped;
    g_free(escaped);
    return result;
}

class DesktopIntegration : public WebPoolFixture {
protected:
    void SetUp() override
    {
        WebPoolFixture::SetUp();
        if (IsSkipped())
            return;
        backend = base::GRef<GSettingsBackend>::adopt(g_memory_settings_backend_new());
        settings = app::openPreferences(HUB_BUILD_DATA_DIR "/schemas", backend.get());
        ASSERT_TRUE(settings);
    }

    base::GRef<GSettingsBackend> backend;
    base::GRef<GSettings> settings;
};

class PageNotifications : public DesktopIntegration {
protected:
    void SetUp() override
    {
        DesktopIntegration::SetUp();
        if (IsSkipped())
            return;
        // A unique instance of its own on the test bus, as the client is on the user's; each
        // test its own name, as one that went may keep its name for a while.
        static int instances = 0;
        application = base::GRef<GtkApplication>::adopt(gtk_application_new(
            ("cz.veltan.Hub.NotificationTest" + std::to_string(++instances)).c_str(), G_APPLICATION_NON_UNIQUE));
        ASSERT_TRUE(g_application_register(G_APPLICATION(application.get()), nullptr, nullptr));
        ASSERT_TRUE(desktop.waitUntilOwned());
        notifications = std::make_unique<desktop::DesktopNotifications>(G_APPLICATION(application.get()),
            settings.get(), server->hubURL("/"), [this](const std::string& key) { sectionsShown.push_back(key); });
        viewCreated = pool->viewCreated.connect(
            [this](const std::string& key, WebKitWebView* view) { notifications->watch(key, view); });
        server->serveHtml("/ukoly", kNotifyingPage);
    }

    void TearDown() override
    {
        viewCreated.disconnect();
        notifications.reset();
        DesktopIntegration::TearDown();
    }

    static void raise(WebKitWebView* view, const std::string& title, const std::string& body)
    {
        evaluate(view, "window.raise(" + jsString(title) + ", " + jsString(body) + "), true");
    }
    static std::string jsString(const std::string& text) { return "decodeURIComponent('" + encode(text) + "')"; }
    static std::string encode(const std::string& text)
    {
        char* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
        std::string result = escaped;
        g_free(escaped);
        return result;
    }

    NotificationServer desktop;
    base::GRef<GtkApplication> application;
    std::unique_ptr<desktop::DesktopNotifications> notifications;
    std::vector<std::string> sectionsShown;
    sigc::connection viewCreated;
};

TEST_F(PageNotifications, AHubPagesNotificationIsShownAndItsClickReachesThePageAndTheSection)
{
    WebKitWebView* view = show(section("ukoly", "/ukoly"));
    raise(view, "Nová zpráva", "Zakázka Z-2024-118 čeká na schválení.");
    ASSERT_TRUE(waitForScript(view, "window.__permission === 'granted'"));
    ASSERT_TRUE(pumpUntil([&] { return desktop.shown().size() == 1; })) << "no desktop notification";

    const auto& shown = desktop.shown().front();
    EXPECT_EQ(shown.summary, "Nová zpráva");
    EXPECT_EQ(shown.body, "Zakázka Z-2024-118 čeká na schválení.");
    // The bubble can be clicked: it carries a default action.
    EXPECT_NE(std::find(shown.actions.begin(), shown.actions.end(), "default"), shown.actions.end());

    desktop.click(shown.id);
    ASSERT_TRUE(waitForScript(view, "window.__clicked === 1")) << "the click did not reach the page";
    EXPECT_EQ(sectionsShown, std::vector<std::string> { "ukoly" });
}

TEST_F(PageNotifications, WhatAPageSaysIsBoundedPlainText)
{
    // A title that would read "Fakturaexe.pdf" and a body far longer than any bubble.
    WebKitWebView* view = show(section("ukoly", "/ukoly"));
    raise(view, "Faktura\u202Efdp.exe\u0007", "Řádek\nDruhý" + std::string(2000, 'x'));
    ASSERT_TRUE(pumpUntil([&] { return desktop.shown().size() == 1; })) << "no desktop notification";
    const auto& shown = desktop.shown().front();
    EXPECT_EQ(shown.summary, "Fakturafdp.exe");
    EXPECT_EQ(shown.body.rfind("Řádek\nDruhý", 0), 0u);
    EXPECT_EQ(shown.body.size(), std::string("Řádek\nDruhý").size() + 500 - 11);
}

TEST_F(PageNotifications, ANotificationIsForgottenWhenItsPageGoes)
{
    WebKitWebView* view = show(section("ukoly", "/ukoly"));
    raise(view, "Nová zpráva", "Zakázka čeká.");
    ASSERT_TRUE(pumpUntil([&] { return desktop.shown().size() == 1; })) << "no desktop notification";
    EXPECT_EQ(notifications->keptCount(), 1u);
    // The window and its pages go, as when the user closes a window.
    for (GtkWindow* window : windows)
        gtk_window_destroy(window);
    windows.clear();
    views.reset();
    EXPECT_TRUE(pumpUntil([&] { return notifications->keptCount() == 0; })) << "still kept after its page went";
}

// A server that reads the body as markup gets a page's "<" and "&" escaped; one that reads
// text gets them as they are. Either way the user sees the page's text, not its markup.
class PageNotificationsOnAMarkupServer : public PageNotifications {
protected:
    void SetUp() override
    {
        desktop.announceBodyMarkup(true);
        PageNotifications::SetUp();
    }
};

TEST_F(PageNotifications, MarkupInABodyStaysTextOnAServerThatReadsText)
{
    WebKitWebView* view = show(section("ukoly", "/ukoly"));
    ASSERT_TRUE(pumpUntil([&] { return desktop.capabilityQueries() > 0; })) << "the server was never asked";
    pumpQueuedWork();
    raise(view, "<b>Zakázka</b>", "<a href=\"https://jinde.example\">A & B</a>");
    ASSERT_TRUE(pumpUntil([&] { return desktop.shown().size() == 1; })) << "no desktop notification";
    EXPECT_EQ(desktop.shown().front().summary, "<b>Zakázka</b>");
    EXPECT_EQ(desktop.shown().front().body, "<a href=\"https://jinde.example\">A & B</a>");
}

TEST_F(PageNotificationsOnAMarkupServer, MarkupInABodyIsEscaped)
{
    WebKitWebView* view = show(section("ukoly", "/ukoly"));
    ASSERT_TRUE(pumpUntil([&] { return desktop.capabilityQueries() > 0; })) << "the server was never asked";
    pumpQueuedWork();
    raise(view, "<b>Zakázka</b>", "<a href=\"https://jinde.example\">A & B</a>");
    ASSERT_TRUE(pumpUntil([&] { return desktop.shown().size() == 1; })) << "no desktop notification";
    // The summary is text by the protocol's own rule.
    EXPECT_EQ(desktop.shown().front().summary, "<b>Zakázka</b>");
    EXPECT_EQ(desktop.shown().front().body, "&lt;a href=&quot;https://jinde.example&quot;&gt;A &amp; B&lt;/a&gt;");
}

TEST_F(PageNotifications, AHubPageHasThePermissionWithoutAsking)
{
    // The engine refuses a question asked without a click; a hub page need not ask at all.
    server->serveHtml("/on-load", R"(<!doctype html><script>
window.__permission = Notification.permission;
if (window.__permission === 'granted') new Notification('Bez ptaní', { body: 'Hned po načtení.' });
</script>)");
    WebKitWebView* view = show(section("ukoly", "/on-load"));
    EXPECT_EQ(evaluate(view, "window.__permission"), "\"granted\"");
    ASSERT_TRUE(pumpUntil([&] { return desktop.shown().size() == 1; })) << "no desktop notification";
    EXPECT_EQ(desktop.shown().front().summary, "Bez ptaní");
}

TEST_F(PageNotifications, TheSettingTurnsThemOff)
{
    WebKitWebView* view = show(section("ukoly", "/ukoly"));
    g_settings_set_boolean(settings.get(), "notifications", FALSE);
    raise(view, "Vypnuto", "Toto se nemá ukázat.");
    ASSERT_TRUE(waitForScript(view, "window.__permission === 'granted'"));
    // Turned on again, the next one shows: only it reaches the server.
    g_settings_set_boolean(settings.get(), "notifications", TRUE);
    raise(view, "Zapnuto", "Toto ano.");
    ASSERT_TRUE(pumpUntil([&] { return !desktop.shown().empty(); }));
    pumpQueuedWork();
    ASSERT_EQ(desktop.shown().size(), 1u);
    EXPECT_EQ(desktop.shown().front().summary, "Zapnuto");
}

TEST_F(PageNotifications, AMutedSectionKeepsThemInItsPageAndABurstIsToldAsOne)
{
    server->serveHtml("/zakazky", kNotifyingPage);
    const gchar* muted[] = { "zakazky", nullptr };
    g_settings_set_strv(settings.get(), "muted-sections", muted);
    WebKitWebView* orders = show(section("zakazky", "/zakazky"));
    WebKitWebView* tasks = show(section("ukoly", "/ukoly"));
    // Both pages live in one web process, whose messages arrive in order: the muted one is
    // handled before the next.
    raise(orders, "Ztlumeno", "Toto se nemá ukázat.");
    ASSERT_TRUE(waitForScript(orders, "window.__permission === 'granted'"));
    raise(tasks, "Úkol 1", "");
    ASSERT_TRUE(pumpUntil([&] { return desktop.shown().size() == 1; }));
    pumpQueuedWork();
    ASSERT_EQ(desktop.shown().size(), 1u);
    EXPECT_EQ(desktop.shown().front().summary, "Úkol 1");

    // Four more in a row: two on their own, then the section's summary, replaced as it grows.
    for (int i = 2; i <= 5; ++i)
        raise(tasks, "Úkol " + std::to_string(i), "");
    ASSERT_TRUE(pumpUntil([&] {
        return !desktop.shown().empty() && desktop.shown().back().summary == "5 nových oznámení v sekci Úkoly";
    })) << "no summary of the burst";
    std::vector<std::string> summaries;
    for (const auto& shown : desktop.shown())
        summaries.push_back(shown.summary);
    EXPECT_EQ(summaries,
        (std::vector<std::string> {
            "Úkol 1", "Úkol 2", "Úkol 3", "4 nová oznámení v sekci Úkoly", "5 nových oznámení v sekci Úkoly" }));
}

TEST_F(PageNotifications, AForeignFrameInAHubPageIsRefused)
{
    // Another site framed by a hub page, when the page tells it to, asks for the permission and
    // raises a notification whatever the answer (as a hostile frame would), then tells the page
    // what it got.
    server->serveHtml("/frame", R"(<!doctype html><script>
window.addEventListener('message', function () {
  var tell = function (what) { parent.postMessage(what, '*'); };
  var raise = function (what) {
    try { new Notification('Cizí rámec', { body: 'Toto se nemá ukázat.' }); } catch (e) { what += '/' + e.name; }
    tell(what + '/' + Notification.permission);
  };
  try {
    Notification.requestPermission().then(function (p) { raise('permission:' + p); },
                                          function (e) { raise('permission:' + e.name); });
  } catch (e) { raise('permission:' + e.name); }
});
</script>)");
    server->serveHtml("/with-frame",
        std::string(kNotifyingPage)
            .replace(std::string(kNotifyingPage).find("</body>"), 7,
                "<script>window.__frameLoaded = false; window.__answer = null;"
                "window.addEventListener('message', function (e) { window.__answer = e.data; });</script>"
                "<iframe id=f onload='window.__frameLoaded = true' src='"
                    + server->foreignURL("/frame") + "'></iframe></body>"));
    WebKitWebView* view = show(section("ukoly", "/with-frame"));
    ASSERT_TRUE(waitForScript(view, "window.__frameLoaded === true"));
    evaluate(view, "document.getElementById('f').contentWindow.postMessage('ask', '*'), true");
    ASSERT_TRUE(waitForScript(view, "window.__answer !== null"));
    const auto answer = evaluate(view, "window.__answer");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->find("granted"), std::string::npos) << *answer;

    // The hub page's own notification after the frame's attempt: once it is shown, the frame's
    // would have been shown before it.
    raise(view, "Ze stránky", "Toto ano.");
    ASSERT_TRUE(pumpUntil([&] { return !desktop.shown().empty(); })) << "no desktop notification";
    pumpQueuedWork();
    std::vector<std::string> summaries;
    for (const auto& shown : desktop.shown())
        summaries.push_back(shown.summary);
    EXPECT_EQ(summaries, std::vector<std::string> { "Ze stránky" });
}

TEST(LauncherEntry, PublishesTheUnreadCountOnTheSessionBus)
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(bus);
    struct Update {
        std::string uri;
        gint64 count;
        bool visible;
    };
    std::vector<Update> updates;
    guint subscription = g_dbus_connection_signal_subscribe(
        bus, nullptr, desktop::LauncherEntry::kInterface, "Update", desktop::LauncherEntry::kObjectPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data) {
            const char* uri = nullptr;
            GVariant* properties = nullptr;
            g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
            Update update { uri, -1, false };
            gboolean visible = FALSE;
            g_variant_lookup(properties, "count", "x", &update.count);
            g_variant_lookup(properties, "count-visible", "b", &visible);
            update.visible = visible;
            g_variant_unref(properties);
            static_cast<std::vector<Update>*>(data)->push_back(update);
        },
        &updates, nullptr);

    base::Observable<int> unread { 3 };
    {
        desktop::LauncherEntry entry(bus, unread);
        ASSERT_TRUE(pumpUntil([&] { return updates.size() == 1; }));
        unread.set(7);
        ASSERT_TRUE(pumpUntil([&] { return updates.size() == 2; }));
        // Sign-out empties the pool's count: the badge goes.
        unread.set(0);
        ASSERT_TRUE(pumpUntil([&] { return updates.size() == 3; }));
    }
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_object_unref(bus);

    for (const auto& update : updates)
        EXPECT_EQ(update.uri, "application://cz.veltan.Hub.desktop");
    EXPECT_EQ(updates[0].count, 3);
    EXPECT_TRUE(updates[0].visible);
    EXPECT_EQ(updates[1].count, 7);
    EXPECT_TRUE(updates[1].visible);
    EXPECT_EQ(updates[2].count, 0);
    EXPECT_FALSE(updates[2].visible);
}

TEST_F(DesktopIntegration, TheFindBarCountsAndStepsThroughMatches)
{
    server->serveHtml("/ukoly",
        "<!doctype html><meta charset=utf-8><p id=a>Okno v kuchyni, okno v pokoji.</p>"
        "<p id=b>Třetí OKNO a dveře.</p>");
    WebKitWebView* view = show(section("ukoly", "/ukoly"));
    ui::FindBar bar([view] { return view; });
    window(bar.widget());
    bar.open();
    EXPECT_TRUE(bar.isOpen());

    struct Row {
        const char* text;
        const char* status;
    };
    for (Row row : { Row { "okno", "3 shody" }, Row { "dveře", "1 shoda" }, Row { "o", "8 shod" }, Row { "", "" },
             Row { "střecha", "Nenalezeno" } }) {
        gtk_editable_set_text(GTK_EDITABLE(bar.entry()), row.text);
        EXPECT_TRUE(pumpUntil([&] { return bar.status() == row.status; })) << row.text << ": " << bar.status();
    }

    // The match the page shows is its selection: the paragraph and where in it the match starts.
    const std::string shownMatch = "(function () { var s = getSelection(); if (!s.rangeCount) return 'none';"
                                   " var r = s.getRangeAt(0); return r.startContainer.parentNode.id + ':' +"
                                   " r.startOffset; })()";
    auto shows = [&](const std::string& match) {
        const bool shown = waitForScript(view, shownMatch + " === '" + match + "'");
        return shown ? testing::AssertionSuccess()
                     : testing::AssertionFailure()
                << "the page shows " << evaluate(view, shownMatch).value_or("?") << ", not " << match;
    };
    gtk_editable_set_text(GTK_EDITABLE(bar.entry()), "okno");
    ASSERT_TRUE(pumpUntil([&] { return bar.status() == "3 shody"; }));
    // Where the search starts depends on what the earlier searches left selected; from there,
    // next and previous walk the three matches in document order, round the end.
    const std::vector<std::string> matches { "a:0", "a:16", "b:6" };
    ASSERT_TRUE(waitForScript(view, shownMatch + " !== 'none'"));
    const std::string first = evaluate(view, shownMatch).value_or("");
    const auto found = std::find_if(
        matches.begin(), matches.end(), [&](const std::string& match) { return first == "\"" + match + "\""; });
    ASSERT_NE(found, matches.end()) << "the first match shown is " << first;
    const auto at = [&](std::ptrdiff_t steps) {
        const auto size = static_cast<std::ptrdiff_t>(matches.size());
        return matches[static_cast<std::size_t>((((found - matches.begin()) + steps) % size + size) % size)];
    };
    bar.next();
    EXPECT_TRUE(shows(at(1)));
    bar.next();
    EXPECT_TRUE(shows(at(2)));
    bar.previous();
    EXPECT_TRUE(shows(at(1)));
    bar.close();
    EXPECT_FALSE(bar.isOpen());
    EXPECT_TRUE(pumpUntil([&] { return bar.status().empty(); }));
}

TEST_F(DesktopIntegration, ZoomIsKeptPerSectionInThePreferences)
{
    server->serveHtml("/ukoly", "<p>Úkoly</p>");
    WebKitWebView* view = show(section("ukoly", "/ukoly"));
    desktop::ZoomMemory zoom(settings.get());
    EXPECT_DOUBLE_EQ(zoom.levelOf("ukoly"), 1.0);
    zoom.apply("ukoly", view, 1.25);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view), 1.25);

    // Another run reads the same preferences.
    auto again = app::openPreferences(HUB_BUILD_DATA_DIR "/schemas", backend.get());
    desktop::ZoomMemory later(again.get());
    EXPECT_DOUBLE_EQ(later.levelOf("ukoly"), 1.25);
    EXPECT_DOUBLE_EQ(later.levelOf("montaze"), 1.0);

    zoom.apply("ukoly", view, 1.0);
    EXPECT_DOUBLE_EQ(later.levelOf("ukoly"), 1.0);
    g_autoptr(GVariant) stored = g_settings_get_value(settings.get(), "zoom-levels");
    EXPECT_EQ(g_variant_n_children(stored), 0u) << "the default level is not stored";
}

// Pixels of the view's picture that are clearly red between the rows `top` and `bottom`: the
// engine's underline of a misspelled word (the page itself has no red).
int redPixels(WebKitWebView* view, int top = 0, int bottom = std::numeric_limits<int>::max())
{
    GdkTexture* texture = nullptr;
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer out) {
            *static_cast<GdkTexture**>(out)
                = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        },
        &texture);
    if (!pumpUntil([&] { return texture != nullptr; }))
        return -1;
    const int width = gdk_texture_get_width(texture);
    const int height = gdk_texture_get_height(texture);
    std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width) * 4);
    g_object_unref(texture);
    int red = 0;
    // Cairo's order on little-endian machines: blue, green, red, alpha.
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y) {
        for (int x = 0; x < width; ++x) {
            const guchar* pixel = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            if (pixel[2] > 180 && pixel[1] < 90 && pixel[0] < 90)
                ++red;
        }
    }
    return red;
}

TEST_F(DesktopIntegration, SpellCheckingStartsAtTheFirstTextFieldAndMarksAMisspelledCzechWord)
{
    WebKitWebContext* context = pool->engine().context();
    desktop::SpellCheckingOnFirstEdit spelling(context);
    server->serveHtml("/ukoly",
        "<!doctype html><meta charset=utf-8><body style='background:white;margin:0'>"
        "<p id=p>Zakázka 2024-117</p><input id=r readonly value='Zakázka 2024-117'>"
        "<textarea id=t spellcheck=true style='display:block;font-size:24px;width:600px;height:80px'></textarea>"
        "<textarea id=u spellcheck=true style='display:block;font-size:24px;width:600px;height:80px'></textarea>"
        "</body>");
    WebKitWebView* view = show(section("ukoly", "/ukoly"));
    spelling.watch(view);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    // Reading and selecting page text loads no dictionary, not even in a read-only field;
    // the caret in a text field does. The engine reports the editor state of a selection by
    // the next frame it draws: once copying is possible, or two frames later, the watcher has
    // seen the selection.
    WebKitEditorState* editor = webkit_web_view_get_editor_state(view);
    evaluate(view, "getSelection().selectAllChildren(document.getElementById('p')), true");
    ASSERT_TRUE(pumpUntil([&] { return webkit_editor_state_is_copy_available(editor); }));
    EXPECT_FALSE(spelling.enabled()) << "selecting page text turned spell checking on";
    evaluate(view, "document.getElementById('r').focus(), document.getElementById('r').select(), true");
    evaluate(view,
        "window.__frames = 0; requestAnimationFrame(function () { requestAnimationFrame(function () {"
        " window.__frames = 2; }); }), true");
    ASSERT_TRUE(waitForScript(view, "window.__frames === 2"));
    pumpQueuedWork();
    EXPECT_FALSE(spelling.enabled()) << "a read-only field turned spell checking on";
    EXPECT_FALSE(webkit_web_context_get_spell_checking_enabled(context));
    evaluate(view, "document.getElementById('t').focus(), true");
    ASSERT_TRUE(pumpUntil([&] { return spelling.enabled(); }));
    EXPECT_TRUE(webkit_web_context_get_spell_checking_enabled(context));
    // Typed as a person types: the engine checks a word when the next one starts. A correct
    // sentence in the first field, then a misspelled word in the second: once that one is
    // marked, the first field's words have been checked too.
    auto typeText = [&](const char* field, const char* text) {
        evaluate(view,
            std::string("var t = document.getElementById('") + field
                + "'); t.focus(); t.value = ''; "
                  "document.execCommand('insertText', false, decodeURIComponent('"
                + encodeUri(text) + "')), true");
    };
    auto rows = [&](const char* field) {
        const auto top = evaluate(
            view, std::string("Math.floor(document.getElementById('") + field + "').getBoundingClientRect().top)");
        const auto bottom = evaluate(
            view, std::string("Math.ceil(document.getElementById('") + field + "').getBoundingClientRect().bottom)");
        return std::pair { std::stoi(top.value_or("0")), std::stoi(bottom.value_or("0")) };
    };
    const auto [correctTop, correctBottom] = rows("t");
    const auto [misspelledTop, misspelledBottom] = rows("u");
    ASSERT_LE(correctBottom, misspelledTop);
    typeText("t", "Dobrý den, posílám nabídku ");
    typeText("u", "Dobrý den, posílám nabýdku ");
    EXPECT_TRUE(pumpUntil([&] { return redPixels(view, misspelledTop, misspelledBottom) > 10; }))
        << "the misspelled word was not marked";
    EXPECT_EQ(redPixels(view, correctTop, correctBottom), 0) << "a correct Czech sentence was marked";
}

TEST(Autostart, TheEntryIsWrittenAndRemovedInTheUsersConfigFolder)
{
    const auto file = desktop::autostartFile();
    EXPECT_EQ(file, std::filesystem::path(g_get_user_config_dir()) / "autostart/cz.veltan.Hub.desktop");
    ASSERT_TRUE(desktop::setStartAtLogin(true));
    EXPECT_TRUE(desktop::startsAtLogin());
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Exec=/"), std::string::npos);
    // The desktop reads it as an application entry.
    GKeyFile* entry = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(entry, file.c_str(), G_KEY_FILE_NONE, nullptr));
    base::GUnique<char> name(g_key_file_get_string(entry, "Desktop Entry", "Name", nullptr));
    base::GUnique<char> type(g_key_file_get_string(entry, "Desktop Entry", "Type", nullptr));
    g_key_file_free(entry);
    EXPECT_STREQ(name.get(), "VELTAN Hub");
    EXPECT_STREQ(type.get(), "Application");

    ASSERT_TRUE(desktop::setStartAtLogin(false));
    EXPECT_FALSE(desktop::startsAtLogin());
    EXPECT_TRUE(desktop::setStartAtLogin(false)) << "removing a missing entry is no failure";
}

} // namespace
