/*
 * Runs the update checker against a loopback HTTP server that serves an appcast, and checks each
 * outcome: newer available, up to date, malformed feed, missing path, non-HTTP URL, no URL, and
 * destruction while a request is in flight. checkOnce spawns the check as a coroutine and pumps
 * the main loop until the coroutine writes its result into a shared optional.
 */
#include "app/UpdateChecker.hpp"
#include "base/GRef.hpp"
#include "session/HttpSession.hpp"
#include "support/gtk/GtkTestEnvironment.hpp"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <memory>
#include <string>

using app::UpdateCheckResult;
using app::UpdateOutcome;

namespace {

// Serves an appcast on loopback: /feed.xml answers the current body, anything else 404.
class FeedServer {
public:
    FeedServer()
        : m_server(base::GRef<SoupServer>::adopt(soup_server_new(nullptr, nullptr)))
    {
        // A null path routes every request to handle, which sorts them itself.
        soup_server_add_handler(m_server.get(), nullptr, &FeedServer::handle, this, nullptr);
        GError* error = nullptr;
        // Port 0 lets the system choose a free port, which the first listening URI then reports.
        soup_server_listen_local(m_server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
        g_assert_no_error(error);
        GSList* uris = soup_server_get_uris(m_server.get());
        m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    // Read on each request, so changing it affects later checks.
    std::string body;

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self)
    {
        auto* server = static_cast<FeedServer*>(self);
        if (g_strcmp0(path, "/feed.xml") != 0) {
            soup_server_message_set_status(message, 404, nullptr);
            return;
        }
        soup_server_message_set_status(message, 200, nullptr);
        // SOUP_MEMORY_COPY copies the body, so the string may change after the response is set.
        soup_server_message_set_response(
            message, "application/rss+xml", SOUP_MEMORY_COPY, server->body.data(), server->body.size());
    }
    base::GRef<SoupServer> m_server;
    int m_port = 0;
};

// out is shared so the coroutine's write stays valid even after the caller stops waiting.
base::Task<void> runCheck(app::UpdateChecker* checker, std::shared_ptr<std::optional<UpdateCheckResult>> out)
{
    UpdateCheckResult result = co_await checker->check();
    *out = result;
}

std::optional<UpdateCheckResult> checkOnce(app::UpdateChecker& checker)
{
    auto out = std::make_shared<std::optional<UpdateCheckResult>>();
    base::spawn(runCheck(&checker, out));
    // If the pump gives up first, the result is an empty optional.
    testsupport::pumpUntil([&] { return out->has_value(); });
    return *out;
}

// One item, version 2.0, whose link becomes the download page.
const char* kFeed = R"(<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
<item><link>https://downloads.example/2.0</link><enclosure url="https://downloads.example/2.0.tgz" sparkle:shortVersionString="2.0"/></item>
</channel></rss>)";

} // namespace

TEST(UpdateChecker, ChecksAFeedServedOnLoopback)
{
    auto http = session::makeHttpSession();
    FeedServer server;
    server.body = kFeed;
    // 1.4 is older than 2.0, so a newer version is reported.
    app::UpdateChecker older(server.url("/feed.xml"), "1.4", http.get());
    auto result = checkOnce(older);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, UpdateOutcome::NewerAvailable);
    EXPECT_EQ(result->newest->downloadPage, "https://downloads.example/2.0");

    app::UpdateChecker current(server.url("/feed.xml"), "2.0", http.get());
    EXPECT_EQ(checkOnce(current)->outcome, UpdateOutcome::UpToDate);

    server.body = "<rss><channel><item>"; // malformed
    EXPECT_EQ(checkOnce(current)->outcome, UpdateOutcome::FeedUnreadable);

    app::UpdateChecker missing(server.url("/gone.xml"), "1.0", http.get());
    EXPECT_EQ(checkOnce(missing)->outcome, UpdateOutcome::FeedUnreadable);

    // A file: URL is not fetched over HTTP and counts as unreadable.
    app::UpdateChecker local(std::string("file:///etc/hosts"), "1.0", http.get());
    EXPECT_EQ(checkOnce(local)->outcome, UpdateOutcome::FeedUnreadable);

    // No URL at all is reported as not configured, not as a failure.
    app::UpdateChecker unconfigured(std::nullopt, "1.0", http.get());
    EXPECT_EQ(checkOnce(unconfigured)->outcome, UpdateOutcome::NotConfigured);
}

TEST(UpdateChecker, DestroyedWhileCheckingTouchesNothing)
{
    auto http = session::makeHttpSession();
    FeedServer server;
    server.body = kFeed;
    auto checker = std::make_unique<app::UpdateChecker>(server.url("/feed.xml"), "1.0", http.get());
    auto out = std::make_shared<std::optional<UpdateCheckResult>>();
    base::spawn(runCheck(checker.get(), out));
    checker.reset(); // cancels the request in flight
    // The check still completes with FeedUnreadable and writes only into the shared optional.
    EXPECT_TRUE(testsupport::pumpUntil([&] { return out->has_value(); }));
    EXPECT_EQ((*out)->outcome, UpdateOutcome::FeedUnreadable);
}
