// What the hub pages report over the bridge: the unread count, the projects and finished
// searches as observable state, and their requests of the session (sign-out, tokens they
// refreshed themselves) as signals for whoever owns the session.
#pragma once

#include "base/Observable.hpp"
#include "web/HubProject.hpp"

#include <sigc++/signal.h>
#include <string>
#include <string_view>
#include <vector>

namespace web {

class PageReports {
public:
    // Unread notifications as a page last reported them.
    base::Observable<int> unread { 0 };
    // The user's projects as a page last reported them.
    base::Observable<std::vector<HubProject>> projects;
    // Raised by one for every finished search a page reports.
    base::Observable<int> searchDone { 0, base::Notify::Always };

    // A page asked to sign out.
    sigc::signal<void()> signOutRequested;
    // A page refreshed its session and handed over the new tokens (access, refresh).
    sigc::signal<void(std::string, std::string)> tokensHandedOver;

    // Acts on one bridge message, given as the JSON text of its body; anything that is not
    // a known message is ignored.
    void handleMessage(std::string_view bodyJson);

    // Forgets what the pages reported (their views are gone).
    void clear();
};

} // namespace web
