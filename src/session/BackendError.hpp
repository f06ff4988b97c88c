// Why a backend operation failed, with a description that names the service's own answer.
#pragma once

#include <string>

namespace session {

struct BackendError {
    enum class Kind {
        // The service answered with an error status; `status`, `code` and `message` are its own.
        Service,
        // No answer: the connection failed or the request ran out of time.
        Network,
        // There is no session to work with, or the service accepted a code without issuing one.
        AuthenticationRequired,
        // The service answered success with a body that could not be read.
        InvalidResponse,
        // The secret storage refused to store or read the session.
        Storage,
    };

    Kind kind = Kind::Service;
    // The HTTP status of the answer, 0 when there was none.
    int status = 0;
    // The service's error code ("over_email_send_rate_limit", "42703"), or one of ours.
    std::string code;
    std::string message;

    // "<status> <code>: <message>", leaving out what is missing, for example
    // "429 over_email_send_rate_limit: For security purposes, you can only request this after 37 seconds.".
    std::string description() const;

    static BackendError network(std::string message);
    static BackendError timeout();
    // The connection was refused for the server's certificate (a network failure that waiting
    // does not cure); `message` names the host and why.
    static BackendError certificateRefused(std::string message);
    static constexpr const char* kCertificateRefusedCode = "certificate_refused";
    // The proxy between the client and the backend wants credentials the client did not give
    // (the user cancelled its question, or nobody could be asked): a network failure that
    // lasts until the user answers the proxy.
    static BackendError proxyRefused();
    static constexpr const char* kProxyRefusedCode = "proxy_authentication_required";
    static BackendError authenticationRequired(std::string message);
    static BackendError invalidResponse(int status, std::string message);
    static BackendError storage(std::string message);

    bool operator==(const BackendError&) const = default;
};

} // namespace session
