// A backend whose answers the test releases one at a time, recording every call.
#pragma once

#include "base/Task.hpp"
#include "session/BackendClient.hpp"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

template <typename T> using BackendAnswer = base::Deferred<base::Expected<T, session::BackendError>>;

// What the fake was asked, with the answer each call waits for. The test keeps this state
// and resolves the answers; it outlives the client, so a store destroyed mid-call is fine.
struct FakeBackend {
    struct RequestCode {
        std::string email;
        BackendAnswer<void> answer;
    };
    struct CheckCode {
        std::string email;
        std::string code;
        BackendAnswer<std::optional<session::BackendSession>> answer;
    };
    struct TakeOver {
        std::string accessToken;
        std::string refreshToken;
        BackendAnswer<session::BackendSession> answer;
    };
    struct ReadRows {
        session::RowQuery query;
        BackendAnswer<std::vector<nlohmann::json>> answer;
    };

    std::vector<RequestCode> requestCodes;
    std::vector<CheckCode> checkCodes;
    std::vector<BackendAnswer<session::BackendSession>> currentSessions;
    std::vector<TakeOver> takeOvers;
    std::vector<BackendAnswer<void>> revokes;
    std::vector<ReadRows> reads;
    // Every call in order: "requestCode", "checkCode", "currentSession", "takeOverTokens",
    // "revokeSession", "readRows <table>".
    std::vector<std::string> calls;
};

class FakeBackendClient final : public session::BackendClient {
public:
    explicit FakeBackendClient(std::shared_ptr<FakeBackend> backend);

    base::Task<base::Expected<void, session::BackendError>> requestCode(std::string email) override;
    base::Task<base::Expected<std::optional<session::BackendSession>, session::BackendError>> checkCode(
        std::string email, std::string code) override;
    base::Task<base::Expected<session::BackendSession, session::BackendError>> currentSession() override;
    base::Task<base::Expected<session::BackendSession, session::BackendError>> takeOverTokens(
        std::string accessToken, std::string refreshToken) override;
    base::Task<base::Expected<void, session::BackendError>> revokeSession() override;
    base::Task<base::Expected<std::vector<nlohmann::json>, session::BackendError>> readRows(
        session::RowQuery query) override;

private:
    std::shared_ptr<FakeBackend> m_backend;
};

} // namespace testsupport
