/*
 * Forwards the sign-in screen's two requests to the session store, awaiting each and returning the
 * store's result unchanged.
 */
#include "app/SignInAdapter.hpp"

namespace app {

base::Task<ui::SignInService::Result> SignInAdapter::sendCode(std::string email)
{
    auto result = co_await m_store.sendCode(std::move(email));
    co_return result;
}

base::Task<ui::SignInService::Result> SignInAdapter::verifyCode(std::string email, std::string code)
{
    auto result = co_await m_store.verifyCode(std::move(email), std::move(code));
    co_return result;
}

} // namespace app
