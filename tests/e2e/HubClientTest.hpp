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
    // A renewal of short-lived tokens is due within this long, with room for a slow build.
    static constexpr int kRenewalWaitMs = 120000;

    void SetUp() override;
    void TearDown() override;
    // The part of SetUp that needs no display: the hub on free ports and the installation
    // pointed at it (a fixture for another display server checks its own display first).
    void startHubAndInstallation();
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
    // Signs out as a user does: the profile menu from the avatar (found by its `colour`), its
    // last item and the confirmation; waits for the sign-in screen.
    void signOutThroughTheMenu(Pixel avatarColour);
    // Waits until the client's accessible tree holds `text` (or, with false, holds the code
    // step's button but not `text`); says what it held otherwise.
    testing::AssertionResult waitForAccessibleText(const std::string& text, bool held = true);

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
    // How many times the hub renewed a session (refresh-token grants) so far.
    int renewals();
    // Waits until the hub has renewed sessions `atLeast` times in all.
    testing::AssertionResult waitForRenewals(int atLeast, int timeoutMs = kRenewalWaitMs);
    // Presses the overview page's own "Obnovit relaci" (the page's client renews its session
    // and hands the tokens over) and waits for its report.
    void renewFromThePage();

    // Removes the session the client keeps in the keyring (every client here uses the same
    // item: the keyring is shared by the whole test run).
    static void clearStoredSession();
    // The text of the session the client keeps in the keyring; none when there is none.
    static std::optional<std::string> storedSession();

    // The end of the client's standard error, for a failure's message ("" when it is empty).
    std::string clientFailure() const;

    testsupport::DevhubProcess m_hub;
    std::unique_ptr<ClientInstallation> m_installation;
    ClientProcess m_client;

private:
    ReportMark m_launchMark;

    void keepPicturesOfFailure();
};

// Reading the hub's JSON: a string member, or "" when it is absent or not a string.
std::string textOf(const nlohmann::json& object, const char* key);
// Report matchers.
bool isLoaded(const nlohmann::json& report, const std::string& path);
bool isCommand(const nlohmann::json& report, const std::string& path);
// Whether a request of the hub's log is a renewal (a refresh-token grant).
bool isRenewal(const nlohmann::json& request);
// How many requests of the log, from `from` on, went to the backend at `path`.
int countRequests(const nlohmann::json& log, const std::string& method, const std::string& path, std::size_t from = 0);

} // namespace e2e
