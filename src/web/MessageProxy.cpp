#include "web/MessageProxy.hpp"

#include "base/DecisionLog.hpp"
#include "base/GUnique.hpp"
#include "web/HubAddress.hpp"
#include "web/PageScripts.hpp"

namespace web {
namespace {
    constexpr const char* kHandlerName = "veltan";
}

MessageProxy::MessageProxy(
    WebKitUserContentManager* manager, base::Url hubURL, std::function<void(std::string_view)> target)
    : m_manager(manager)
    , m_hubURL(std::move(hubURL))
    , m_target(std::move(target))
    , m_received(base::connectSignal<JSCValue*>(
          manager, "script-message-received::veltan", [this](JSCValue* value) { onMessage(value); }))
{
    webkit_user_content_manager_register_script_message_handler(manager, kHandlerName, kBridgeWorld);
}

MessageProxy::~MessageProxy()
{
    m_received.disconnect();
    webkit_user_content_manager_unregister_script_message_handler(m_manager, kHandlerName, kBridgeWorld);
}

void MessageProxy::onMessage(JSCValue* value)
{
    // The relay posts the body as JSON text; anything else did not come through it.
    if (!value || !jsc_value_is_string(value))
        return;
    base::GUnique<gchar> text(jsc_value_to_string(value));
    if (!text)
        return;
    // The engine does not say which view sent a message; the relay, in a world the page's
    // scripts cannot reach, names the origin of the document it came from. Anything that is
    // not of the hub's origin (or not in the relay's form) is dropped here too.
    const std::string_view message(text.get());
    const auto newline = message.find('\n');
    const std::string_view origin = message.substr(0, newline == std::string_view::npos ? 0 : newline);
    const auto url = base::Url::parse(origin);
    if (newline == std::string_view::npos || !url || !isHubOrigin(*url, m_hubURL)) {
        base::logDecision("pages", "bridge message refused: not from a hub document (",
            url ? originText(*url) : std::string("?"), ")");
        return;
    }
    m_target(message.substr(newline + 1));
}

} // namespace web
