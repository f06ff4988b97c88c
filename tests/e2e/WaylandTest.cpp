// The client on a Wayland display (weston's headless backend, no X server at all): a day's
// main paths, driven the way Wayland lets another process drive an application — its command
// line, its actions on the session bus, the notification server's click, and the
// accessibility tree (actions and text of named controls) — and read from the accessibility
// tree and the development hub's logs. Every run also fails on a GLib or GTK warning or
// critical the client's process writes.
#include "e2e/AccessibleTexts.hpp"
#include "e2e/HubClientTest.hpp"
#include "e2e/Polling.hpp"
#include "support/core/DesktopRequirement.hpp"
#include "support/gtk/NotificationServer.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gio/gio.h>
#include <sstream>
#include <string_view>

using nlohmann::json;

namespace e2e {
namespace {

    namespace fs = std::filesystem;

    auto loaded(const std::string& path)
    {
        return [path](const json& report) { return isLoaded(report, path); };
    }

    // What the client logs when it brings a window forward with the token the desktop handed
    // over (its decision log, with G_MESSAGES_DEBUG naming the application's domain).
    constexpr const char* kPresentedWithToken = "presenting the window with the activation token";

    class OnWayland : public HubClientTest {
    protected:
        void SetUp() override
        {
            if (!g_getenv("WAYLAND_DISPLAY") || !g_getenv("DBUS_SESSION_BUS_ADDRESS"))
                SKIP_WITHOUT_DESKTOP("needs a Wayland display and a session bus with an unlocked keyring (run "
                                     "through HUB_DISPLAY=wayland scripts/test.sh -L wayland)");
            ASSERT_EQ(g_getenv("DISPLAY"), nullptr) << "the Wayland run must offer no X display to fall back to";
            // The client's decisions are logged so that a test can see how a window was
            // presented; its warnings and criticals are read from its output (warningsOf).
            g_setenv("G_MESSAGES_DEBUG", "cz.veltan.Hub", TRUE);
            startHubAndInstallation();
            m_client.enableAccessibility();
        }

        void TearDown() override
        {
            expectNoWarnings();
            HubClientTest::TearDown();
        }

        // Checks the output of the client's last run.
        void expectNoWarnings()
        {
            if (m_started) {
                EXPECT_EQ(warningsOf(m_client.errorOutput()), "") << "the client warned on Wayland";
            }
        }

        // The GLib and GTK warnings and criticals the client's own process wrote, one a line.
        // The web process's lines ("(process:2)" in its sandbox) are the engine's business:
        // it reads the desktop portal's settings and warns that this session has no portal.
        // One critical is the toolkit's own and is left out: GTK 4.8's accessibility bridge,
        // walked by the test while the first screen is being built, now and then asks a list
        // model's size of something that is not one yet (about one start in twenty; the
        // client's own code reads no list model at start). With G_DEBUG=fatal-criticals it
        // would end the client, which is why that switch is not used here.
        static std::string warningsOf(const std::string& output)
        {
            constexpr std::string_view kToolkitCritical
                = "g_list_model_get_n_items: assertion 'G_IS_LIST_MODEL (list)' failed";
            std::istringstream lines(output);
            std::string found;
            for (std::string line; std::getline(lines, line);) {
                const bool ours = line.find("(veltan-hub:") != std::string::npos
                    && line.find(kToolkitCritical) == std::string::npos;
                if (ours
                    && (line.find("-WARNING **") != std::string::npos
                        || line.find("-CRITICAL **") != std::string::npos))
                    found += line + "\n";
            }
            return found;
        }

        std::vector<accessible::Node> tree() { return accessible::nodesOf(m_client.pid()); }

        // The tree for a failure's message, one object a line, e-mail addresses left out.
        std::string treeText()
        {
            std::string text;
            for (const auto& node : tree())
                text += "\n  " + (node.showing ? std::string() : std::string("(hidden) "))
                    + (node.name.find('@') == std::string::npos ? node.describe() : node.role);
            return text;
        }

        // The titles of the client's windows that are on screen: the names of the application's
        // children.
        std::vector<std::string> windowTitles()
        {
            const auto nodes = tree();
            std::vector<std::string> titles;
            for (const auto& node : nodes)
                if (node.parent >= 0 && nodes[static_cast<std::size_t>(node.parent)].parent < 0 && node.showing)
                    titles.push_back(node.name);
            return titles;
        }

        testing::AssertionResult waitForWindowTitled(const std::string& title, int timeoutMs = kStepTimeoutMs)
        {
            std::vector<std::string> seen;
            if (pollUntil(
                    [&] {
                        seen = windowTitles();
                        return !m_client.running() || std::find(seen.begin(), seen.end(), title) != seen.end();
                    },
                    timeoutMs, 200)
                && m_client.running())
                return testing::AssertionSuccess();
            auto failure = testing::AssertionFailure() << "no window titled \"" << title << "\"; the windows:";
            for (const auto& each : seen)
                failure << " \"" << each << "\"";
            return failure << clientFailure();
        }

        // The first object with this role and name, once the tree has one. GTK 4.8 reports
        // only windows as showing, and the tree holds what waits to be shown too (the code
        // step beside the e-mail step): an object is looked for when its screen is up.
        std::optional<accessible::Node> waitForNode(const std::string& role, const std::string& name)
        {
            std::optional<accessible::Node> found;
            pollUntil(
                [&] {
                    for (auto& node : tree())
                        if (node.role == role && node.name == name) {
                            found = std::move(node);
                            return true;
                        }
                    return false;
                },
                kStepTimeoutMs, 200);
            return found;
        }

        // The object that takes the text of the field named `name`: the field, or the text
        // inside it.
        std::optional<accessible::Node> waitForTextField(const std::string& name)
        {
            std::optional<accessible::Node> found;
            pollUntil(
                [&] {
                    for (const auto& node : tree()) {
                        const bool field = node.role == "text box" || node.role == "text";
                        const bool named = node.name == name
                            || (node.name.empty() && !node.ancestors.empty() && node.ancestors.back() == name);
                        if (field && named) {
                            found = node;
                            return true;
                        }
                    }
                    return false;
                },
                kStepTimeoutMs, 200);
            return found;
        }

        // Activates one of the client's actions through org.gtk.Actions on the session bus: the
        // application's at /cz/veltan/Hub, a window's at /cz/veltan/Hub/window/<n>.
        static bool activateAction(const char* path, const char* action, GVariant* parameter = nullptr)
        {
            GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
            if (!bus)
                return false;
            GVariantBuilder parameters;
            g_variant_builder_init(&parameters, G_VARIANT_TYPE("av"));
            if (parameter)
                g_variant_builder_add(&parameters, "v", parameter);
            GVariant* reply = g_dbus_connection_call_sync(bus, "cz.veltan.Hub", path, "org.gtk.Actions", "Activate",
                g_variant_new("(sava{sv})", action, &parameters, nullptr), nullptr, G_DBUS_CALL_FLAGS_NONE,
                kStepTimeoutMs, nullptr, nullptr);
            g_object_unref(bus);
            if (reply)
                g_variant_unref(reply);
            return reply != nullptr;
        }

        // Starts the client and waits until a window of it is on screen.
        void launchOnWayland(const std::vector<std::string>& arguments = {})
        {
            expectNoWarnings();
            m_started = true;
            m_start = markReports();
            auto pid = m_client.start(*m_installation, arguments);
            ASSERT_TRUE(pid) << pid.error();
            ASSERT_TRUE(pollUntil([&] { return !m_client.running() || !windowTitles().empty(); }, kStartTimeoutMs, 250))
                << "no window of the client appeared" << clientFailure();
            ASSERT_TRUE(m_client.running()) << "the client ended during its start" << clientFailure();
        }

        // Signs in through the accessibility tree: the e-mail field's text and the send
        // button's action, then the mailed code into the code field (six digits sign in on
        // their own).
        void signInThroughTheTree(const std::string& email)
        {
            const int mailed = mailCount(email);
            auto field = waitForTextField("E-mail");
            ASSERT_TRUE(field) << "no e-mail field in" << treeText();
            ASSERT_TRUE(accessible::setText(*field, email)) << "the e-mail field took no text";
            auto send = waitForNode("button", "Poslat kód");
            ASSERT_TRUE(send) << "no send button";
            // The button takes the click once the field's new text has made it sensitive.
            ASSERT_TRUE(pollUntil([&] { return accessible::doAction(*send, "click"); }, kStepTimeoutMs))
                << "the send button took no click";
            ASSERT_TRUE(pollUntil([&] { return mailCount(email) > mailed; }, kStepTimeoutMs))
                << "the hub mailed no code";
            auto code = m_hub.mailboxCode(email);
            ASSERT_TRUE(code);
            auto codeField = waitForTextField("Šestimístný kód");
            ASSERT_TRUE(codeField) << "no code field";
            ASSERT_TRUE(accessible::setText(*codeField, *code)) << "the code field took no text";
            ASSERT_TRUE(waitForWindowTitled("Přehled"));
            ASSERT_TRUE(waitForReport(loaded("/"), m_start));
        }

        void launchSignedInOnWayland()
        {
            ASSERT_NO_FATAL_FAILURE(launchOnWayland());
            ASSERT_NO_FATAL_FAILURE(signInThroughTheTree(kWorker));
        }

        // A second start of the executable with an address, as a launcher or another
        // application starts it, with the token it was given (GTK 4.8 hands the primary
        // instance the startup id from DESKTOP_STARTUP_ID; on Wayland that is the
        // xdg-activation token).
        void openAddressFromAnotherProcess(const std::string& address, const std::string& token)
        {
            g_setenv("DESKTOP_STARTUP_ID", token.c_str(), TRUE);
            openAddress(address);
            g_unsetenv("DESKTOP_STARTUP_ID");
        }

        ReportMark m_start;
        bool m_started = false;
    };

    TEST_F(OnWayland, SignInSectionsAndARestartThatKeepsTheSession)
    {
        ASSERT_NO_FATAL_FAILURE(launchSignedInOnWayland());

        // The window's section action (Ctrl+3 and Ctrl+2 in the window), as the desktop shell
        // reaches it on the bus.
        auto from = markReports();
        ASSERT_TRUE(activateAction("/cz/veltan/Hub/window/1", "section", g_variant_new_int32(3)));
        ASSERT_TRUE(waitForWindowTitled("Montáže"));
        ASSERT_TRUE(waitForReport(loaded("/montaze"), from));
        from = markReports();
        ASSERT_TRUE(activateAction("/cz/veltan/Hub/window/1", "section", g_variant_new_int32(2)));
        ASSERT_TRUE(waitForWindowTitled("Úkoly"));
        ASSERT_TRUE(waitForReport(loaded("/ukoly"), from));

        ASSERT_NO_FATAL_FAILURE(quit());
        const std::size_t requestsBefore = requests().size();
        ASSERT_NO_FATAL_FAILURE(launchOnWayland());
        ASSERT_TRUE(waitForWindowTitled("Přehled", kStartTimeoutMs));
        auto first = waitForReport(loaded("/"), m_start);
        ASSERT_TRUE(first) << "the first page did not load after the restart";
        EXPECT_EQ((*first)["signedIn"], true);
        EXPECT_EQ(countRequests(requests(), "POST", "/auth/v1/otp", requestsBefore), 0) << "a new code was asked for";
    }

    TEST_F(OnWayland, ADeepLinkFromAnotherProcessPresentsTheWindowWithItsToken)
    {
        ASSERT_NO_FATAL_FAILURE(launchSignedInOnWayland());
        auto from = markReports();
        ASSERT_NO_FATAL_FAILURE(openAddressFromAnotherProcess(hubAddress("/montaze?den=ctvrtek"), "veltan-test-token"));
        ASSERT_TRUE(waitForWindowTitled("Montáže"));
        ASSERT_TRUE(waitForReport(loaded("/montaze"), from));
        EXPECT_NE(m_client.errorOutput().find(kPresentedWithToken), std::string::npos)
            << "the window was not presented with the token" << clientFailure();
        EXPECT_EQ(windowTitles().size(), 1U) << "the address opened another window";
    }

    TEST_F(OnWayland, ANotificationClickReturnsToItsPage)
    {
        testsupport::NotificationServer server;
        ASSERT_TRUE(server.waitUntilOwned());
        ASSERT_NO_FATAL_FAILURE(launchSignedInOnWayland());
        auto from = markReports();
        ASSERT_NO_FATAL_FAILURE(openAddress(hubAddress("/ukoly?notify=Zakázka%20čeká%20na%20schválení")));
        ASSERT_TRUE(waitForReport([](const json& r) { return textOf(r, "event") == "notification"; }, from));
        ASSERT_TRUE(pollUntil([&] { return !server.shown().empty(); }, kStepTimeoutMs)) << "no desktop notification";
        EXPECT_EQ(server.shown().front().summary, "Nová zpráva – Úkoly");

        // Elsewhere meanwhile, so that the click has to bring the tasks back.
        ASSERT_NO_FATAL_FAILURE(openAddress(hubAddress("/montaze")));
        ASSERT_TRUE(waitForWindowTitled("Montáže"));
        from = markReports();
        server.click(server.shown().front().id);
        ASSERT_TRUE(waitForReport([](const json& r) { return textOf(r, "event") == "notificationClicked"; }, from))
            << "the click did not reach the page";
        EXPECT_TRUE(waitForWindowTitled("Úkoly"));
    }

    TEST_F(OnWayland, ADownloadIsSavedAndListed)
    {
        ASSERT_NO_FATAL_FAILURE(launchSignedInOnWayland());
        // A file of a type no page can show: it is saved as it is.
        ASSERT_NO_FATAL_FAILURE(openAddress(hubAddress("/files/data.veltan")));
        const fs::path saved = m_installation->downloadsFolder() / "data.veltan";
        EXPECT_TRUE(pollUntil(
            [&] {
                std::ifstream in(saved, std::ios::binary);
                std::string start(11, '\0');
                return in.read(start.data(), 11) && start == "VELTAN data";
            },
            kStepTimeoutMs))
            << "the file did not arrive whole in " << saved.string();
        EXPECT_TRUE(waitForNode("button", "Stahování")) << "the header bar shows no downloads button";
    }

    TEST_F(OnWayland, ANewWindowFromTheBusShowsItsOwnPage)
    {
        ASSERT_NO_FATAL_FAILURE(launchSignedInOnWayland());
        const auto from = markReports();
        ASSERT_TRUE(activateAction("/cz/veltan/Hub", "new-window"))
            << "the application offers no new-window action on the bus";
        // GTK 4.8's accessibility root keeps listing only the first window on Wayland, so the
        // second one is seen by its page: the overview loads again, in a window of its own.
        EXPECT_TRUE(waitForReport(loaded("/"), from)) << "the second window loaded no page" << clientFailure();
        EXPECT_TRUE(m_client.running());
    }

    TEST_F(OnWayland, TheWindowSizeComesBackWithoutAPosition)
    {
        // The preferences as an earlier run left them: a size, not maximised. (A window that
        // starts maximised is not tried here: weston's desktop shell without a seat configures
        // it at 0×0 and then rejects every size as a protocol error.)
        const fs::path settings = m_installation->settingsFile();
        fs::create_directories(settings.parent_path());
        std::ofstream(settings) << "[Hub]\nwindow-width=1000\nwindow-height=640\nwindow-maximized=false\n";
        ASSERT_NO_FATAL_FAILURE(launchOnWayland());
        auto window = [&] {
            const auto nodes = tree();
            for (const auto& node : nodes)
                if (node.parent >= 0 && nodes[static_cast<std::size_t>(node.parent)].parent < 0 && node.showing)
                    return std::optional<accessible::Node>(node);
            return std::optional<accessible::Node>();
        };
        auto first = window();
        ASSERT_TRUE(first);
        std::optional<accessible::Extents> size;
        EXPECT_TRUE(pollUntil(
            [&] {
                size = accessible::extents(*first);
                return size && size->width == 1000 && size->height == 640;
            },
            kStepTimeoutMs))
            << "the window is " << (size ? std::to_string(size->width) + "×" + std::to_string(size->height) : "?");
        ASSERT_NO_FATAL_FAILURE(quit());

        // What the window wrote back when it closed is the size it had.
        std::ifstream in(settings);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("window-width=1000"), std::string::npos) << text.str();
        EXPECT_NE(text.str().find("window-height=640"), std::string::npos) << text.str();
    }

} // namespace
} // namespace e2e
