// A loopback HTTP server that records each request and answers what the test set up, for
// checking the exact requests of the backend client and forcing answers the real service
// gives only rarely.
#pragma once

#include "base/GRef.hpp"

#include <libsoup/soup.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class RecordingBackend {
public:
    struct Request {
        std::string method;
        std::string path;
        // The query exactly as it came, still percent-encoded.
        std::string rawQuery;
        std::map<std::string, std::string> headers;
        std::string body;
    };
    struct Reply {
        int status = 200;
        std::string body = "{}";
        std::map<std::string, std::string> headers;
        // Never answers: the request stays open until the server goes.
        bool hang = false;
    };

    RecordingBackend();
    ~RecordingBackend();

    std::string baseURL() const;
    // The answer for requests to `path` (without query); others get 200 "{}". A reply
    // queued with `once` is used for the next such request only.
    void reply(const std::string& path, Reply reply);
    void replyOnce(const std::string& path, Reply reply);

    // Answers every request held by a hanging reply with `reply`.
    void release(const Reply& reply);

    std::vector<Request> requests;

private:
    static void respond(SoupServerMessage* message, const Reply& reply);
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);

    base::GRef<SoupServer> m_server;
    int m_port = 0;
    std::map<std::string, Reply> m_replies;
    std::map<std::string, std::vector<Reply>> m_onceReplies;
    std::vector<base::GRef<SoupServerMessage>> m_hanging;
};

} // namespace testsupport
