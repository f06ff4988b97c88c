#include "app/HubServices.hpp"

#include "app/AppConfig.hpp"
#include "session/ApplicationSessionStore.hpp"

namespace app {

HubServices::HubServices(GSettings* settings, web::WebPoolOptions poolOptions)
    : m_settings(base::GRef<GSettings>::retain(settings))
    , m_webViews(std::make_unique<web::WebViewStore>(
          AppConfig::hubURL(), AppConfig::version(), AppConfig::storageKey(), std::move(poolOptions)))
    , m_pages(std::make_unique<PoolPages>(*m_webViews))
    , m_store(session::makeApplicationSessionStore(*m_webViews))
    , m_signIn(std::make_unique<SignInAdapter>(*m_store))
{
    m_webViews->setSession(m_store.get());
}

HubServices::~HubServices()
{
    // The pages must not reach a store that is going away.
    m_webViews->setSession(nullptr);
}

} // namespace app
