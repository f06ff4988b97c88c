// What the sign-in screen needs of the session store: the two sign-in operations and the
// store's notice.
#pragma once

#include "base/Expected.hpp"
#include "base/Observable.hpp"
#include "base/Task.hpp"
#include "session/BackendError.hpp"
#include "session/Notice.hpp"

#include <optional>
#include <string>

namespace ui {

// The session store satisfies this (directly or through a small adapter). Both operations
// run on the main thread and suspend while the backend answers.
class SignInService {
public:
    // Success, or the backend's failure itself (its kind, status and code), which the screen
    // words.
    using Result = base::Expected<void, session::BackendError>;

    virtual ~SignInService() = default;

    // Has the backend mail a one-time code to `email` (already normalised).
    virtual base::Task<Result> sendCode(std::string email) = 0;

    // Checks `code` for `email` and signs in when it is accepted. Succeeds also when the
    // store then refuses the account: it stays signed out and sets the notice instead.
    virtual base::Task<Result> verifyCode(std::string email, std::string code) = 0;

    // What the store has to tell the sign-in screen (none when there is nothing to say). The
    // screen shows it when it has no error of its own and clears it at the start of every
    // send.
    virtual base::Observable<std::optional<session::Notice>>& signInNotice() = 0;

    // True while a kept session waits for the hub (the notice then says the hub could not be
    // reached); the store keeps trying by itself, and `retryConnection` tries at once.
    virtual base::Observable<bool>& waitingForHub() = 0;
    virtual void retryConnection() = 0;
};

} // namespace ui
