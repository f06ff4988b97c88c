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
        std::string codeVerifier;
        BackendAnswer<void> answer;
    };
    struct CheckCode {
        std::string email;
        std::string code;
        BackendAnswer<std::optional<session::BackendSession>> answer;
    };
    struct Refresh {
        std::string refreshToken;
        BackendAnswer<session::BackendSession> answer;
    };
    struct User {
        std::string accessToken;
        BackendAnswer<session::BackendUser> answer;
    };
    struct Revoke {
        std::string accessToken;
        session::RevokeScope scope;
        BackendAnswer<void> answer;
    };
    struct ReadRows {
        session::RowQuery query;
        std::string accessToken;
        BackendAnswer<std::vector<nlohmann::json>> answer;
    };

    std::vector<RequestCode> requestCodes;
    std::vector<CheckCode> checkCodes;
    std::vector<Refresh> refreshes;
    std::vector<User> users;
    std::vector<Revoke> revokes;
    std::vector<ReadRows> reads;
    // Every call in order: "requestCode", "checkCode", "refresh", "user", "revoke global",
    // "revoke local", "readRows <table>".
    std::vector<std::string> calls;
};

class FakeBackendClient final : public session::BackendClient {
public:
    explicit FakeBackendClient(std::shared_ptr<FakeBackend> backend);

    base::Task<base::Expected<void, session::BackendError>> requestCode(
        std::string email, std::string codeVerifier) override;
    base::Task<base::Expected<std::optional<session::BackendSession>, session::BackendError>> checkCode(
        std::string email, std::string code) override;
    base::Task<base::Expected<session::BackendSession, session::BackendError>> refresh(
        std::string refreshToken) override;
    base::Task<base::Expected<session::BackendUser, session::BackendError>> user(std::string accessToken) override;
    base::Task<base::Expected<void, session::BackendError>> revoke(
        std::string accessToken, session::RevokeScope scope) override;
    base::Task<base::Expected<std::vector<nlohmann::json>, session::BackendError>> readRows(
        session::RowQuery query, std::string accessToken) override;

private:
    std::shared_ptr<FakeBackend> m_backend;
};

} // namespace testsupport
