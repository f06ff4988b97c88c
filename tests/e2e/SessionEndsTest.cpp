// Every way the client ends keeps the newest tokens: a page renews its session right before the
// end, the end comes before the client has taken those tokens over, and the next start, once
// the session has expired at the hub, signs in with them against a hub that forgives no reuse
// of a refresh token.
#include "e2e/HubClientTest.hpp"
#include "e2e/Polling.hpp"

#include <csignal>
#include <filesystem>
#include <functional>
#include <glib.h>
#include <string>

using nlohmann::json;

namespace e2e {
namespace {

    constexpr const char* kSuperadmin = "superadmin@veltan.test";

    class SessionEnds : public HubClientTest {
    protected:
        static constexpr int kLifetime = 600;

        testsupport::DevhubOptions hubOptions() const override
        {
            return { .tokenLifetime = kLifetime, .resendInterval = 0, .reuseInterval = 0 };
        }

        int userChecks()
        {
            int count = 0;
            for (const auto& entry : requests())
                count += textOf(entry, "host") == "backend" && textOf(entry, "path") == "/auth/v1/user" ? 1 : 0;
            return count;
        }

        // The page renews its session, and the client's check of the tokens it hands over is
        // held back at the hub: until the end, only the page's storage holds the newest
        // refresh token, and the keyring holds the one the page has just spent.
        void renewInThePageOnly()
        {
            ASSERT_EQ(
                m_hub.post("fault", { { "path", "/auth/v1/user" }, { "delay_ms", 15000 }, { "times", 1 } }).status,
                204);
            const int checks = userChecks();
            ASSERT_NO_FATAL_FAILURE(renewFromThePage());
            ASSERT_TRUE(pollUntil([&] { return userChecks() > checks; }, kStepTimeoutMs))
                << "the client never checked the tokens the page handed over";
        }

        void closeWithTheCloseButton()
        {
            auto window = mainWindow();
            ASSERT_TRUE(window);
            // The header bar's last button, at its right end.
            ASSERT_NO_FATAL_FAILURE(clickInMain(window->width - 23, looks::kHeaderBarHeight / 2));
        }

        void waitForTheEnd()
        {
            ASSERT_TRUE(pollUntil([&] { return !m_client.running(); }, kStepTimeoutMs)) << "the client did not end";
            EXPECT_EQ(m_client.stop(), 0) << "the client did not end by itself, or failed";
        }

        // How many keys of the hub origin's local storage, as the engine keeps it on disk, match
        // the SQL pattern `like`; none when no storage file could be read.
        std::optional<int> storedKeys(const std::string& like) const
        {
            std::optional<int> count;
            const auto root = m_installation->root();
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
                if (entry.path().filename() != "localstorage.sqlite3")
                    continue;
                const std::string query = "SELECT count(*) FROM ItemTable WHERE key LIKE '" + like + "';";
                const char* argv[] = { "sqlite3", entry.path().c_str(), query.c_str(), nullptr };
                char* out = nullptr;
                gint status = 0;
                if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                        &out, nullptr, &status, nullptr))
                    continue;
                const std::string text = out ? out : "";
                g_free(out);
                if (g_spawn_check_wait_status(status, nullptr) && !text.empty())
                    count = count.value_or(0) + std::stoi(text);
            }
            return count;
        }

        // Moves the hub's clock past the lifetime of every token issued so far: the session the
        // next start finds has expired at the hub and must be renewed first.
        void expireEverySession()
        {
            m_clockOffset += kLifetime + 60;
            ASSERT_EQ(m_hub.post("clock-offset", { { "seconds", m_clockOffset } }).status, 204);
        }

        int m_clockOffset = 0;
    };

    TEST_F(SessionEnds, EveryEndRightAfterAPagesRenewalKeepsItsTokensForTheNextStart)
    {
        struct Row {
            const char* name;
            std::function<void()> end;
        };
        const Row rows[] = {
            { "the last window's close button", [this] { closeWithTheCloseButton(); } },
            { "Ctrl+W in the last window",
                [this] {
                    focusMain();
                    press({ "ctrl+w" });
                } },
            { "SIGTERM", [this] { ASSERT_EQ(kill(m_client.pid(), SIGTERM), 0); } },
            { "SIGINT", [this] { ASSERT_EQ(kill(m_client.pid(), SIGINT), 0); } },
        };

        ASSERT_NO_FATAL_FAILURE(launchSignedIn(kSuperadmin));
        const int mails = mailCount(kSuperadmin);
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            ASSERT_NO_FATAL_FAILURE(renewInThePageOnly());
            ASSERT_NO_FATAL_FAILURE(row.end());
            ASSERT_NO_FATAL_FAILURE(waitForTheEnd());
            // At rest the keyring holds the only copy: the pages' storage on disk keeps the
            // theme the client wrote for them, and no session document.
            EXPECT_GT(storedKeys("theme").value_or(0), 0) << "the pages' storage was not found on disk";
            EXPECT_EQ(storedKeys("%auth-token%").value_or(-1), 0) << "a session document stayed on disk";
            ASSERT_NO_FATAL_FAILURE(expireEverySession());

            ASSERT_NO_FATAL_FAILURE(launch());
            ASSERT_TRUE(waitForTitle("Přehled", kStartTimeoutMs)) << "not signed in after the start";
            auto loaded = waitForReport([](const json& r) { return isLoaded(r, "/"); }, launchMark());
            ASSERT_TRUE(loaded);
            EXPECT_EQ((*loaded)["signedIn"], true) << loaded->dump();
            EXPECT_EQ(reusedSessions(kSuperadmin), 0);
            EXPECT_EQ(activeSessions(kSuperadmin), 1);
            EXPECT_EQ(mailCount(kSuperadmin), mails) << "a new code was asked for";
        }
        for (const auto& report : reports())
            EXPECT_NE(textOf(report, "authEvent"), "SIGNED_OUT") << report.dump();
        ASSERT_NO_FATAL_FAILURE(quitWithKeyboard());
    }

} // namespace
} // namespace e2e
