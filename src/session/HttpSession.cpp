#include "session/HttpSession.hpp"

namespace session {

base::GRef<SoupSession> makeHttpSession()
{
    auto http = base::GRef<SoupSession>::adopt(soup_session_new());
    // Idle connections are kept a minute, long enough for a sign-in's few requests.
    soup_session_set_idle_timeout(http.get(), 60);
    return http;
}

} // namespace session
