#include "session/HttpSession.hpp"

#include "base/DecisionLog.hpp"

namespace session {

base::GRef<SoupSession> makeHttpSession()
{
    auto http = base::GRef<SoupSession>::adopt(soup_session_new());
    // Idle connections are kept a minute, long enough for a sign-in's few requests.
    soup_session_set_idle_timeout(http.get(), 60);
    // No resolver or database of its own: the desktop's proxy settings and the system's
    // certificate store apply, as they do to the pages.
    base::logDecision("network", "the client's requests use the system's proxy settings (",
        G_OBJECT_TYPE_NAME(g_proxy_resolver_get_default()), ") and certificate store");
    return http;
}

} // namespace session
