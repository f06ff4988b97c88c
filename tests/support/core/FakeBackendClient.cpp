/*
 * Stands in for the backend client in tests: each call appends its name to the shared
 * FakeBackend's calls list, appends a record with its arguments and a fresh answer, and returns a
 * task that finishes only when the test resolves that answer. All state lives in the shared
 * FakeBackend, not in the client, so the test can inspect requests and release answers in any
 * order it chooses, even after the client is gone.
 */
#include "support/core/FakeBackendClient.hpp"

namespace testsupport {
namespace {
    // Waits for the answer without touching the client, which may be gone by then.
    template <typename T> base::Task<base::Expected<T, session::BackendError>> awaitAnswer(BackendAnswer<T> answer)
    {
        // The answer is a by-value parameter and so lives in the coroutine frame; the task never
        // reaches back into the vector, whose elements move when later calls append to it.
        auto result = co_await answer;
        co_return result;
    }
} // namespace

FakeBackendClient::FakeBackendClient(std::shared_ptr<FakeBackend> backend)
    : m_backend(std::move(backend))
{
}

base::Task<base::Expected<void, session::BackendError>> FakeBackendClient::requestCode(
    std::string email, std::string codeVerifier)
{
    m_backend->calls.push_back("requestCode");
    m_backend->requestCodes.push_back({ std::move(email), std::move(codeVerifier), {} });
    // back() is the record just pushed; its answer is the one the test resolves through
    // requestCodes.
    return awaitAnswer(m_backend->requestCodes.back().answer);
}

base::Task<base::Expected<std::optional<session::BackendSession>, session::BackendError>> FakeBackendClient::checkCode(
    std::string email, std::string code)
{
    m_backend->calls.push_back("checkCode");
    m_backend->checkCodes.push_back({ std::move(email), std::move(code), {} });
    return awaitAnswer(m_backend->checkCodes.back().answer);
}

base::Task<base::Expected<session::BackendSession, session::BackendError>> FakeBackendClient::refresh(
    std::string refreshToken)
{
    m_backend->calls.push_back("refresh");
    m_backend->refreshes.push_back({ std::move(refreshToken), {} });
    return awaitAnswer(m_backend->refreshes.back().answer);
}

base::Task<base::Expected<session::BackendUser, session::BackendError>> FakeBackendClient::user(std::string accessToken)
{
    m_backend->calls.push_back("user");
    m_backend->users.push_back({ std::move(accessToken), {} });
    return awaitAnswer(m_backend->users.back().answer);
}

base::Task<base::Expected<void, session::BackendError>> FakeBackendClient::revoke(
    std::string accessToken, session::RevokeScope scope)
{
    // Both scopes share one record list, but the calls log tells them apart, so a test can check
    // which revocation came and in what order.
    m_backend->calls.push_back(scope == session::RevokeScope::global ? "revoke global" : "revoke local");
    m_backend->revokes.push_back({ std::move(accessToken), scope, {} });
    return awaitAnswer(m_backend->revokes.back().answer);
}

base::Task<base::Expected<std::vector<nlohmann::json>, session::BackendError>> FakeBackendClient::readRows(
    session::RowQuery query, std::string accessToken)
{
    // The table name goes into the log, so tests can tell reads of different tables apart, e.g.
    // "readRows projects".
    m_backend->calls.push_back("readRows " + query.table);
    m_backend->reads.push_back({ std::move(query), std::move(accessToken), {} });
    return awaitAnswer(m_backend->reads.back().answer);
}

} // namespace testsupport
