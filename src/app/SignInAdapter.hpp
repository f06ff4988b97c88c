// Lets the sign-in screen talk to the session store in its own terms.
#pragma once

#include "session/SessionStore.hpp"
#include "ui/SignInService.hpp"

namespace app {

// Passes the screen's sends and verifications to the store, and the store's failures and
// notices back to the screen unchanged.
class SignInAdapter final : public ui::SignInService {
public:
    explicit SignInAdapter(session::SessionStore& store)
        : m_store(store)
    {
    }

    base::Task<Result> sendCode(std::string email) override;
    base::Task<Result> verifyCode(std::string email, std::string code) override;
    base::Observable<std::optional<session::Notice>>& signInNotice() override { return m_store.notice; }
    base::Observable<bool>& waitingForHub() override { return m_store.waitingForHub; }
    void retryConnection() override { m_store.retryConnection(); }

private:
    session::SessionStore& m_store;
};

} // namespace app
