// The session through a stretch of work against a hub that forgives no reuse of a refresh
// token: short-lived tokens renewed by the client and by a page in turn, every section open,
// a restart halfway, and nobody signed out.
#include "e2e/HubClientTest.hpp"
#include "e2e/Polling.hpp"

#include <csignal>
#include <string>

using nlohmann::json;

namespace e2e {
namespace {

    constexpr const char* kSuperadmin = "superadmin@veltan.test";

    class SessionRotation : public HubClientTest {
    protected:
        // The shortest lifetime the client renews ahead of the pages (30 s after issue, as the
        // pages would only at 90 s): a renewal every half minute or so.
        static constexpr int kLifetime = 180;

        testsupport::DevhubOptions hubOptions() const override
        {
            return { .tokenLifetime = kLifetime, .resendInterval = 0, .reuseInterval = 0 };
        }

        // Shows every section with Control and its number, the first time waiting for its page.
        void openEverySection()
        {
            for (int number = 2; number <= 9; ++number) {
                const auto from = markReports();
                ASSERT_NO_FATAL_FAILURE(press({ "ctrl+" + std::to_string(number) }));
                ASSERT_TRUE(waitForReport([](const json& r) { return textOf(r, "event") == "loaded"; }, from))
                    << "section " << number << " did not load";
            }
        }

        // Works until the hub has seen `count` renewals in all: goes through the sections,
        // back and forward in one, and has the overview page renew the session itself once.
        void workUntilRenewals(int count)
        {
            ASSERT_NO_FATAL_FAILURE(renewFromThePage());

            int number = 2;
            while (renewals() < count) {
                const int seen = renewals();
                ASSERT_NO_FATAL_FAILURE(focusMain());
                ASSERT_NO_FATAL_FAILURE(press({ "ctrl+" + std::to_string(number) }));
                number = number == 9 ? 2 : number + 1;
                ASSERT_NO_FATAL_FAILURE(openAddress(hubAddress("/ukoly/projekty/hala-zlin")));
                ASSERT_NO_FATAL_FAILURE(press({ "alt+Left" }));
                ASSERT_NO_FATAL_FAILURE(press({ "alt+Right" }));
                ASSERT_TRUE(waitForRenewals(seen + 1));
            }
        }

        // Seconds the session kept in the keyring has left; none when there is none.
        static std::optional<double> storedSecondsLeft()
        {
            auto stored = storedSession();
            const json session = stored ? json::parse(*stored, nullptr, false) : json();
            if (!session.is_object() || !session.contains("expires_at") || !session["expires_at"].is_number())
                return std::nullopt;
            return session["expires_at"].get<double>() - static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC;
        }

        void restart()
        {
            ASSERT_NO_FATAL_FAILURE(quitWithKeyboard());
            ASSERT_NO_FATAL_FAILURE(launch());
            ASSERT_TRUE(waitForTitle("Přehled", kStartTimeoutMs));
            auto loaded = waitForReport([](const json& r) { return isLoaded(r, "/"); }, launchMark());
            ASSERT_TRUE(loaded);
            EXPECT_EQ((*loaded)["signedIn"], true) << "signed out after the restart";
        }
    };

    TEST_F(SessionRotation, NoReuseAndNoSignOutThroughRenewalsByClientAndPageAndARestart)
    {
        ASSERT_NO_FATAL_FAILURE(launchSignedIn(kSuperadmin));
        ASSERT_NO_FATAL_FAILURE(openEverySection());

        ASSERT_NO_FATAL_FAILURE(workUntilRenewals(3));
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_NO_FATAL_FAILURE(openEverySection());
        ASSERT_NO_FATAL_FAILURE(workUntilRenewals(renewals() + 3));

        // Every page, loaded again now, starts signed in.
        for (int number = 1; number <= 9; ++number) {
            ASSERT_NO_FATAL_FAILURE(focusMain());
            ASSERT_NO_FATAL_FAILURE(press({ "ctrl+" + std::to_string(number) }));
            const auto from = markReports();
            ASSERT_NO_FATAL_FAILURE(press({ "ctrl+r" }));
            auto loaded = waitForReport([](const json& r) { return textOf(r, "event") == "loaded"; }, from);
            ASSERT_TRUE(loaded) << "section " << number << " did not load again";
            EXPECT_EQ((*loaded)["signedIn"], true) << loaded->dump();
        }
        for (const auto& report : reports()) {
            EXPECT_NE(textOf(report, "authEvent"), "SIGNED_OUT") << report.dump();
            if (textOf(report, "event") == "loaded") {
                EXPECT_EQ(report["signedIn"], true) << report.dump();
            }
        }
        EXPECT_EQ(reusedSessions(kSuperadmin), 0);
        EXPECT_EQ(activeSessions(kSuperadmin), 1);

        // The keyring holds the newest refresh token: the hub still takes it, which it would
        // refuse (and end the session) for any replaced one.
        ASSERT_NO_FATAL_FAILURE(quitWithKeyboard());
        auto stored = storedSession();
        ASSERT_TRUE(stored);
        const json session = json::parse(*stored, nullptr, false);
        ASSERT_TRUE(session.is_object() && session.contains("refresh_token"));
        testsupport::HttpRequest renewal;
        renewal.method = "POST";
        renewal.url = m_hub.urls().backend + "/auth/v1/token?grant_type=refresh_token";
        renewal.headers = { { "apikey", m_hub.anonKey() } };
        renewal.body = json { { "refresh_token", session["refresh_token"] } }.dump();
        const auto answer = testsupport::fetch(renewal);
        EXPECT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(reusedSessions(kSuperadmin), 0);
    }

    TEST_F(SessionRotation, AfterAnEndRightBehindAPagesRenewalTheNextStartTakesThePagesTokens)
    {
        ASSERT_NO_FATAL_FAILURE(launchSignedIn(kSuperadmin));

        // The client's check of the tokens the page hands over is held back, and the client
        // ends (as in a crash: no quit of its own) before it: the keyring keeps the session
        // whose refresh token the page has just replaced.
        ASSERT_EQ(
            m_hub.post("fault", { { "path", "/auth/v1/user" }, { "delay_ms", 8000 }, { "times", 1 } }).status, 204);
        ASSERT_NO_FATAL_FAILURE(renewFromThePage());
        // SIGTERM would quit as Ctrl+Q does and keep the page's tokens; a crash cannot.
        ASSERT_EQ(kill(m_client.pid(), SIGKILL), 0);
        m_client.stop();
        ASSERT_EQ(m_hub.post("reset", json::object()).status, 204);

        // Started again once that session is due for renewal but still valid.
        ASSERT_TRUE(pollUntil(
            [] {
                auto left = storedSecondsLeft();
                return left && *left <= 140;
            },
            kRenewalWaitMs))
            << "the kept session did not come due";
        ASSERT_GT(storedSecondsLeft().value_or(0), 90);
        const int before = renewals();
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(waitForTitle("Přehled", kStartTimeoutMs));
        // Its own first page: the load from before the end must not count.
        auto loaded = waitForReport([](const json& r) { return isLoaded(r, "/"); }, launchMark());
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(waitForRenewals(before + 1));
        EXPECT_EQ(reusedSessions(kSuperadmin), 0);
        EXPECT_EQ(activeSessions(kSuperadmin), 1);
        ASSERT_NO_FATAL_FAILURE(quitWithKeyboard());
    }

} // namespace
} // namespace e2e
