/*
 * Builds the text a failure is shown with, and the failures the client detects itself, each under
 * its own kind and code.
 */
#include "session/BackendError.hpp"

namespace session {

std::string BackendError::description() const
{
    std::string text;
    // A zero status means no answer and is left out: timeout() reads "request_timeout: the backend
    // did not answer in time".
    if (status)
        text = std::to_string(status);
    if (!code.empty()) {
        if (!text.empty())
            text += ' ';
        text += code;
    }
    // With neither status nor code the message stands alone, even when it is empty.
    if (text.empty())
        return message;
    return message.empty() ? text : text + ": " + message;
}

BackendError BackendError::network(std::string message)
{
    return { Kind::Network, 0, "network_failure", std::move(message) };
}

BackendError BackendError::certificateRefused(std::string message)
{
    return { Kind::Network, 0, kCertificateRefusedCode, std::move(message) };
}

BackendError BackendError::proxyRefused()
{
    // Carries the proxy's 407 status although the kind is Network, because the connection never
    // reached the backend.
    return { Kind::Network, 407, kProxyRefusedCode, "the proxy asked for credentials that were not given" };
}

BackendError BackendError::timeout()
{
    return { Kind::Network, 0, "request_timeout", "the backend did not answer in time" };
}

BackendError BackendError::authenticationRequired(std::string message)
{
    return { Kind::AuthenticationRequired, 0, "authentication_required", std::move(message) };
}

BackendError BackendError::invalidResponse(int status, std::string message)
{
    return { Kind::InvalidResponse, status, "invalid_response", std::move(message) };
}

BackendError BackendError::storage(std::string message)
{
    return { Kind::Storage, 0, "secret_storage", std::move(message) };
}

} // namespace session
