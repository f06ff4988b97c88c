// Carries out decideNavigation for one view: gathers the facts of the engine's decide-policy
// and create questions and follows, downloads, hands to the system or drops as decided.
#pragma once

#include "base/SignalConnection.hpp"
#include "web/NavigationPolicy.hpp"
#include "web/SystemOpener.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <webkit/webkit.h>

namespace web {

class NavigationAdapter {
public:
    // Answers `view`'s questions; `hubHost` is the hub's host as hostOf gives it, `opener`
    // takes what goes to the system and `loadInView` loads a hub page the view asked to open
    // in a new window. `view` and `opener` must outlive this object.
    NavigationAdapter(WebKitWebView* view, std::optional<std::string> hubHost, SystemOpener& opener,
        std::function<void(const std::string&)> loadInView);
    NavigationAdapter(const NavigationAdapter&) = delete;
    NavigationAdapter& operator=(const NavigationAdapter&) = delete;

private:
    static gboolean onDecidePolicy(
        WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);

    std::optional<std::string> m_hubHost;
    SystemOpener& m_opener;
    std::function<void(const std::string&)> m_loadInView;
    std::vector<base::SignalConnection> m_signals;
};

} // namespace web
