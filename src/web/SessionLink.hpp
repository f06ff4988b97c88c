// What the web view pool asks of the session store when pages report session changes.
#pragma once

#include <string>

namespace web {

// The pool holds this as a plain back-reference: the store owns the pool, so it outlives it.
class SessionLink {
public:
    virtual ~SessionLink() = default;

    // A page asked to sign out: the store starts its sign-out.
    virtual void pageRequestedSignOut() = 0;
    // A page refreshed its session: the store takes over these tokens.
    virtual void pageRefreshedSession(std::string accessToken, std::string refreshToken) = 0;
};

} // namespace web
