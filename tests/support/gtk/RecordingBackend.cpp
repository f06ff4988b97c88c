/*
 * Runs a libsoup server on a free IPv4 loopback port, with one handler for every path. handle
 * records each request, then picks a reply: the front of the path's once-queue, else the path's
 * fixed reply, else a default Reply (200 "{}"). A hanging reply pauses the message and keeps a
 * reference, so that release can answer it later or the destructor can unpause it before
 * disconnecting.
 */
#include "support/gtk/RecordingBackend.hpp"

#include <gtest/gtest.h>

namespace testsupport {

RecordingBackend::RecordingBackend()
    : m_server(base::GRef<SoupServer>::adopt(soup_server_new(nullptr, nullptr)))
{
    soup_server_add_handler(m_server.get(), nullptr, &RecordingBackend::handle, this, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system choose a free port, which is read back from the server's URIs.
    soup_server_listen_local(m_server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
    // A failed listen is reported as a test failure, but construction carries on.
    EXPECT_EQ(error, nullptr);
    g_clear_error(&error);
    GSList* uris = soup_server_get_uris(m_server.get());
    m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

RecordingBackend::~RecordingBackend()
{
    // Held messages are unpaused so they are not left suspended when the server disconnects.
    for (auto& message : m_hanging)
        soup_server_message_unpause(message.get());
    soup_server_disconnect(m_server.get());
}

std::string RecordingBackend::baseURL() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void RecordingBackend::reply(const std::string& path, Reply reply) { m_replies[path] = std::move(reply); }

void RecordingBackend::replyOnce(const std::string& path, Reply reply)
{
    m_onceReplies[path].push_back(std::move(reply));
}

void RecordingBackend::handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self)
{
    auto* backend = static_cast<RecordingBackend*>(self);
    Request request;
    request.method = soup_server_message_get_method(message);
    request.path = path;
    if (const char* query = g_uri_get_query(soup_server_message_get_uri(message)))
        request.rawQuery = query;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        std::string lower = name;
        for (char& c : lower)
            c = g_ascii_tolower(c);
        request.headers[lower] = value;
    }
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    // A request without a body may have null data; `body` then stays empty.
    if (body && body->data)
        request.body.assign(body->data, static_cast<size_t>(body->length));
    backend->requests.push_back(std::move(request));

    Reply reply;
    // `path` carries no query, matching the keys given to reply and replyOnce. The once-queue is
    // used first in, first out: after two replyOnce calls for "/a", three requests get the first,
    // then the second, then the fixed or default reply.
    if (auto once = backend->m_onceReplies.find(path); once != backend->m_onceReplies.end() && !once->second.empty()) {
        reply = once->second.front();
        once->second.erase(once->second.begin());
    } else if (auto fixed = backend->m_replies.find(path); fixed != backend->m_replies.end()) {
        reply = fixed->second;
    }
    if (reply.hang) {
        soup_server_message_pause(message);
        // retain keeps the message alive after the handler returns, until release or the
        // destructor answers it.
        backend->m_hanging.push_back(base::GRef<SoupServerMessage>::retain(message));
        return;
    }
    respond(message, reply);
}

void RecordingBackend::respond(SoupServerMessage* message, const Reply& reply)
{
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [headerName, headerValue] : reply.headers)
        soup_message_headers_replace(headers, headerName.c_str(), headerValue.c_str());
    soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
    // A 204 carries no body, so only the headers and status are set.
    if (reply.status != 204)
        soup_server_message_set_response(
            message, "application/json", SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
}

void RecordingBackend::release(const Reply& reply)
{
    // The list is taken over and emptied first, so each held message is answered exactly once and
    // later hanging requests start a new list.
    auto hanging = std::move(m_hanging);
    m_hanging.clear();
    for (auto& message : hanging) {
        respond(message.get(), reply);
        soup_server_message_unpause(message.get());
    }
}

} // namespace testsupport
