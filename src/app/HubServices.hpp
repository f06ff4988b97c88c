// The long-lived state every window shows: the preferences, the web view pool and the
// session store, made once by the application and kept until it shuts down.
#pragma once

#include "app/SignInAdapter.hpp"
#include "base/GRef.hpp"
#include "session/KeyringRetry.hpp"
#include "session/SessionStore.hpp"
#include "session/SessionUpkeep.hpp"
#include "web/WebViewStore.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <memory>
#include <sigc++/connection.h>
#include <vector>

namespace app {

class HubServices {
public:
    // Creates the pool, then the store over it (which starts restoring the stored session;
    // its backend requests go through `http`), and connects the pages' requests to the store.
    HubServices(GSettings* settings, SoupSession* http, web::WebPoolOptions poolOptions);
    ~HubServices();
    HubServices(const HubServices&) = delete;
    HubServices& operator=(const HubServices&) = delete;

    GSettings* settings() const { return m_settings.get(); }
    web::WebViewStore& webViews() { return *m_webViews; }
    session::SessionStore& store() { return *m_store; }
    ui::SignInService& signIn() { return *m_signIn; }

    // What the session needs before the process ends, waited for a few seconds at most: the
    // secret storage takes the newest tokens the pages hold, and a session it never took is
    // ended at the backend. The pages' requests stop reaching the store first. Called once, from
    // the application's shutdown, while the windows still show their pages.
    void settleSessionAtQuit();

private:
    base::GRef<GSettings> m_settings;
    // Declared before the store, which refers to it: the store goes first.
    std::unique_ptr<web::WebViewStore> m_webViews;
    std::unique_ptr<session::SessionStore> m_store;
    std::unique_ptr<session::KeyringRetry> m_keyringRetry;
    std::unique_ptr<session::SessionUpkeep> m_upkeep;
    std::unique_ptr<SignInAdapter> m_signIn;
    std::vector<sigc::connection> m_pageRequests;
};

} // namespace app
