#include "support/core/FakeBackendClient.hpp"

namespace testsupport {
namespace {
    // Waits for the answer without touching the client, which may be gone by then.
    template <typename T> base::Task<base::Expected<T, session::BackendError>> awaitAnswer(BackendAnswer<T> answer)
    {
        auto result = co_await answer;
        co_return result;
    }
} // namespace

FakeBackendClient::FakeBackendClient(std::shared_ptr<FakeBackend> backend)
    : m_backend(std::move(backend))
{
}

base::Task<base::Expected<void, session::BackendError>> FakeBackendClient::requestCode(std::string email)
{
    m_backend->calls.push_back("requestCode");
    m_backend->requestCodes.push_back({ std::move(email), {} });
    return awaitAnswer(m_backend->requestCodes.back().answer);
}

base::Task<base::Expected<std::optional<session::BackendSession>, session::BackendError>> FakeBackendClient::checkCode(
    std::string email, std::string code)
{
    m_backend->calls.push_back("checkCode");
    m_backend->checkCodes.push_back({ std::move(email), std::move(code), {} });
    return awaitAnswer(m_backend->checkCodes.back().answer);
}

base::Task<base::Expected<session::BackendSession, session::BackendError>> FakeBackendClient::currentSession()
{
    m_backend->calls.push_back("currentSession");
    m_backend->currentSessions.emplace_back();
    return awaitAnswer(m_backend->currentSessions.back());
}

base::Task<base::Expected<session::BackendSession, session::BackendError>> FakeBackendClient::takeOverTokens(
    std::string accessToken, std::string refreshToken)
{
    m_backend->calls.push_back("takeOverTokens");
    m_backend->takeOvers.push_back({ std::move(accessToken), std::move(refreshToken), {} });
    return awaitAnswer(m_backend->takeOvers.back().answer);
}

base::Task<base::Expected<void, session::BackendError>> FakeBackendClient::revokeSession()
{
    m_backend->calls.push_back("revokeSession");
    m_backend->revokes.emplace_back();
    return awaitAnswer(m_backend->revokes.back());
}

base::Task<base::Expected<std::vector<nlohmann::json>, session::BackendError>> FakeBackendClient::readRows(
    session::RowQuery query)
{
    m_backend->calls.push_back("readRows " + query.table);
    m_backend->reads.push_back({ std::move(query), {} });
    return awaitAnswer(m_backend->reads.back().answer);
}

} // namespace testsupport
