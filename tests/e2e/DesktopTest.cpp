// The client on the desktop, as a worker meets it: the keyboard shortcuts, the unread count
// on the launcher, page notifications as desktop notifications, and hub addresses handed
// to the running client.
#include "base/GRef.hpp"
#include "e2e/HubClientTest.hpp"
#include "e2e/Polling.hpp"
#include "support/gtk/NotificationServer.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gio/gio.h>
#include <string>
#include <vector>

using nlohmann::json;

namespace e2e {
namespace {

    auto loaded(const std::string& path)
    {
        return [path](const json& report) { return isLoaded(report, path); };
    }

    // The page's width in CSS pixels as the page last reported it from `from` on.
    std::optional<int> viewportWidth(const json& reports, const std::string& path, std::size_t from = 0)
    {
        std::optional<int> width;
        for (std::size_t i = from; i < reports.size(); ++i) {
            const auto& report = reports[i];
            if (textOf(report, "event") == "viewport" && textOf(report, "path") == path && report.contains("width")
                && report["width"].is_number_integer())
                width = report["width"].get<int>();
        }
        return width;
    }

    class Desktop : public HubClientTest {
    protected:
        void SetUp() override
        {
            HubClientTest::SetUp();
            if (IsSkipped() || HasFatalFailure())
                return;
            // The client's decisions go to its output, where a test may look for one.
            g_setenv("G_MESSAGES_DEBUG", "cz.veltan.Hub", TRUE);
            ASSERT_NO_FATAL_FAILURE(launchSignedIn(kWorker));
        }

        // Sets one of the application's stateful boolean actions (org.gtk.Actions), as the
        // desktop shell does; false when the client did not answer.
        static bool setActionState(const char* action, bool enabled)
        {
            auto bus = base::GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
            if (!bus)
                return false;
            GVariant* reply
                = g_dbus_connection_call_sync(bus.get(), "cz.veltan.Hub", "/cz/veltan/Hub", "org.gtk.Actions",
                    "SetState", g_variant_new("(sva{sv})", action, g_variant_new_boolean(enabled), nullptr), nullptr,
                    G_DBUS_CALL_FLAGS_NONE, kStepTimeoutMs, nullptr, nullptr);
            if (reply)
                g_variant_unref(reply);
            return reply != nullptr;
        }
    };

    TEST_F(Desktop, ControlWithANumberShowsThatSectionOfTheSidebar)
    {
        // A worker's sidebar: Přehled, Úkoly, Montáže, Nastavení.
        ASSERT_NO_FATAL_FAILURE(focusMain());
        const auto from = markReports();
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+3" }));
        ASSERT_TRUE(waitForTitle("Montáže"));
        ASSERT_TRUE(waitForReport(loaded("/montaze"), from));
        auto mark = markReports();
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+2" }));
        ASSERT_TRUE(waitForTitle("Úkoly"));
        ASSERT_TRUE(waitForReport(loaded("/ukoly"), mark));
        // There is no ninth section: nothing changes. The reload pressed right after it is the
        // point by which Ctrl+9 has been handled: it reloads the section still shown, and is
        // the first page load since.
        mark = markReports();
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+9", "ctrl+r" }));
        auto next = waitForReport([](const json& report) { return textOf(report, "event") == "loaded"; }, mark);
        ASSERT_TRUE(next) << "Ctrl+R after Ctrl+9 loaded no page";
        EXPECT_EQ(textOf(*next, "path"), "/ukoly") << "Ctrl+9 changed the section";
        EXPECT_EQ(title(), "Úkoly");
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+4" }));
        ASSERT_TRUE(waitForTitle("Nastavení"));
    }

    TEST_F(Desktop, ReloadLoadsTheCurrentPageAgain)
    {
        ASSERT_NO_FATAL_FAILURE(focusMain());
        for (const char* key : { "ctrl+r", "F5", "ctrl+shift+r" }) {
            const auto from = markReports();
            ASSERT_NO_FATAL_FAILURE(press({ key }));
            ASSERT_TRUE(waitForReport(loaded("/"), from)) << key << " did not reload the page";
        }
    }

    TEST_F(Desktop, APageReloadedWhileTheHubIsAwayComesBackByItselfWithTheHub)
    {
        // The hub stops; the page is loaded again and cannot be reached.
        const auto port = [](const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); };
        testsupport::DevhubOptions options = hubOptions();
        options.backendPort = port(m_hub.urls().backend);
        options.pagesPort = port(m_hub.urls().hub);
        // The notice's "Zkusit znovu" is a pill in the accent colour (#3584E4), drawn over the
        // page; the page has no such patch of its own, and no engine error page has one.
        const auto accentPixels = [](const ScreenImage& image) {
            const Area page { image.width() / 4, looks::kHeaderBarHeight, image.width() - image.width() / 4,
                image.height() - looks::kHeaderBarHeight };
            return image.count(page, [](Pixel p) { return near(p, Pixel { 0x35, 0x84, 0xE4 }, 12); });
        };
        auto before = captureMain();
        ASSERT_TRUE(before);
        ASSERT_LT(accentPixels(*before), 2000);
        m_hub.stop();
        ASSERT_NO_FATAL_FAILURE(focusMain());
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+r" }));
        ASSERT_TRUE(waitForLook(
            "the notice with its button", [&](const ScreenImage& image) { return accentPixels(image) >= 2000; }));

        // Back on the same addresses: the page loads again with nothing pressed.
        auto urls = m_hub.start(options);
        ASSERT_TRUE(urls) << urls.error();
        // The hub started afresh, with an empty list of reports: any load in it is the page's return.
        EXPECT_TRUE(waitForReport(loaded("/"), ReportMark {}, kStartTimeoutMs))
            << "the page did not come back by itself";
        EXPECT_EQ(title(), "Přehled");
    }

    TEST_F(Desktop, ControlKHandsTheSearchToThePage)
    {
        ASSERT_NO_FATAL_FAILURE(focusMain());
        const auto from = markReports();
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+k" }));
        auto command = waitForReport([](const json& report) { return isCommand(report, "/"); }, from);
        ASSERT_TRUE(command) << "the page received no search";
        EXPECT_EQ((*command)["command"], (json { { "type", "search" } }));
    }

    TEST_F(Desktop, AltLeftAndAltRightGoBackAndForwardInTheSection)
    {
        // A link within the overview's page: the help page, then back to the overview.
        auto from = markReports();
        ASSERT_NO_FATAL_FAILURE(openAddress(hubAddress("/napoveda")));
        ASSERT_TRUE(waitForReport(loaded("/napoveda"), from));
        auto shown = [](const std::string& path) {
            return [path](const json& report) {
                return (textOf(report, "event") == "pageshow" || textOf(report, "event") == "loaded")
                    && textOf(report, "path") == path;
            };
        };
        ASSERT_NO_FATAL_FAILURE(focusMain());
        from = markReports();
        ASSERT_NO_FATAL_FAILURE(press({ "alt+Left" }));
        ASSERT_TRUE(waitForReport(shown("/"), from)) << "Alt+Left did not go back";
        from = markReports();
        ASSERT_NO_FATAL_FAILURE(press({ "alt+Right" }));
        ASSERT_TRUE(waitForReport(shown("/napoveda"), from)) << "Alt+Right did not go forward";
        EXPECT_EQ(title(), "Přehled");
    }

    TEST_F(Desktop, ControlWClosesTheWindowItIsPressedIn)
    {
        // The client's windows, without its popovers and tooltips.
        auto windows = [&] {
            std::vector<ScreenWindow> found;
            for (const auto& window : desktop::windowsOf(m_client.pid()))
                if (!window.isMenu() && !window.isTooltip())
                    found.push_back(window);
            return found;
        };
        auto windowIds = [&] {
            std::vector<unsigned long> ids;
            for (const auto& window : windows())
                ids.push_back(window.id);
            return ids;
        };
        auto otherThan = [&](const ScreenWindow& known) {
            std::optional<ScreenWindow> other;
            for (const auto& window : windows())
                if (window.id != known.id)
                    other = window;
            return other;
        };
        auto first = mainWindow();
        ASSERT_TRUE(first);
        ASSERT_NO_FATAL_FAILURE(focusMain());
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+n" }));
        ASSERT_TRUE(pollUntil([&] { return windowIds().size() == 2; }, kStepTimeoutMs));
        auto second = otherThan(*first);
        ASSERT_TRUE(second);

        // Pressed in the first window, the one opened before the new one: that one goes.
        ASSERT_TRUE(desktop::focus(*first));
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+w" }));
        ASSERT_TRUE(pollUntil([&] { return windowIds().size() == 1; }, kStepTimeoutMs));
        EXPECT_EQ(windowIds(), std::vector<unsigned long> { second->id }) << "another window than the first closed";
        EXPECT_TRUE(m_client.running());
        // Nothing holds a closed window: its widgets, menus and pages are freed with it. So too a
        // new window closed once its page has loaded, as a user opens one for a moment.
        auto freedWindows = [&] {
            const std::string output = m_client.errorOutput();
            std::size_t count = 0;
            for (auto at = output.find("a closed window was freed"); at != std::string::npos;
                 at = output.find("a closed window was freed", at + 1))
                ++count;
            return count;
        };
        EXPECT_TRUE(pollUntil([&] { return freedWindows() == 1; }, kStepTimeoutMs));
        const std::size_t loadsBefore = reports().size();
        ASSERT_TRUE(desktop::focus(*second));
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+n" }));
        ASSERT_TRUE(pollUntil([&] { return windowIds().size() == 2; }, kStepTimeoutMs));
        ASSERT_TRUE(pollUntil([&] { return reports().size() > loadsBefore; }, kStepTimeoutMs));
        auto third = otherThan(*second);
        ASSERT_TRUE(third);
        ASSERT_TRUE(desktop::focus(*third));
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+w" }));
        ASSERT_TRUE(pollUntil([&] { return windowIds().size() == 1; }, kStepTimeoutMs));
        EXPECT_TRUE(pollUntil([&] { return freedWindows() == 2; }, kStepTimeoutMs));
    }

    TEST_F(Desktop, ZoomIsKeptForTheSectionAcrossARestart)
    {
        ASSERT_TRUE(pollUntil([&] { return viewportWidth(reports(), "/").has_value(); }, kStepTimeoutMs));
        const int normal = *viewportWidth(reports(), "/");
        ASSERT_NO_FATAL_FAILURE(focusMain());
        std::size_t from = reports().size();
        // Two steps up: 1.25.
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+plus", "ctrl+plus" }));
        ASSERT_TRUE(pollUntil(
            [&] {
                auto width = viewportWidth(reports(), "/", from);
                return width && std::abs(*width * 1.25 - normal) <= 2;
            },
            kStepTimeoutMs))
            << "the page did not zoom to 1.25 (width " << normal << ")";

        ASSERT_NO_FATAL_FAILURE(quit());
        from = reports().size();
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(waitForTitle("Přehled"));
        ASSERT_TRUE(pollUntil(
            [&] {
                auto width = viewportWidth(reports(), "/", from);
                return width && std::abs(*width * 1.25 - normal) <= 2;
            },
            kStartTimeoutMs))
            << "the zoom was not kept";

        // Back to the normal size, which the next start keeps as well.
        ASSERT_NO_FATAL_FAILURE(focusMain());
        from = reports().size();
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+0" }));
        ASSERT_TRUE(pollUntil(
            [&] {
                auto width = viewportWidth(reports(), "/", from);
                return width && std::abs(*width - normal) <= 1;
            },
            kStepTimeoutMs));
    }

    TEST_F(Desktop, AHubAddressOpensInItsSectionOfTheRunningClient)
    {
        auto from = markReports();
        ASSERT_NO_FATAL_FAILURE(openAddress(hubAddress("/montaze?den=ctvrtek")));
        ASSERT_TRUE(waitForTitle("Montáže"));
        ASSERT_TRUE(waitForReport(loaded("/montaze"), from));

        // A project page opens under Úkoly, and the sidebar follows it to the project's row.
        from = markReports();
        ASSERT_NO_FATAL_FAILURE(openAddress(hubAddress("/ukoly/projekty/hala-zlin")));
        ASSERT_TRUE(waitForTitle("Výrobní hala Zlín"));
        ASSERT_TRUE(waitForReport(loaded("/ukoly/projekty/hala-zlin"), from));

        // Orders are not the worker's: nothing opens, the window stays on its section.
        ASSERT_NO_FATAL_FAILURE(openAddress(hubAddress("/zakazky/123")));
        ASSERT_NO_FATAL_FAILURE(openAddress(hubAddress("/montaze")));
        ASSERT_TRUE(waitForTitle("Montáže"));
        for (const auto& entry : requests())
            EXPECT_NE(textOf(entry, "path"), "/zakazky/123");
    }

    TEST_F(Desktop, AHubPagesNotificationBecomesADesktopNotificationAndItsClickReturnsToThePage)
    {
        testsupport::NotificationServer server;
        ASSERT_TRUE(server.waitUntilOwned());
        // The tasks page raises one when it is opened with ?notify; the window meanwhile
        // shows another section, so the click has to bring the tasks back.
        auto from = markReports();
        ASSERT_NO_FATAL_FAILURE(openAddress(hubAddress("/ukoly?notify=Zakázka%20čeká%20na%20schválení")));
        auto raised = waitForReport([](const json& r) { return textOf(r, "event") == "notification"; }, from);
        ASSERT_TRUE(raised);
        EXPECT_EQ((*raised)["permission"], "granted");
        ASSERT_TRUE(pollUntil([&] { return !server.shown().empty(); }, kStepTimeoutMs)) << "no desktop notification";
        const auto shown = server.shown().front();
        EXPECT_EQ(shown.summary, "Nová zpráva – Úkoly");
        EXPECT_EQ(shown.body, "Zakázka čeká na schválení");

        ASSERT_NO_FATAL_FAILURE(focusMain());
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+1" }));
        ASSERT_TRUE(waitForTitle("Přehled"));
        from = markReports();
        server.click(shown.id);
        ASSERT_TRUE(waitForReport([](const json& r) { return textOf(r, "event") == "notificationClicked"; }, from))
            << "the click did not reach the page";
        EXPECT_TRUE(waitForTitle("Úkoly"));
    }

    TEST_F(Desktop, AnAddressGivenAtStartOpensOnceSignedIn)
    {
        ASSERT_NO_FATAL_FAILURE(quit());
        clearStoredSession();
        const auto from = markReports();
        auto pid = m_client.start(*m_installation, { hubAddress("/montaze") });
        ASSERT_TRUE(pid) << pid.error();
        ASSERT_TRUE(pollUntil([&] { return mainWindow().has_value(); }, kStartTimeoutMs));
        ASSERT_NO_FATAL_FAILURE(signIn(kWorker));
        ASSERT_TRUE(waitForTitle("Montáže"));
        ASSERT_TRUE(waitForReport(loaded("/montaze"), from));
    }

    TEST_F(Desktop, ControlQQuitsAndTheNextStartIsSignedIn)
    {
        ASSERT_NO_FATAL_FAILURE(quitWithKeyboard());
        ASSERT_NO_FATAL_FAILURE(launch());
        EXPECT_TRUE(waitForTitle("Přehled"));
    }

    TEST_F(Desktop, StartAtLoginWritesAndRemovesTheAutostartEntry)
    {
        // The menu's toggle is the application's stateful action, which the application also
        // offers on the bus (org.gtk.Actions), as the desktop shell uses it.
        const auto entry = m_installation->root() / "home/.config/autostart/cz.veltan.Hub.desktop";
        EXPECT_FALSE(std::filesystem::exists(entry));
        ASSERT_TRUE(setActionState("start-at-login", true));
        EXPECT_TRUE(pollUntil([&] { return std::filesystem::exists(entry); }, kStepTimeoutMs));
        ASSERT_TRUE(setActionState("start-at-login", false));
        EXPECT_TRUE(pollUntil([&] { return !std::filesystem::exists(entry); }, kStepTimeoutMs));
    }

    TEST_F(Desktop, RunningInTheBackgroundTheClosedWindowComesBackAndALoginStartShowsNone)
    {
        ASSERT_TRUE(setActionState("run-in-background", true));
        // Closing the only window leaves the client running, its pages with it.
        ASSERT_NO_FATAL_FAILURE(focusMain());
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+w" }));
        ASSERT_TRUE(pollUntil([&] { return !mainWindow().has_value(); }, kStepTimeoutMs)) << "the window stayed";
        // The second launch goes through the running client, which by then has handled the close.
        auto from = markReports();
        ASSERT_NO_FATAL_FAILURE(openAddress(hubAddress("/ukoly")));
        ASSERT_TRUE(m_client.running()) << "the client quit with its window" << clientFailure();
        ASSERT_TRUE(pollUntil([&] { return mainWindow().has_value(); }, kStepTimeoutMs)) << "no window came back";
        EXPECT_TRUE(waitForTitle("Úkoly"));
        EXPECT_TRUE(waitForReport(loaded("/ukoly"), from));
        // Ctrl+Q still quits.
        ASSERT_NO_FATAL_FAILURE(quitWithKeyboard());

        // Started at login, the client signs in and loads its page without showing a window;
        // a launch shows it.
        from = markReports();
        auto pid = m_client.start(*m_installation, { "--autostart" });
        ASSERT_TRUE(pid) << pid.error();
        ASSERT_TRUE(waitForReport(loaded("/"), from)) << "the hidden window's page did not load" << clientFailure();
        EXPECT_FALSE(mainWindow().has_value()) << "a start at login showed the window";
        ASSERT_NO_FATAL_FAILURE(openAddress(hubAddress("/")));
        EXPECT_TRUE(pollUntil([&] { return mainWindow().has_value(); }, kStepTimeoutMs)) << "no window on a launch";
        EXPECT_TRUE(waitForTitle("Přehled"));

        // Without a stored session there is nothing to run for unseen: the sign-in shows.
        ASSERT_NO_FATAL_FAILURE(quitWithKeyboard());
        clearStoredSession();
        pid = m_client.start(*m_installation, { "--autostart" });
        ASSERT_TRUE(pid) << pid.error();
        EXPECT_TRUE(waitForSignInScreen()) << clientFailure();
    }

    TEST_F(Desktop, TheLauncherShowsTheUnreadCount)
    {
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_TRUE(bus);
        std::vector<std::pair<gint64, bool>> updates;
        guint subscription = g_dbus_connection_signal_subscribe(
            bus, nullptr, "com.canonical.Unity.LauncherEntry", "Update", "/cz/veltan/Hub/LauncherEntry", nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                 gpointer data) {
                const char* uri = nullptr;
                GVariant* properties = nullptr;
                g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
                gint64 count = -1;
                gboolean visible = FALSE;
                g_variant_lookup(properties, "count", "x", &count);
                g_variant_lookup(properties, "count-visible", "b", &visible);
                g_variant_unref(properties);
                if (std::string(uri) == "application://cz.veltan.Hub.desktop")
                    static_cast<std::vector<std::pair<gint64, bool>>*>(data)->emplace_back(count, visible);
            },
            &updates, nullptr);

        // The page's own buttons change its count: after the search hands it the keyboard,
        // the first two are "Přidat nepřečtené" and "Označit vše jako přečtené".
        ASSERT_NO_FATAL_FAILURE(focusMain());
        const auto from = markReports();
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+k" }));
        ASSERT_TRUE(waitForReport([](const json& report) { return isCommand(report, "/"); }, from));
        ASSERT_NO_FATAL_FAILURE(press({ "Tab", "Tab", "Return" }));
        const bool cleared = pollUntil(
            [&] { return !updates.empty() && updates.back() == std::pair<gint64, bool>(0, false); }, kStepTimeoutMs);
        ASSERT_NO_FATAL_FAILURE(press({ "shift+Tab", "Return" }));
        const bool raised = pollUntil(
            [&] { return !updates.empty() && updates.back() == std::pair<gint64, bool>(1, true); }, kStepTimeoutMs);
        g_dbus_connection_signal_unsubscribe(bus, subscription);
        g_object_unref(bus);
        EXPECT_TRUE(cleared) << "no launcher update without a count";
        EXPECT_TRUE(raised) << "no launcher update with the count 1";
    }

} // namespace
} // namespace e2e
