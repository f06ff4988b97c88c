// A session store stand-in for the sign-in screen whose answers a test releases one at a time.
#pragma once

#include "ui/SignInService.hpp"

#include <string>
#include <vector>

namespace uitest {

// An error answer of the service, as the backend client reports it.
inline session::BackendError serviceError(int status, std::string code, std::string message)
{
    return { session::BackendError::Kind::Service, status, std::move(code), std::move(message) };
}

inline base::Task<ui::SignInService::Result> answerWhenReleased(base::Deferred<ui::SignInService::Result> answer)
{
    ui::SignInService::Result result = co_await answer;
    co_return result;
}

class FakeSignIn : public ui::SignInService {
public:
    struct Call {
        std::string operation;
        std::string email;
        std::string code;
        base::Deferred<Result> answer;
    };

    base::Task<Result> sendCode(std::string email) override
    {
        calls.push_back({ "send", std::move(email), "", {} });
        return answerWhenReleased(calls.back().answer);
    }
    base::Task<Result> verifyCode(std::string email, std::string code) override
    {
        calls.push_back({ "verify", std::move(email), std::move(code), {} });
        return answerWhenReleased(calls.back().answer);
    }
    base::Observable<std::optional<session::Notice>>& signInNotice() override { return notice; }
    base::Observable<bool>& waitingForHub() override { return waiting; }
    void retryConnection() override { ++retries; }

    // Answers what is still open, so no waiting action outlives the test.
    ~FakeSignIn() override
    {
        for (auto& call : calls)
            call.answer.resolve(base::unexpected(session::BackendError::network("test ended")));
    }

    void succeed(size_t index) { calls.at(index).answer.resolve(Result {}); }
    void fail(size_t index, session::BackendError error)
    {
        calls.at(index).answer.resolve(base::unexpected(std::move(error)));
    }

    std::vector<Call> calls;
    base::Observable<std::optional<session::Notice>> notice;
    base::Observable<bool> waiting { false };
    int retries = 0;
};

} // namespace uitest
