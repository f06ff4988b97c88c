// Receives the pages' bridge messages from the engine and hands their JSON text on.
#pragma once

#include "base/SignalConnection.hpp"
#include "base/Url.hpp"

#include <functional>
#include <string_view>
#include <webkit/webkit.h>

namespace web {

class MessageProxy {
public:
    // Registers the handler "veltan" in the bridge world of `manager` (never in the page's
    // own world, so pages reach it only through the relay of PageScripts) and calls
    // `target` with the text of each message the relay sent from a document of the origin of
    // `hubURL`, synchronously, on the main thread.
    MessageProxy(WebKitUserContentManager* manager, base::Url hubURL, std::function<void(std::string_view)> target);
    ~MessageProxy();
    MessageProxy(const MessageProxy&) = delete;
    MessageProxy& operator=(const MessageProxy&) = delete;

private:
    void onMessage(JSCValue* value);

    WebKitUserContentManager* m_manager;
    base::Url m_hubURL;
    std::function<void(std::string_view)> m_target;
    base::SignalConnection m_received;
};

} // namespace web
