// The script channel every hub page shares: the scripts put into each page (the bootstrap
// script with the session, and the two halves of the message bridge), the bridge's handler,
// and the messages the pages send, acted on in order from the main loop as PageReports.
#pragma once

#include "base/GRef.hpp"
#include "base/Lifetime.hpp"
#include "base/SourceId.hpp"
#include "base/Url.hpp"
#include "web/PageReports.hpp"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <webkit/webkit.h>

namespace web {

class MessageProxy;

class PageChannel {
public:
    // `hubURL`, `version` and `storageKey` are the application's configuration (AppConfig):
    // the session and the bridge are only for top documents of the hub's origin.
    PageChannel(base::Url hubURL, std::string version, std::string storageKey);
    ~PageChannel();
    PageChannel(const PageChannel&) = delete;
    PageChannel& operator=(const PageChannel&) = delete;

    // What new views are made with: the scripts and the bridge's handler.
    WebKitUserContentManager* contentManager() const { return m_manager.get(); }
    // What the pages report, and what they ask of the session.
    PageReports& reports() { return m_reports; }
    // The session document pages starting from now on get ("null" for none).
    const std::string& sessionJSON() const { return m_sessionJSON; }

    // Keeps `document` for every page that starts from now on: the bootstrap script is
    // replaced; the bridge's scripts stay as they are.
    void installSession(std::string document);
    // Queues one bridge message (the JSON text of its body) for the reports, which act on it
    // from the main loop.
    void queueMessage(std::string_view bodyJson);

    // Cuts off the pages made so far: new views get a content manager of their own, whose
    // bootstrap script carries no session, and what the old pages sent or reported is
    // forgotten. Pages left in containers keep running until their containers go, but can
    // no longer report.
    void reset();

private:
    struct ScriptUnref {
        void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
    };
    using Script = std::unique_ptr<WebKitUserScript, ScriptUnref>;

    void makeContentManager();
    void installBootstrap();

    base::Url m_hubURL;
    std::optional<std::string> m_hubHost;
    // The hub's origin as its documents spell it (location.origin).
    std::string m_hubOrigin;
    std::string m_version;
    std::string m_storageKey;
    std::string m_sessionJSON = "null";
    // No bootstrap script before the first installSession: there is nothing to publish yet.
    bool m_sessionInstalled = false;

    base::GRef<WebKitUserContentManager> m_manager;
    std::unique_ptr<MessageProxy> m_messageProxy;
    Script m_bootstrap;
    PageReports m_reports;
    std::deque<std::string> m_pendingMessages;
    base::SourceId m_drain;
    base::Lifetime m_lifetime;
};

} // namespace web
