// Fixture for end-to-end tests: the development hub on free ports, a private installation of
// the real client configured for it, and the means to use the client as a person would
// (keyboard and mouse through the X server) and to watch what a person or the hub can see
// (window titles, pictures of the window, the hub's request log, mailbox and page reports).
#pragma once

#include "e2e/ClientInstallation.hpp"
#include "e2e/ClientProcess.hpp"
#include "e2e/Desktop.hpp"
#include "e2e/WindowLooks.hpp"
#include "support/gtk/DevhubProcess.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace e2e {

class HubClientTest : public testing::Test {
protected:
    static constexpr const char* kWorker = "worker@veltan.test";
    static constexpr const char* kInactive = "inactive@veltan.test";
    // The worker's profile colour in the development hub's data (#8B5CF6): the avatar's fill.
    static constexpr Pixel kWorkerColour { 0x8B, 0x5C, 0xF6 };
    static constexpr const char* kAppTitle = "VELTAN Hub";

    // An ASan build of the client with WebKit needs a while to start and to load a page.
    static constexpr int kStartTimeoutMs = 60000;
    static constexpr int kStepTimeoutMs = 30000;

    void SetUp() override;
    void TearDown() override;
    // How the development hub runs for the test.
    virtual testsupport::DevhubOptions hubOptions() const { return { .resendInterval = 0 }; }

    // The client. `launch` starts it and waits until its window is on screen; `quit` ends it
    // by its process id and waits until it is gone.
    void launch();
    void quit();
    // Quits as a user does, with Control+Q, and waits until the client has ended by itself.
    void quitWithKeyboard();
    std::optional<ScreenWindow> mainWindow();
    // The window with this title among the client's windows (a dialog, say).
    std::optional<ScreenWindow> windowTitled(const std::string& title);
    std::string title();
    // Waits until a popover menu of the client is open (or, with false, none is).
    testing::AssertionResult waitForMenu(bool open = true);
    testing::AssertionResult waitForTitle(const std::string& expected, int timeoutMs = kStepTimeoutMs);
    std::optional<ScreenImage> captureMain();
    testing::AssertionResult waitForLook(
        const std::string& what, const std::function<bool(const ScreenImage&)>& seen, int timeoutMs = kStepTimeoutMs);

    // Input, always to the client's main window unless a popover holds the keyboard.
    void focusMain();
    void press(const std::vector<std::string>& keys);
    void type(const std::string& text);
    void clickInMain(int x, int y);
    // Hands `address` to the running client as the desktop does: a second start of the
    // executable with the address, which passes it on and ends.
    void openAddress(const std::string& address);
    std::string hubAddress(const std::string& path) const { return m_hub.urls().hub + path; }

    // Presses the overview page's own "Obnovit relaci" (the page renews its session itself,
    // as its web client would) and waits for the page's report that it did.
    void renewFromThePage();

    // The sign-in screen: waits for its form, then signs in through it. `requestCode` types
    // the e-mail and Return and waits for the hub to mail a code; `enterCode` waits for the
    // code step and types the mailed code.
    testing::AssertionResult waitForSignInScreen();
    testing::AssertionResult waitForCodeStep();
    void requestCode(const std::string& email);
    void enterCode(const std::string& email);
    void signIn(const std::string& email);
    // Starts the client, signs `email` in through its screen and waits for the first page
    // ("Přehled") to load.
    void launchSignedIn(const std::string& email);

    // The hub.
    nlohmann::json requests();
    nlohmann::json reports();
    // A place in the hub's list of page reports. A wait looks only at reports after its mark,
    // taken before the action whose report it waits for: a report from before (the load of
    // a page before a restart, say) must not answer it.
    struct ReportMark {
        std::size_t index = 0;
    };
    ReportMark markReports();
    // The mark `launch` took just before it started the client.
    ReportMark launchMark() const { return m_launchMark; }
    // The first report matching after `from`.
    std::optional<nlohmann::json> waitForReport(
        const std::function<bool(const nlohmann::json&)>& match, ReportMark from, int timeoutMs = kStepTimeoutMs);
    int mailCount(const std::string& email) const;
    // The hub's sessions of `email`: those that can still be refreshed, and those ended
    // because a replaced refresh token was presented again; -1 when it could not be read.
    int activeSessions(const std::string& email);
    int reusedSessions(const std::string& email);

    // Removes the session the client keeps in the keyring (every client here uses the same
    // item: the keyring is shared by the whole test run).
    static void clearStoredSession();
    // The text of the session the client keeps in the keyring; none when there is none.
    static std::optional<std::string> storedSession();

    testsupport::DevhubProcess m_hub;
    std::unique_ptr<ClientInstallation> m_installation;
    ClientProcess m_client;

private:
    ReportMark m_launchMark;

    std::string clientFailure() const;
    void keepPicturesOfFailure();
};

// Reading the hub's JSON: a string member, or "" when it is absent or not a string.
std::string textOf(const nlohmann::json& object, const char* key);
// Report matchers.
bool isLoaded(const nlohmann::json& report, const std::string& path);
bool isCommand(const nlohmann::json& report, const std::string& path);

} // namespace e2e
