// The client as a screen reader and a keyboard-only user meet it, read through the
// accessibility tree (AT-SPI) as Orca reads it: every control the client draws has a name, a
// notice that appears by itself is an alert, and a whole day, from the sign-in to the
// sign-out, needs no pointer.
#include "e2e/AccessibleTexts.hpp"
#include "e2e/HubClientTest.hpp"
#include "e2e/Polling.hpp"

#include <algorithm>

using nlohmann::json;

namespace e2e {
namespace {

    // What the client says after a code the hub does not take.
    constexpr const char* kWrongCodeMessage
        = "Kód nesedí nebo vypršel. Zkuste ho opsat znovu, případně si pošlete nový.";

    class Accessibility : public HubClientTest {
    protected:
        void SetUp() override
        {
            HubClientTest::SetUp();
            // The client serves its tree only when asked to (the other tests spare it the work).
            m_client.enableAccessibility();
        }

        // Reads the tree into `nodes` until it holds an object that `ready` accepts (the screen
        // to look at is up); fails naming `what` when it never does.
        testing::AssertionResult waitForTree(const std::string& what,
            const std::function<bool(const accessible::Node&)>& ready, std::vector<accessible::Node>& nodes)
        {
            if (pollUntil(
                    [&] {
                        nodes = accessible::nodesOf(m_client.pid());
                        return std::any_of(nodes.begin(), nodes.end(), ready);
                    },
                    kStepTimeoutMs, 250))
                return testing::AssertionSuccess();
            return testing::AssertionFailure() << "the accessibility tree never showed " << what;
        }

        static std::function<bool(const accessible::Node&)> shown(const std::string& role, const std::string& name)
        {
            return [=](const accessible::Node& node) { return node.role == role && node.name == name; };
        }

        // Waits until the keyboard is on the control named `name`: on it, or on the part of it
        // that takes the keys (an entry's text).
        testing::AssertionResult waitForFocus(const std::string& name)
        {
            std::optional<accessible::Node> seen;
            auto on = [&](const accessible::Node& node) {
                return node.name == name
                    || (node.name.empty() && !node.ancestors.empty() && node.ancestors.back() == name);
            };
            if (pollUntil(
                    [&] {
                        seen = accessible::focused(accessible::nodesOf(m_client.pid()));
                        return seen && on(*seen);
                    },
                    kStepTimeoutMs, 150))
                return testing::AssertionSuccess();
            return testing::AssertionFailure() << "the keyboard is not on \"" << name << "\" but on "
                                               << (seen ? seen->describe() : std::string("nothing the client draws"));
        }

        // No control on screen lacks a name; the failure lists each unnamed one.
        static testing::AssertionResult everyControlNamed(const std::vector<accessible::Node>& nodes)
        {
            const auto unnamed = accessible::unnamedControls(nodes);
            const auto controls = std::count_if(nodes.begin(), nodes.end(), accessible::isControl);
            if (controls == 0) {
                auto failure = testing::AssertionFailure();
                failure << "the accessibility tree showed no control at all; it held " << nodes.size() << " objects:";
                for (std::size_t i = 0; i < nodes.size() && i < 60; ++i)
                    failure << "\n  " << nodes[i].describe();
                return failure;
            }
            if (unnamed.empty())
                return testing::AssertionSuccess();
            auto failure = testing::AssertionFailure();
            failure << unnamed.size() << " of " << controls << " controls have no accessible name:";
            for (const auto& each : unnamed)
                failure << "\n  " << each;
            return failure;
        }

        // An alert (a notice the screen reader speaks as it appears) with this text is shown.
        static testing::AssertionResult alertShown(const std::vector<accessible::Node>& nodes, const std::string& text)
        {
            for (const auto& node : nodes)
                if (node.role == "alert" && node.name == text)
                    return testing::AssertionSuccess();
            return testing::AssertionFailure() << "no alert says \"" << text << "\"";
        }
    };

    TEST_F(Accessibility, EveryControlOfTheSignInScreenHasAName)
    {
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(waitForSignInScreen());
        std::vector<accessible::Node> nodes;
        ASSERT_TRUE(waitForTree("the e-mail step", shown("button", "Poslat kód"), nodes));
        EXPECT_TRUE(everyControlNamed(nodes)) << "on the e-mail step";

        // The code step, with the message a wrong code leaves, which is spoken as it appears.
        ASSERT_NO_FATAL_FAILURE(requestCode(kWorker));
        ASSERT_TRUE(waitForCodeStep());
        auto code = m_hub.mailboxCode(kWorker);
        ASSERT_TRUE(code) << "the mailbox has no code";
        // Each digit one off: certainly not the mailed code.
        std::string wrong = *code;
        for (char& digit : wrong)
            digit = static_cast<char>('0' + (digit - '0' + 1) % 10);
        ASSERT_NO_FATAL_FAILURE(type(wrong));
        ASSERT_TRUE(waitForTree(
            "the wrong code's message", [](const accessible::Node& node) { return node.name == kWrongCodeMessage; },
            nodes));
        EXPECT_TRUE(everyControlNamed(nodes)) << "on the code step";
        EXPECT_TRUE(alertShown(nodes, kWrongCodeMessage));
    }

    TEST_F(Accessibility, EveryControlOfTheSignedInWindowHasAName)
    {
        ASSERT_NO_FATAL_FAILURE(launchSignedIn(kWorker));
        // A failed download: the downloads button appears with its mark, described in words.
        ASSERT_EQ(
            m_hub.post("fault", { { "path", "/files/priloha.pdf" }, { "cut_body", true }, { "times", 1 } }).status,
            204);
        ASSERT_NO_FATAL_FAILURE(openAddress(hubAddress("/files/priloha.pdf")));
        std::vector<accessible::Node> nodes;
        ASSERT_TRUE(waitForTree(
            "the downloads button marked by the failure",
            [](const accessible::Node& node) {
                return node.name == "Stahování" && node.description == "Některé stahování selhalo";
            },
            nodes));
        EXPECT_TRUE(everyControlNamed(nodes)) << "with the sidebar, the header bar and the failure's mark";
        EXPECT_TRUE(alertShown(nodes, "Některé stahování selhalo"));

        // The downloads list, by keyboard: F6 from the sidebar to the header bar's new-item menu,
        // and the downloads button just before it.
        ASSERT_NO_FATAL_FAILURE(focusMain());
        ASSERT_TRUE(waitForFocus("Přehled"));
        ASSERT_NO_FATAL_FAILURE(press({ "F6" }));
        ASSERT_TRUE(waitForFocus("Nový"));
        ASSERT_NO_FATAL_FAILURE(press({ "shift+Tab" }));
        ASSERT_TRUE(waitForFocus("Stahování"));
        ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
        ASSERT_TRUE(waitForMenu()) << "the downloads list did not open";
        ASSERT_TRUE(waitForTree("the failed download's row", shown("button", "Zkusit znovu"), nodes));
        EXPECT_TRUE(everyControlNamed(nodes)) << "with the downloads list open";
        ASSERT_NO_FATAL_FAILURE(press({ "Escape" }));
        ASSERT_TRUE(waitForMenu(false));

        // The find bar, open with the keyboard in it.
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+f" }));
        ASSERT_TRUE(waitForFocus("Najít na stránce"));
        EXPECT_TRUE(everyControlNamed(accessible::nodesOf(m_client.pid()))) << "with the find bar open";
    }

    TEST_F(Accessibility, ThePagesOfflineNoticeIsSpokenAndThePreferencesAreNamed)
    {
        ASSERT_NO_FATAL_FAILURE(launchSignedIn(kWorker));
        // The preferences, by keyboard.
        ASSERT_NO_FATAL_FAILURE(focusMain());
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+comma" }));
        std::vector<accessible::Node> nodes;
        ASSERT_TRUE(waitForTree(
            "the preferences", [](const accessible::Node& node) { return node.name == "Nechat běžet po zavření okna"; },
            nodes));
        EXPECT_TRUE(everyControlNamed(nodes)) << "with the preferences open";
        ASSERT_NO_FATAL_FAILURE(press({ "Escape" }));
        ASSERT_TRUE(pollUntil(
            [&] {
                const auto now = accessible::nodesOf(m_client.pid());
                return std::none_of(now.begin(), now.end(),
                    [](const accessible::Node& node) { return node.name == "Nechat běžet po zavření okna"; });
            },
            kStepTimeoutMs, 250))
            << "Escape did not close the preferences";

        // The hub goes away and the page is loaded again: the notice in its place is spoken.
        m_hub.stop();
        ASSERT_NO_FATAL_FAILURE(focusMain());
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+r" }));
        ASSERT_TRUE(waitForTree("the page's offline notice", shown("alert", "Hub není dostupný"), nodes));
        EXPECT_TRUE(everyControlNamed(nodes)) << "with the page's offline notice";
    }

    TEST_F(Accessibility, ADayFromSignInToSignOutNeedsNoPointer)
    {
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(waitForSignInScreen());
        ASSERT_TRUE(waitForFocus("E-mail")) << "the sign-in screen starts in its e-mail field";
        ASSERT_NO_FATAL_FAILURE(requestCode(kWorker));
        ASSERT_TRUE(waitForFocus("Šestimístný kód")) << "the code step takes the keyboard into its field";
        auto code = m_hub.mailboxCode(kWorker);
        ASSERT_TRUE(code) << "the mailbox has no code";
        ASSERT_NO_FATAL_FAILURE(type(*code));
        ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
        ASSERT_TRUE(waitForTitle("Přehled"));

        // The window opens with the keyboard in the sidebar; F6 goes round sidebar, header bar
        // and page, and back to the sidebar.
        ASSERT_TRUE(waitForFocus("Přehled")) << "the signed-in window starts in the sidebar";
        ASSERT_NO_FATAL_FAILURE(press({ "F6" }));
        ASSERT_TRUE(waitForFocus("Nový")) << "F6 from the sidebar reaches the header bar";
        ASSERT_NO_FATAL_FAILURE(press({ "F6" }));
        ASSERT_TRUE(pollUntil(
            [&] {
                auto now = accessible::focused(accessible::nodesOf(m_client.pid()));
                return !now || (now->name != "Nový" && now->name != "Přehled");
            },
            kStepTimeoutMs))
            << "F6 from the header bar left the keyboard there";
        ASSERT_NO_FATAL_FAILURE(press({ "F6" }));
        ASSERT_TRUE(waitForFocus("Přehled")) << "F6 from the page comes back to the sidebar";

        // The profile menu: two Tabs on from the new-item menu, past the notifications.
        ASSERT_NO_FATAL_FAILURE(press({ "F6", "Tab" }));
        ASSERT_TRUE(waitForFocus("Notifikace, 3 nepřečtených"));
        ASSERT_NO_FATAL_FAILURE(press({ "Tab" }));
        ASSERT_TRUE(waitForFocus("Profil"));
        ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
        ASSERT_TRUE(waitForMenu());
        // "Odhlásit se" is the menu's last entry: Up from the first goes round to it.
        ASSERT_NO_FATAL_FAILURE(press({ "Up" }));
        ASSERT_TRUE(waitForFocus("Odhlásit se"));
        ASSERT_NO_FATAL_FAILURE(press({ "Return" }));

        // The confirmation starts on "Zrušit"; "Odhlásit" is the next button.
        std::optional<ScreenWindow> dialog;
        ASSERT_TRUE(
            pollUntil([&] { return (dialog = windowTitled("Odhlásit se z VELTAN Hub?")).has_value(); }, kStepTimeoutMs))
            << "no sign-out confirmation appeared";
        // Xvfb has no window manager to hand a new dialog the keyboard; this does what one would.
        ASSERT_TRUE(desktop::focus(*dialog));
        ASSERT_TRUE(waitForFocus("Zrušit"));
        ASSERT_NO_FATAL_FAILURE(press({ "Right" }));
        ASSERT_TRUE(waitForFocus("Odhlásit"));
        ASSERT_NO_FATAL_FAILURE(press({ "Return" }));

        ASSERT_TRUE(waitForSignInScreen());
        EXPECT_TRUE(waitForFocus("E-mail")) << "after the sign-out the e-mail field has the keyboard again";
        EXPECT_TRUE(pollUntil([&] { return activeSessions(kWorker) == 0; }, kStepTimeoutMs))
            << "the session was not ended at the hub";
    }

} // namespace
} // namespace e2e
