// A hub page that turns against the client, as an injected script would: it stores a forged
// session document of the signed-in user, hands over another account's tokens as its own
// renewal, and stores the user's document with another account's refresh token. Through
// renewals and a restart the client must stay the same user with tokens the hub takes, keep
// none of what the page made up, and never need a new code.
#include "e2e/HubClientTest.hpp"
#include "e2e/Polling.hpp"

#include <string>

using nlohmann::json;

namespace e2e {
namespace {

    constexpr const char* kForeign = "admin@veltan.test";

    class HostilePage : public HubClientTest {
    protected:
        // Short-lived tokens, so that the client renews about every half minute.
        static constexpr int kLifetime = 180;

        testsupport::DevhubOptions hubOptions() const override
        {
            return { .tokenLifetime = kLifetime, .resendInterval = 0, .reuseInterval = 0 };
        }

        // Loads the overview with the hostile query `kind` and waits until the page says it
        // has done its part.
        void runHostilePage(const std::string& kind)
        {
            const auto from = markReports();
            ASSERT_NO_FATAL_FAILURE(openAddress(hubAddress("/?hostile=" + kind + "&as=" + kForeign)));
            auto done = waitForReport(
                [&](const json& r) { return textOf(r, "event") == "hostile" && textOf(r, "kind") == kind; }, from);
            ASSERT_TRUE(done) << "the hostile page (" << kind << ") did not report";
            // The report carries no token: the page reports only what it tried and whether it could.
            ASSERT_EQ((*done)["done"], true) << done->dump();
        }

        // What the backend says of an access token: the user it belongs to, or the status it
        // refused it with. The token itself is never shown.
        struct TokenCheck {
            int status = 0;
            std::string userId;
        };
        TokenCheck checkAccessToken(const std::string& accessToken)
        {
            testsupport::HttpRequest request;
            request.url = m_hub.urls().backend + "/auth/v1/user";
            request.headers = { { "apikey", m_hub.anonKey() }, { "Authorization", "Bearer " + accessToken } };
            const auto answer = testsupport::fetch(request);
            const json user = answer.json();
            return { answer.status, user.is_object() ? textOf(user, "id") : std::string() };
        }

        // The keyring's session: its user is `userId`, its access token is that user's by the
        // backend's word, and nothing in it is what the page made up.
        void expectKeyringHolds(const std::string& userId)
        {
            auto stored = storedSession();
            ASSERT_TRUE(stored) << "the keyring holds no session";
            const json session = json::parse(*stored, nullptr, false);
            ASSERT_TRUE(session.is_object()) << "the keyring's session is no JSON object";
            ASSERT_TRUE(session.contains("user") && session["user"].is_object());
            EXPECT_EQ(textOf(session["user"], "id"), userId) << "the keyring holds another user";
            EXPECT_NE(textOf(session, "refresh_token"), "forged-refresh-token")
                << "the forged refresh token is in the keyring";
            const auto check = checkAccessToken(textOf(session, "access_token"));
            EXPECT_EQ(check.status, 200) << "the backend refuses the keyring's access token";
            EXPECT_EQ(check.userId, userId) << "the keyring's access token is another user's";
            // A claimed expiry the backend never gave (the forged and mixed documents claim
            // ten years) would keep the client from renewing.
            ASSERT_TRUE(session.contains("expires_at") && session["expires_at"].is_number());
            const double left
                = session["expires_at"].get<double>() - static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC;
            EXPECT_LE(left, kLifetime + 60) << "the keyring's session claims an expiry the hub never gave";
        }
    };

    TEST_F(HostilePage, ForgedForeignAndMixedSessionsFromAPageNeitherStayNorLockTheUserOut)
    {
        ASSERT_NO_FATAL_FAILURE(launchSignedIn(kWorker));
        auto first = waitForReport([](const json& r) { return isLoaded(r, "/"); }, launchMark());
        ASSERT_TRUE(first);
        const std::string workerId = textOf(*first, "userId");
        ASSERT_FALSE(workerId.empty());
        const int mailed = mailCount(kWorker);

        // Each trick, then a renewal of the client's own, which reads what the pages hold.
        for (const char* kind : { "forge", "foreign", "mixed" }) {
            SCOPED_TRACE(kind);
            const int before = renewals();
            ASSERT_NO_FATAL_FAILURE(runHostilePage(kind));
            ASSERT_TRUE(waitForRenewals(before + 1));
            ASSERT_NO_FATAL_FAILURE(expectKeyringHolds(workerId));
        }

        // The forged document is in the overview's storage again (the page is loaded anew
        // with its query) when the client ends: the quit must not keep it either.
        ASSERT_NO_FATAL_FAILURE(runHostilePage("forge"));
        ASSERT_NO_FATAL_FAILURE(quitWithKeyboard());
        ASSERT_NO_FATAL_FAILURE(expectKeyringHolds(workerId));

        // Started again: the same user, signed in without a code, the profile read answered
        // (the overview is only shown once it was) and a page that starts signed in as that user.
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(waitForTitle("Přehled", kStartTimeoutMs));
        auto loaded = waitForReport([](const json& r) { return isLoaded(r, "/"); }, launchMark());
        ASSERT_TRUE(loaded);
        EXPECT_EQ((*loaded)["signedIn"], true) << "signed out after the restart";
        EXPECT_EQ(textOf(*loaded, "userId"), workerId) << "another user after the restart";
        const int before = renewals();
        ASSERT_TRUE(waitForRenewals(before + 1));
        ASSERT_NO_FATAL_FAILURE(expectKeyringHolds(workerId));
        EXPECT_EQ(mailCount(kWorker), mailed) << "the worker needed a new code";

        // The keyring's refresh token is the newest of a live session: the hub still renews it.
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
        EXPECT_EQ(answer.status, 200) << "the hub refused the keyring's refresh token";
        const json renewed = answer.json();
        ASSERT_TRUE(renewed.is_object() && renewed.contains("user") && renewed["user"].is_object());
        EXPECT_EQ(textOf(renewed["user"], "id"), workerId);
        EXPECT_EQ(reusedSessions(kWorker), 0);
    }

} // namespace
} // namespace e2e
