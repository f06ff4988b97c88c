// Plain HTTP requests from tests to servers on loopback (the development hub), answered
// through the main loop with a bounded wait.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    std::string contentType = "application/json";
};

struct HttpReply {
    int status = 0; // the status line's code; 0 when no answer arrived
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::string error; // why the exchange failed (connection, timeout, a body cut short); empty on success

    std::string header(const std::string& lowerCaseName) const;
    // The body as JSON; a discarded value when it is not JSON.
    nlohmann::json json() const;
};

// Sends `request` and pumps the default main context until the whole answer is read or
// `timeoutMs` passes (then the request is cancelled and `error` says so).
HttpReply fetch(const HttpRequest& request, int timeoutMs = 10000);

} // namespace testsupport
