// The engine every section page runs in: one web context and one network session of the
// application's own (never the engine's default ones), the settings all views share, and the
// web process they share.
#pragma once

#include "base/GRef.hpp"
#include "base/SignalConnection.hpp"

#include <filesystem>
#include <string>
#include <vector>
#include <webkit/webkit.h>

namespace web {

struct WebEngineOptions {
    // Where the engine keeps website data and its cache; empty means the application's own
    // folders under the XDG data and cache directories.
    std::filesystem::path dataDirectory;
    std::filesystem::path cacheDirectory;
    // Whether pages are composited with OpenGL; off where OpenGL is only emulated in software.
    bool webAcceleration = true;
    // Whether the pages offer the engine's inspector ("Inspect Element"): for developers only.
    bool developerTools = false;
    // The origins (addresses whose scheme, host and port count) whose pages may show
    // notifications without asking first. A web process takes them when it starts, so they
    // are given here, before any can start.
    std::vector<std::string> notificationOrigins;
};

class WebEngine {
public:
    // `version` is the application's, named in the user agent.
    WebEngine(const std::string& version, WebEngineOptions options);
    WebEngine(const WebEngine&) = delete;
    WebEngine& operator=(const WebEngine&) = delete;

    WebKitWebContext* context() const { return m_context.get(); }
    WebKitNetworkSession* networkSession() const { return m_networkSession.get(); }
    WebKitSettings* settings() const { return m_settings.get(); }

    // Starts the web process with a blank page, which the first view then joins: the process
    // takes about half a second to start, mostly in processes of its own, so begun before the
    // window is built it runs beside that and the keyring's and the profile's answers instead
    // of after them. Nothing once a view has been made.
    void startWebProcess();

    // A new view of this engine with `scripts`, in the web process of `related` (any live
    // view), else in the one started ahead, else in a new one. Every view of the engine is
    // made here.
    base::GRef<WebKitWebView> createView(WebKitUserContentManager* scripts, WebKitWebView* related);

private:
    void allowNotifications();
    // The back/forward swipe, and the page pictures it needs, only where a device can swipe.
    void watchSeat();
    void updateSwipeGestures();

    std::vector<std::string> m_notificationOrigins;
    base::GRef<WebKitWebContext> m_context;
    base::GRef<WebKitNetworkSession> m_networkSession;
    base::GRef<WebKitSettings> m_settings;
    // The blank page of `startWebProcess`, until the first view has joined its process.
    base::GRef<WebKitWebView> m_starter;
    bool m_madeViews = false;
    base::SignalConnection m_initialPermissions;
    std::vector<base::SignalConnection> m_displaySignals;
    std::vector<base::SignalConnection> m_seatSignals;
};

} // namespace web
