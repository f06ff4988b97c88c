/*
 * Sends one HTTP request with libsoup and waits for it by pumping the main loop rather than by
 * blocking. fetch builds the message and starts send-and-read on a new session, handing onRead a
 * heap-allocated shared_ptr to a Pending record. onRead fills in the body or the error and sets
 * `done`, which pumpUntil polls. fetch then copies the status, body and lower-cased response
 * headers into an HttpReply.
 */
#include "support/gtk/LoopbackHttp.hpp"

#include "base/GRef.hpp"
#include "support/gtk/GtkTestEnvironment.hpp"

#include <libsoup/soup.h>
#include <memory>

namespace testsupport {

namespace {
    struct Pending {
        bool done = false;
        GBytes* body = nullptr;
        std::string error;
    };

    void onRead(GObject* session, GAsyncResult* result, gpointer data)
    {
        // The callback takes ownership of the heap shared_ptr and deletes it. The shared ownership
        // keeps Pending alive even if fetch has already returned.
        std::unique_ptr<std::shared_ptr<Pending>> owner(static_cast<std::shared_ptr<Pending>*>(data));
        Pending& pending = **owner;
        GError* error = nullptr;
        // The returned GBytes reference belongs to Pending until fetch copies the data and unrefs
        // it.
        pending.body = soup_session_send_and_read_finish(SOUP_SESSION(session), result, &error);
        if (error) {
            pending.error = error->message;
            g_error_free(error);
        }
        pending.done = true;
    }
}

std::string HttpReply::header(const std::string& lowerCaseName) const
{
    auto found = headers.find(lowerCaseName);
    return found == headers.end() ? std::string() : found->second;
}

nlohmann::json HttpReply::json() const { return nlohmann::json::parse(body, nullptr, false); }

HttpReply fetch(const HttpRequest& request, int timeoutMs)
{
    HttpReply reply;
    // soup_message_new gives null for a URL it cannot parse; the reply then keeps status 0.
    auto message = base::GRef<SoupMessage>::adopt(soup_message_new(request.method.c_str(), request.url.c_str()));
    if (!message) {
        reply.error = "invalid URL " + request.url;
        return reply;
    }
    SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
    for (const auto& [name, value] : request.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (request.body) {
        GBytes* bytes = g_bytes_new(request.body->data(), request.body->size());
        soup_message_set_request_body_from_bytes(message.get(), request.contentType.c_str(), bytes);
        g_bytes_unref(bytes);
    }

    auto session = base::GRef<SoupSession>::adopt(soup_session_new());
    auto cancellable = base::GRef<GCancellable>::adopt(g_cancellable_new());
    auto pending = std::make_shared<Pending>();
    soup_session_send_and_read_async(session.get(), message.get(), G_PRIORITY_DEFAULT, cancellable.get(), &onRead,
        new std::shared_ptr<Pending>(pending));
    // On timeout the request is cancelled and the loop is pumped again for up to 5 s, so onRead
    // can still run before the session and message go. The timeout text then replaces any
    // cancellation error.
    if (!pumpUntil([&] { return pending->done; }, timeoutMs)) {
        g_cancellable_cancel(cancellable.get());
        pumpUntil([&] { return pending->done; }, 5000);
        pending->error = "no answer within " + std::to_string(timeoutMs) + " ms";
    }

    reply.status = static_cast<int>(soup_message_get_status(message.get()));
    reply.error = pending->error;
    if (pending->body) {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(pending->body, &size));
        reply.body.assign(data ? data : "", size);
        g_bytes_unref(pending->body);
    }
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_message_get_response_headers(message.get()));
    const char* name = nullptr;
    const char* value = nullptr;
    // When a header name repeats, only the last value seen stays in the map.
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        std::string lower(name);
        for (char& c : lower)
            c = g_ascii_tolower(c);
        reply.headers[lower] = value;
    }
    return reply;
}

} // namespace testsupport
