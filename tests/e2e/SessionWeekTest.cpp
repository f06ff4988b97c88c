// The session through what a working week brings, against a hub that forgives no reuse of a
// refresh token: a machine clock far off the hub's, a token lifetime shortened at the hub, a
// sign-out after the token lapsed or while the hub is away, and a morning start before the
// network is up.
#include "e2e/HubClientTest.hpp"
#include "e2e/Polling.hpp"
#include "support/gtk/SecretItems.hpp"

#include <string>

using nlohmann::json;

namespace e2e {
namespace {

    constexpr const char* kSuperadmin = "superadmin@veltan.test";
    constexpr const char* kConnectionNotice = "Nepodařilo se spojit s hubem. Zkontrolujte internet.";

    // Every page report since `from` that tells of a lost session: a read the hub refused, a
    // page signed out, a page loaded without a session.
    std::vector<std::string> sessionTroubles(const json& reports, std::size_t from)
    {
        std::vector<std::string> troubles;
        for (std::size_t i = from; i < reports.size(); ++i) {
            const json& report = reports[i];
            const bool refusedRead = textOf(report, "event") == "read" && report.value("ok", true) != true;
            const bool signedOut = textOf(report, "authEvent") == "SIGNED_OUT";
            const bool loadedOut = textOf(report, "event") == "loaded" && report.value("signedIn", true) != true;
            if (refusedRead || signedOut || loadedOut)
                troubles.push_back(report.dump());
        }
        return troubles;
    }

    class SessionWeek : public HubClientTest {
    protected:
        static constexpr int kLifetime = 180;

        testsupport::DevhubOptions hubOptions() const override
        {
            return { .tokenLifetime = tokenLifetime(), .resendInterval = 0, .reuseInterval = 0, .pageReads = 20 };
        }
        virtual int tokenLifetime() const { return kLifetime; }

        void expectNoSessionLost(const std::string& email, ReportMark from = {})
        {
            EXPECT_EQ(sessionTroubles(reports(), from.index), std::vector<std::string> {});
            EXPECT_EQ(reusedSessions(email), 0);
            EXPECT_EQ(activeSessions(email), 1);
        }
    };

    // The hub's clock is this far ahead of the machine's (negative: behind).
    class SkewedClock : public SessionWeek, public testing::WithParamInterface<int> {
    protected:
        // A renewal 30 s after each issue: about ten in two lifetimes.
        static constexpr int kRenewalsInTwoLifetimes = 10;

        testsupport::DevhubOptions hubOptions() const override
        {
            auto options = SessionWeek::hubOptions();
            options.clockOffset = GetParam();
            return options;
        }
    };

    TEST_P(SkewedClock, PagesStayAuthorisedAndRenewalsKeepTheirPace)
    {
        m_client.enableAccessibility();
        ASSERT_NO_FATAL_FAILURE(launchSignedIn(kSuperadmin));
        // The window says the clock is off; the session does not suffer for it.
        EXPECT_TRUE(waitForAccessibleText(
            "Hodiny počítače jdou jinak než hodiny hubu. Nastavte v systému správný čas, jinak nebudou fungovat ani "
            "jiné weby."));
        for (const char* keys : { "ctrl+2", "ctrl+3" }) {
            const auto from = markReports();
            ASSERT_NO_FATAL_FAILURE(press({ keys }));
            ASSERT_TRUE(waitForReport([](const json& r) { return textOf(r, "event") == "loaded"; }, from));
        }
        // Two lifetimes of live pages reading the hub while the client renews ahead of them:
        // with these tokens every half minute or so (150 s before expiry), never in a burst
        // (a clock ahead of the hub's renews at every look) and never not at all (a clock behind
        // lets the tokens lapse).
        const int first = renewals();
        const gint64 started = g_get_monotonic_time();
        ASSERT_TRUE(waitForRenewals(first + kRenewalsInTwoLifetimes, 3 * kLifetime * 1000));
        const double minutes = static_cast<double>(g_get_monotonic_time() - started) / G_USEC_PER_SEC / 60;
        EXPECT_GT(minutes, 3.5) << "renewed " << kRenewalsInTwoLifetimes << " times within " << minutes << " min";
        const json log = reports();
        int reads = 0;
        for (const auto& report : log)
            reads += textOf(report, "event") == "read" ? 1 : 0;
        EXPECT_GT(reads, 20) << "the pages hardly read the hub";
        expectNoSessionLost(kSuperadmin, launchMark());
        ASSERT_NO_FATAL_FAILURE(quitWithKeyboard());
    }

    // The machine's clock an hour behind the hub's, and two hours ahead of it.
    INSTANTIATE_TEST_SUITE_P(, SkewedClock, testing::Values(3600, -7200), [](const testing::TestParamInfo<int>& info) {
        return info.param > 0 ? std::string("MachineBehind") : std::string("MachineAhead");
    });

    class LongLifetime : public SessionWeek {
    protected:
        int tokenLifetime() const override { return 900; }
    };

    TEST_F(LongLifetime, ALifetimeShortenedAtTheHubDoesNotMakeTheFreshTokensLookOlder)
    {
        ASSERT_NO_FATAL_FAILURE(launchSignedIn(kSuperadmin));
        // The administrator shortens the lifetime: the page's renewal gets tokens that expire
        // long before the ones they replace.
        ASSERT_EQ(m_hub.post("token-lifetime", { { "seconds", kLifetime } }).status, 204);
        const int before = renewals();
        ASSERT_NO_FATAL_FAILURE(renewFromThePage());
        // The client follows them and renews them ahead of the pages, with the newest token.
        ASSERT_TRUE(waitForRenewals(before + 2, 2 * kLifetime * 1000));
        expectNoSessionLost(kSuperadmin, launchMark());
        ASSERT_NO_FATAL_FAILURE(quitWithKeyboard());
    }

    class ShortLifetime : public SessionWeek {
    protected:
        // Too short for the client to renew ahead, yet long enough that the pages' own client
        // (which renews once three of its 30 s looks or fewer remain) leaves it alone for the
        // first minute: the kept session lapses a few minutes after the sign-in, with nobody
        // renewing it before the end.
        int tokenLifetime() const override { return 170; }
    };

    TEST_F(ShortLifetime, AMorningStartBeforeTheNetworkWaitsAndSignsInByItself)
    {
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(signIn(kWorker));
        ASSERT_TRUE(waitForTitle("Přehled"));
        ASSERT_NO_FATAL_FAILURE(quitWithKeyboard());
        const int mailed = mailCount(kWorker);
        // The hub is away until the kept access token has lapsed, and still at the start.
        ASSERT_EQ(m_hub.post("fault", { { "path", "/auth/v1/*" }, { "status", 503 } }).status, 204);
        ASSERT_EQ(m_hub.post("fault", { { "path", "/rest/v1/*" }, { "status", 503 } }).status, 204);
        ASSERT_TRUE(pollUntil(
            [] {
                auto stored = storedSession();
                const json session = stored ? json::parse(*stored, nullptr, false) : json();
                return session.is_object()
                    && session.value("expires_at", 0.0) + 1 < static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC;
            },
            3 * kRenewalWaitMs))
            << "the kept session did not lapse";

        m_client.enableAccessibility();
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(waitForAccessibleText(kConnectionNotice));
        // The network is back: signed in by itself with the kept session, no new code.
        ASSERT_EQ(m_hub.post("reset", json::object()).status, 204);
        ASSERT_TRUE(waitForTitle("Přehled", 2 * kStartTimeoutMs)) << clientFailure();
        EXPECT_EQ(mailCount(kWorker), mailed);
        EXPECT_EQ(reusedSessions(kWorker), 0);
        EXPECT_EQ(activeSessions(kWorker), 1);
        ASSERT_NO_FATAL_FAILURE(quitWithKeyboard());
    }

    TEST_F(SessionWeek, SignOutEndsTheSessionAtTheHubAfterTheTokenLapsedOrOnceTheHubIsBack)
    {
        // The hub's clock jumps past the access token's expiry: the sign-out renews it first.
        ASSERT_NO_FATAL_FAILURE(launchSignedIn(kWorker));
        ASSERT_EQ(m_hub.post("clock-offset", { { "seconds", 2 * kLifetime } }).status, 204);
        ASSERT_NO_FATAL_FAILURE(signOutThroughTheMenu(kWorkerColour));
        EXPECT_TRUE(pollUntil([&] { return activeSessions(kWorker) == 0; }, kStepTimeoutMs))
            << "the lapsed session was not ended at the hub" << clientFailure();
        EXPECT_EQ(reusedSessions(kWorker), 0);

        // Signed out while the hub cannot end the session: ended at the next start.
        ASSERT_NO_FATAL_FAILURE(signIn(kWorker));
        ASSERT_TRUE(waitForTitle("Přehled"));
        ASSERT_EQ(m_hub.post("fault", { { "path", "/auth/v1/logout" }, { "status", 503 } }).status, 204);
        ASSERT_NO_FATAL_FAILURE(signOutThroughTheMenu(kWorkerColour));
        ASSERT_NO_FATAL_FAILURE(quitWithKeyboard());
        EXPECT_EQ(activeSessions(kWorker), 1);
        ASSERT_EQ(m_hub.post("reset", json::object()).status, 204);
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(waitForSignInScreen());
        EXPECT_TRUE(pollUntil([&] { return activeSessions(kWorker) == 0; }, kStepTimeoutMs))
            << "the session signed out of while the hub was away was not ended later";
        EXPECT_EQ(reusedSessions(kWorker), 0);
    }

    TEST_F(SessionWeek, AStartWhileTheKeyringIsLockedWaitsAndSignsInOnceItIsUnlocked)
    {
        ASSERT_NO_FATAL_FAILURE(launchSignedIn(kWorker));
        ASSERT_NO_FATAL_FAILURE(quitWithKeyboard());
        const int mailed = mailCount(kWorker);
        // The password the test run's keyring was made with (scripts/lib/private-desktop.sh).
        const std::string password = "veltan-private-keyring";
        ASSERT_TRUE(testsupport::lockDefaultCollection());
        struct Unlock {
            std::string password;
            ~Unlock() { testsupport::unlockDefaultCollection(password); }
        } unlockWhateverHappens { password };

        m_client.enableAccessibility();
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(waitForAccessibleText("Systémová klíčenka je zamčená. Jakmile ji odemknete, přihlásíte se sami."));
        ASSERT_TRUE(testsupport::unlockDefaultCollection(password));
        ASSERT_TRUE(waitForTitle("Přehled", kStartTimeoutMs));
        EXPECT_EQ(mailCount(kWorker), mailed);
        expectNoSessionLost(kWorker);
        ASSERT_NO_FATAL_FAILURE(quitWithKeyboard());
    }

} // namespace
} // namespace e2e
