// Signing in and out with the real client: the mailed code, sign-out through the profile
// menu, a restart with the session kept (also while the hub is away), and an account the
// hub refuses.
#include "e2e/AccessibleTexts.hpp"
#include "e2e/HubClientTest.hpp"
#include "e2e/Polling.hpp"

#include <algorithm>

using nlohmann::json;

namespace e2e {
namespace {

    class SignIn : public HubClientTest { };

    // What the client says of an account the hub keeps but has turned off.
    constexpr const char* kInactiveNotice = "Váš účet v hubu není aktivní. Obraťte se na administrátora.";

    TEST_F(SignIn, TheMailedCodeSignsTheWorkerIn)
    {
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(signIn(kWorker));
        ASSERT_TRUE(waitForTitle("Přehled"));

        const json log = requests();
        EXPECT_EQ(countRequests(log, "POST", "/auth/v1/otp"), 1);
        EXPECT_EQ(countRequests(log, "POST", "/auth/v1/verify"), 1);
        EXPECT_EQ(activeSessions(kWorker), 1);
    }

    TEST_F(SignIn, SignOutReturnsToTheSignInScreenWithTheLastEmail)
    {
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(signIn(kWorker));
        ASSERT_TRUE(waitForTitle("Přehled"));

        ASSERT_NO_FATAL_FAILURE(signOutThroughTheMenu(kWorkerColour));
        EXPECT_TRUE(pollUntil([&] { return activeSessions(kWorker) == 0; }, kStepTimeoutMs))
            << "the session was not revoked at the hub";

        // The e-mail field has the focus and holds the last address: Return alone mails a new
        // code to it.
        const int mailed = mailCount(kWorker);
        ASSERT_NO_FATAL_FAILURE(focusMain());
        ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
        EXPECT_TRUE(pollUntil([&] { return mailCount(kWorker) > mailed; }, kStepTimeoutMs))
            << "Return on the sign-in screen mailed no code to " << kWorker;
    }

    TEST_F(SignIn, ARestartKeepsTheSession)
    {
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(signIn(kWorker));
        ASSERT_TRUE(waitForTitle("Přehled"));
        ASSERT_TRUE(waitForReport([](const json& report) { return isLoaded(report, "/"); }, launchMark()));

        ASSERT_NO_FATAL_FAILURE(quit());
        const std::size_t requestsBefore = requests().size();
        const int mailed = mailCount(kWorker);

        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(waitForTitle("Přehled", kStartTimeoutMs));
        auto loaded = waitForReport([](const json& report) { return isLoaded(report, "/"); }, launchMark());
        ASSERT_TRUE(loaded) << "the first page did not load after the restart";
        EXPECT_EQ((*loaded)["signedIn"], true);
        EXPECT_EQ((*loaded)["email"], kWorker);

        // No new code was asked for, mailed or verified.
        const json log = requests();
        EXPECT_EQ(countRequests(log, "POST", "/auth/v1/otp", requestsBefore), 0);
        EXPECT_EQ(countRequests(log, "POST", "/auth/v1/verify", requestsBefore), 0);
        EXPECT_EQ(mailCount(kWorker), mailed);
    }

    TEST_F(SignIn, AStartWhileTheHubIsAwayKeepsTryingAndSignsInWhenItIsBack)
    {
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(signIn(kWorker));
        ASSERT_TRUE(waitForTitle("Přehled"));
        ASSERT_NO_FATAL_FAILURE(quit());

        // The hub's data service is down: the kept session's profile cannot be read.
        ASSERT_EQ(m_hub.post("fault", { { "path", "/rest/v1/*" }, { "status", 503 } }).status, 204);
        const std::size_t from = requests().size();
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(waitForSignInScreen());
        EXPECT_TRUE(waitForLook(
            "the red notice", [](const ScreenImage& image) { return looks::errorTextPixels(image) > 100; }));
        // It is tried again by itself, with nothing typed.
        EXPECT_TRUE(
            pollUntil([&] { return countRequests(requests(), "GET", "/rest/v1/profiles", from) >= 3; }, kStepTimeoutMs))
            << "the profile was not read again";

        // Back: the window moves on by itself, still signed in, with no new code.
        const int mailed = mailCount(kWorker);
        ASSERT_EQ(m_hub.post("reset", json::object()).status, 204);
        ASSERT_TRUE(waitForTitle("Přehled", kStartTimeoutMs));
        // The page of this start: the first start's signed-in page must not count.
        EXPECT_TRUE(waitForReport(
            [](const json& report) { return isLoaded(report, "/") && report["signedIn"] == true; }, launchMark()));
        EXPECT_EQ(mailCount(kWorker), mailed);
        EXPECT_EQ(activeSessions(kWorker), 1);
    }

    TEST_F(SignIn, AnInactiveAccountShowsItsNotice)
    {
        // The notice is read as a screen reader reads it, from the accessible tree.
        m_client.enableAccessibility();
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(waitForSignInScreen());
        ASSERT_NO_FATAL_FAILURE(requestCode(kInactive));
        ASSERT_TRUE(waitForCodeStep());
        EXPECT_TRUE(waitForAccessibleText(kInactiveNotice, false)) << "a notice was shown before the code was entered";

        ASSERT_NO_FATAL_FAILURE(enterCode(kInactive));
        // The client accepts the code, finds no active profile, signs the session out again
        // and shows its notice in the message line.
        EXPECT_TRUE(
            pollUntil([&] { return countRequests(requests(), "POST", "/auth/v1/logout") == 1; }, kStepTimeoutMs))
            << "the refused session was not signed out";
        EXPECT_TRUE(waitForAccessibleText(kInactiveNotice));
        EXPECT_EQ(activeSessions(kInactive), 0);
        EXPECT_EQ(title(), kAppTitle);
    }

} // namespace
} // namespace e2e
