/*
 * Implements the fixture that drives the real client against the development hub. SetUp skips the
 * test without a desktop, then starts the hub, clears the shared keyring item and creates an
 * installation; TearDown undoes this in reverse after saving window dumps of a failure. The client
 * is driven by real keyboard and mouse input, and everything is observed by polling: window titles
 * and pictures, the hub's request log, its page reports, the mail lines in its output and the
 * keyring item. Waits on page reports take a mark before the action they wait for, so that reports
 * from before it cannot answer them.
 */
#include "e2e/HubClientTest.hpp"

#include "base/GUnique.hpp"
#include "e2e/AccessibleTexts.hpp"
#include "e2e/Polling.hpp"
#include "support/core/DesktopRequirement.hpp"
#include "support/gtk/SecretItems.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <iostream>
#include <libsecret/secret.h>

namespace e2e {
namespace {

    // The keyring item of the session: the client's service and the storage key it derives
    // from the backend's host (127.0.0.1 gives "sb-127-auth-token").
    constexpr const char* kSecretService = "cz.veltan.Hub.auth";
    constexpr const char* kSecretAccount = "sb-127-auth-token";

    // The code step's button ("Přihlásit") is faded while the code is incomplete and shows
    // its label; while a send is under way the faded button shows only a small spinner.
    constexpr int kMinimumLabelWidth = 40;

    // Keeps only the last `size` characters behind an ellipsis: a 10000-character output with a
    // size of 6000 becomes "…" followed by its last 6000 characters.
    std::string tail(const std::string& text, std::size_t size)
    {
        return text.size() <= size ? text : "…" + text.substr(text.size() - size);
    }

} // namespace

void HubClientTest::SetUp()
{
    // Without these variables the test is skipped rather than failed, since nothing can be shown
    // or stored.
    if (!g_getenv("DISPLAY") || !g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        SKIP_WITHOUT_DESKTOP(
            "needs a display and a session bus with an unlocked keyring (run through scripts/test.sh)");
    // A missing desktop tool is a failure, not a skip: the environment exists but is incomplete.
    if (auto tool = desktop::missingTool())
        FAIL() << *tool << " is missing; scripts/install-deps.sh installs it";
    startHubAndInstallation();
}

void HubClientTest::startHubAndInstallation()
{
    auto urls = m_hub.start(hubOptions());
    ASSERT_TRUE(urls) << urls.error();
    // The keyring item is shared by every test of the run, so one left by an earlier test would
    // sign the new client in on its own.
    clearStoredSession();
    auto installation = ClientInstallation::create(
        { .hubURL = urls->hub + "/", .supabaseURL = urls->backend, .anonKey = m_hub.anonKey() }, HUB_E2E_WORK_DIR);
    ASSERT_TRUE(installation) << installation.error();
    // A failed assertion above returns from this helper only, leaving m_installation empty.
    m_installation = std::move(*installation);
}

void HubClientTest::TearDown()
{
    // Runs before the client is stopped, since the dumps need its windows on screen.
    if (HasFailure())
        keepPicturesOfFailure();
    // A status here means the client ended before the fixture stopped it, which is itself a
    // failure.
    if (auto status = m_client.exitStatus())
        ADD_FAILURE() << "the client ended by itself with status " << *status << clientFailure();
    m_client.stop();
    m_installation.reset();
    // Cleared again so that the next test starts without this test's session; the hub stops last
    // because nothing after this needs it.
    clearStoredSession();
    m_hub.stop();
}

void HubClientTest::keepPicturesOfFailure()
{
    if (!m_client.running())
        return;
    // Every window of the client as it looked when the test failed, as X window dumps
    // (`convert name.xwd name.png` turns one into a picture).
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder = std::filesystem::path(HUB_E2E_WORK_DIR) / "failures";
    std::error_code error;
    // The error_code overload keeps a folder that cannot be made from throwing; the writes below
    // then fail without a message.
    std::filesystem::create_directories(folder, error);
    int index = 0;
    // The index grows only for windows that could be dumped: with three windows and the second
    // failing, the files end in -0 and -1.
    for (const auto& window : desktop::windowsOf(m_client.pid())) {
        auto bytes = desktop::dump(window);
        if (!bytes)
            continue;
        const auto file = folder
            / (std::string(test->test_suite_name()) + "." + test->name() + "-" + std::to_string(index++) + ".xwd");
        std::ofstream(file, std::ios::binary) << *bytes;
        std::cout << "The window \"" << window.title << "\" is in " << file.string() << "\n";
    }
}

std::string HubClientTest::clientFailure() const
{
    const std::string output = m_client.errorOutput();
    // An empty result lets callers append this to any message unconditionally.
    return output.empty() ? std::string() : "; its standard error ends with:\n" + tail(output, 6000);
}

void HubClientTest::launch()
{
    // Marked before the start so that the reports of this launch, and only those, lie after
    // launchMark().
    m_launchMark = markReports();
    auto pid = m_client.start(*m_installation);
    ASSERT_TRUE(pid) << pid.error();
    // The poll also ends when the client dies; the two assertions below tell the two outcomes
    // apart.
    pollUntil([&] { return !m_client.running() || mainWindow().has_value(); }, kStartTimeoutMs, 200);
    ASSERT_TRUE(m_client.running()) << "the client ended during its start" << clientFailure();
    ASSERT_TRUE(mainWindow()) << "no window of the client appeared";
}

void HubClientTest::quit()
{
    m_client.stop();
    // The next start must not find the old instance on the bus or on screen.
    ASSERT_FALSE(m_client.running());
}

void HubClientTest::quitWithKeyboard()
{
    ASSERT_NO_FATAL_FAILURE(focusMain());
    ASSERT_NO_FATAL_FAILURE(press({ "ctrl+q" }));
    ASSERT_TRUE(pollUntil([&] { return !m_client.running(); }, kStepTimeoutMs)) << "the client did not quit";
    // By now the process has ended by itself, so stop only collects its exit status, which must be
    // 0.
    EXPECT_EQ(m_client.stop(), 0) << clientFailure();
}

std::optional<ScreenWindow> HubClientTest::mainWindow()
{
    if (!m_client.running())
        return std::nullopt;
    // The largest window by area is taken as the main one; on equal areas the first listed stays.
    std::optional<ScreenWindow> largest;
    for (const auto& window : desktop::windowsOf(m_client.pid())) {
        if (!largest || window.area() > largest->area())
            largest = window;
    }
    return largest;
}

std::optional<ScreenWindow> HubClientTest::windowTitled(const std::string& wanted)
{
    if (!m_client.running())
        return std::nullopt;
    for (const auto& window : desktop::windowsOf(m_client.pid())) {
        if (window.title == wanted)
            return window;
    }
    return std::nullopt;
}

testing::AssertionResult HubClientTest::waitForMenu(bool open)
{
    auto menuShown = [&] {
        auto windows = desktop::windowsOf(m_client.pid());
        return std::any_of(windows.begin(), windows.end(), [](const ScreenWindow& window) { return window.isMenu(); });
    };
    // The predicate compares with `open`, so the same poll waits for a menu to appear or to go
    // away.
    if (pollUntil([&] { return menuShown() == open; }, kStepTimeoutMs))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << (open ? "no menu opened" : "the menu stayed open");
}

std::string HubClientTest::title()
{
    auto window = mainWindow();
    return window ? window->title : std::string();
}

testing::AssertionResult HubClientTest::waitForTitle(const std::string& expected, int timeoutMs)
{
    std::string seen;
    // The poll is also satisfied when the client ends, so success needs it still running; `seen`
    // keeps the last title read for the failure message.
    if (pollUntil([&] { return !m_client.running() || (seen = title()) == expected; }, timeoutMs))
        if (m_client.running())
            return testing::AssertionSuccess();
    if (!m_client.running())
        return testing::AssertionFailure()
            << "the client ended while waiting for the title \"" << expected << "\"" << clientFailure();
    return testing::AssertionFailure() << "the window title stayed \"" << seen << "\", not \"" << expected << "\"";
}

std::optional<ScreenImage> HubClientTest::captureMain()
{
    auto window = mainWindow();
    return window ? desktop::capture(*window) : std::nullopt;
}

testing::AssertionResult HubClientTest::waitForLook(
    const std::string& what, const std::function<bool(const ScreenImage&)>& seen, int timeoutMs)
{
    // Polls every 150 ms, capturing the whole window on each try; a failed capture simply counts
    // as not yet seen.
    if (pollUntil(
            [&] {
                auto image = captureMain();
                return image && seen(*image);
            },
            timeoutMs, 150))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the window never showed " << what
                                       << (m_client.running() ? std::string() : clientFailure());
}

void HubClientTest::focusMain()
{
    auto window = mainWindow();
    ASSERT_TRUE(window) << "the client has no window";
    ASSERT_TRUE(desktop::focus(*window)) << "the window did not get the keyboard focus";
}

void HubClientTest::press(const std::vector<std::string>& keys) { ASSERT_TRUE(desktop::press(keys)); }

void HubClientTest::type(const std::string& text) { ASSERT_TRUE(desktop::type(text)); }

void HubClientTest::clickInMain(int x, int y)
{
    auto window = mainWindow();
    ASSERT_TRUE(window) << "the client has no window";
    ASSERT_TRUE(desktop::click(*window, x, y));
}

void HubClientTest::openAddress(const std::string& address)
{
    // A separate process, not m_client: it forwards the address to the running instance and must
    // end by itself with status 0.
    ClientProcess second;
    auto pid = second.start(*m_installation, { address });
    ASSERT_TRUE(pid) << pid.error();
    ASSERT_TRUE(pollUntil([&] { return !second.running(); }, kStepTimeoutMs));
    EXPECT_EQ(second.exitStatus(), 0) << second.errorOutput();
}

testing::AssertionResult HubClientTest::waitForSignInScreen()
{
    // A timeout or an ended client is passed on as it stands, with its own message.
    if (auto titled = waitForTitle(kAppTitle, kStartTimeoutMs); !titled)
        return titled;
    // The loading screen has the same title; the sign-in form is the one with the wide button.
    return waitForLook(
        "the sign-in form", [](const ScreenImage& image) { return looks::primaryButton(image).has_value(); },
        kStartTimeoutMs);
}

testing::AssertionResult HubClientTest::waitForCodeStep()
{
    return waitForLook("the code step", [](const ScreenImage& image) {
        auto button = looks::primaryButton(image);
        // Faded alone is not enough: a faded button showing only a spinner is narrower than 40
        // pixels, so the width requirement tells the idle code step from a send in progress.
        return button && !button->enabled && button->labelWidth >= kMinimumLabelWidth;
    });
}

void HubClientTest::requestCode(const std::string& email)
{
    // Counted before typing, so only a mail sent after this request satisfies the poll.
    const int mailed = mailCount(email);
    ASSERT_NO_FATAL_FAILURE(focusMain());
    ASSERT_NO_FATAL_FAILURE(type(email));
    ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
    ASSERT_TRUE(pollUntil([&] { return mailCount(email) > mailed; }, kStepTimeoutMs))
        << "the hub mailed no code to " << email;
}

void HubClientTest::enterCode(const std::string& email)
{
    auto code = m_hub.mailboxCode(email);
    ASSERT_TRUE(code) << "the mailbox has no code for " << email;
    // The code is read before waiting for the step; the mailbox already holds it, since
    // requestCode waited for the mail.
    ASSERT_TRUE(waitForCodeStep());
    // Six digits verify on their own.
    ASSERT_NO_FATAL_FAILURE(type(*code));
}

void HubClientTest::signIn(const std::string& email)
{
    ASSERT_TRUE(waitForSignInScreen());
    ASSERT_NO_FATAL_FAILURE(requestCode(email));
    ASSERT_NO_FATAL_FAILURE(enterCode(email));
}

void HubClientTest::launchSignedIn(const std::string& email)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn(email));
    ASSERT_TRUE(waitForTitle("Přehled"));
    ASSERT_TRUE(waitForReport([](const nlohmann::json& report) { return isLoaded(report, "/"); }, launchMark()));
}

nlohmann::json HubClientTest::requests()
{
    // A non-array answer becomes an empty array, so callers can always index and count it.
    auto list = m_hub.get("requests").json();
    return list.is_array() ? list : nlohmann::json::array();
}

nlohmann::json HubClientTest::reports()
{
    auto list = m_hub.get("reports").json();
    return list.is_array() ? list : nlohmann::json::array();
}

// The mark is the number of reports now, which is the index the next report will have.
HubClientTest::ReportMark HubClientTest::markReports() { return { reports().size() }; }

std::optional<nlohmann::json> HubClientTest::waitForReport(
    const std::function<bool(const nlohmann::json&)>& match, ReportMark from, int timeoutMs)
{
    std::optional<nlohmann::json> found;
    pollUntil(
        [&] {
            const auto all = reports();
            // Scans from the mark on each poll and takes the first match, so an earlier matching
            // report after the mark wins over a later one.
            for (std::size_t i = from.index; i < all.size(); ++i) {
                if (match(all[i])) {
                    found = all[i];
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

int HubClientTest::mailCount(const std::string& email) const
{
    const std::string prefix = "mail to " + email + ":";
    int count = 0;
    for (const auto& line : m_hub.output())
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

namespace {
    int sessionCount(testsupport::DevhubProcess& hub, const std::string& email, const char* kind)
    {
        base::GUnique<char> encoded(g_uri_escape_string(email.c_str(), nullptr, FALSE));
        auto answer = hub.get(std::string("sessions?email=") + encoded.get()).json();
        // -1 stands for an unreadable answer: not an object, no such member, or a member that is
        // not an integer.
        return answer.is_object() && answer.contains(kind) && answer[kind].is_number_integer() ? answer[kind].get<int>()
                                                                                               : -1;
    }
} // namespace

int HubClientTest::activeSessions(const std::string& email) { return sessionCount(m_hub, email, "active"); }

int HubClientTest::reusedSessions(const std::string& email) { return sessionCount(m_hub, email, "reused"); }

std::optional<std::string> HubClientTest::storedSession()
{
    GError* error = nullptr;
    // Looks the item up by its service and account attributes only; an error is freed and treated
    // like a missing item.
    char* text = secret_password_lookup_sync(testsupport::attributesOnlySchema(), nullptr, &error, "service",
        kSecretService, "account", kSecretAccount, nullptr);
    if (error)
        g_error_free(error);
    if (!text)
        return std::nullopt;
    std::string stored(text);
    secret_password_free(text);
    return stored;
}

void HubClientTest::clearStoredSession()
{
    GError* error = nullptr;
    // Any error, a missing item included, is dropped: clearing is done on a best-effort basis.
    secret_password_clear_sync(testsupport::attributesOnlySchema(), nullptr, &error, "service", kSecretService,
        "account", kSecretAccount, nullptr);
    if (error)
        g_error_free(error);
}

std::string textOf(const nlohmann::json& object, const char* key)
{
    // Anything but a string member gives "": {"id": 5} and a non-object both yield an empty text.
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return object[key].get<std::string>();
}

bool isLoaded(const nlohmann::json& report, const std::string& path)
{
    return textOf(report, "event") == "loaded" && textOf(report, "path") == path;
}

bool isCommand(const nlohmann::json& report, const std::string& path)
{
    return textOf(report, "event") == "command" && textOf(report, "path") == path;
}

bool isRenewal(const nlohmann::json& request)
{
    // A renewal needs all four: the backend host, POST, the token path and "refresh_token"
    // somewhere in the query, so code-verification grants to the same path do not count.
    return textOf(request, "host") == "backend" && textOf(request, "method") == "POST"
        && textOf(request, "path") == "/auth/v1/token"
        && textOf(request, "query").find("refresh_token") != std::string::npos;
}

int countRequests(const nlohmann::json& log, const std::string& method, const std::string& path, std::size_t from)
{
    int count = 0;
    // Unlike isRenewal this ignores the query, so every grant type to `path` is counted.
    for (std::size_t i = from; i < log.size(); ++i) {
        count += textOf(log[i], "host") == "backend" && textOf(log[i], "method") == method
                && textOf(log[i], "path") == path
            ? 1
            : 0;
    }
    return count;
}

int HubClientTest::renewals()
{
    // Counts over the whole log, so the value is cumulative: callers read it first and then wait
    // for that count plus one.
    int count = 0;
    for (const auto& entry : requests())
        count += isRenewal(entry) ? 1 : 0;
    return count;
}

testing::AssertionResult HubClientTest::waitForRenewals(int atLeast, int timeoutMs)
{
    if (pollUntil([&] { return renewals() >= atLeast; }, timeoutMs))
        return testing::AssertionSuccess();
    // The count in the message is read anew and may already be higher than when the poll ended.
    return testing::AssertionFailure() << "the hub saw " << renewals() << " renewals, not " << atLeast;
}

void HubClientTest::renewFromThePage()
{
    ASSERT_NO_FATAL_FAILURE(focusMain());
    // Control+1 must bring up the overview, whose title is awaited before any further input.
    ASSERT_NO_FATAL_FAILURE(press({ "ctrl+1" }));
    ASSERT_TRUE(waitForTitle("Přehled"));
    // Marked before the click, so both the command report and the refresh report must come from
    // this attempt.
    const auto from = markReports();
    // Clicking into the search field hands the keyboard to the page; its fifth stop is the
    // button that renews the session.
    auto window = mainWindow();
    ASSERT_TRUE(window);
    // A click at the middle of the header bar's height, halfway across the window; the command
    // report on "/" confirms that the page now holds the keyboard.
    ASSERT_NO_FATAL_FAILURE(clickInMain(window->width / 2, looks::kHeaderBarHeight / 2));
    ASSERT_TRUE(waitForReport([](const nlohmann::json& r) { return isCommand(r, "/"); }, from));
    ASSERT_NO_FATAL_FAILURE(press({ "Tab", "Tab", "Tab", "Tab", "Tab", "Return" }));
    auto renewed = waitForReport([](const nlohmann::json& r) { return textOf(r, "event") == "refresh"; }, from);
    ASSERT_TRUE(renewed) << "the page did not renew its session";
    EXPECT_EQ((*renewed)["ok"], true) << renewed->dump();
}

void HubClientTest::signOutThroughTheMenu(Pixel avatarColour)
{
    // The profile menu opens from the avatar; "Odhlásit se" is its last button.
    std::optional<std::pair<int, int>> avatar;
    // The predicate stores the centre it found, so once the wait succeeds `avatar` holds it.
    ASSERT_TRUE(waitForLook("the user's avatar",
        [&](const ScreenImage& image) { return (avatar = looks::avatarCentre(image, avatarColour)).has_value(); }));
    ASSERT_NO_FATAL_FAILURE(focusMain());
    ASSERT_NO_FATAL_FAILURE(clickInMain(avatar->first, avatar->second));
    ASSERT_TRUE(waitForMenu());
    // The code relies on Up from the freshly opened menu reaching its last button, which Return
    // then activates.
    ASSERT_NO_FATAL_FAILURE(press({ "Up", "Return" }));

    // The confirmation: its default is to cancel; "Odhlásit" is the next button.
    std::optional<ScreenWindow> dialog;
    ASSERT_TRUE(
        pollUntil([&] { return (dialog = windowTitled("Odhlásit se z VELTAN Hub?")).has_value(); }, kStepTimeoutMs))
        << "no sign-out confirmation appeared";
    // The dialog needs the focus of its own; the keys would otherwise go to the main window.
    ASSERT_TRUE(desktop::focus(*dialog));
    ASSERT_NO_FATAL_FAILURE(press({ "Right", "Return" }));
    ASSERT_TRUE(waitForSignInScreen());
}

testing::AssertionResult HubClientTest::waitForAccessibleText(const std::string& text, bool held)
{
    std::vector<std::string> texts;
    auto holds
        = [&](const std::string& wanted) { return std::find(texts.begin(), texts.end(), wanted) != texts.end(); };
    if (pollUntil(
            [&] {
                texts = accessible::textsOf(m_client.pid());
                // For absence the code step's button must be present too, so a tree that is still
                // empty or half built does not pass as lacking `text`.
                return held ? holds(text) : holds("Přihlásit") && !holds(text);
            },
            kStepTimeoutMs))
        return testing::AssertionSuccess();
    std::string seen;
    // Texts with an e-mail address in them are left out of the output.
    for (const auto& each : texts)
        seen += "\n  " + (each.find('@') == std::string::npos ? each : std::string("(a text with an address)"));
    return testing::AssertionFailure() << "the accessible tree " << (held ? "lacks" : "holds") << " \"" << text
                                       << "\"; it holds:" << seen;
}

} // namespace e2e
