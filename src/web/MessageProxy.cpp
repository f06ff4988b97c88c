#include "web/MessageProxy.hpp"

#include "base/GUnique.hpp"
#include "web/PageScripts.hpp"

namespace web {
namespace {
    constexpr const char* kHandlerName = "veltan";
}

MessageProxy::MessageProxy(WebKitUserContentManager* manager, std::function<void(std::string_view)> target)
    : m_manager(manager)
    , m_target(std::move(target))
    , m_received(manager, "script-message-received::veltan", G_CALLBACK(&MessageProxy::onMessage), this)
{
    webkit_user_content_manager_register_script_message_handler(manager, kHandlerName, kBridgeWorld);
}

MessageProxy::~MessageProxy()
{
    m_received.disconnect();
    webkit_user_content_manager_unregister_script_message_handler(m_manager, kHandlerName, kBridgeWorld);
}

void MessageProxy::onMessage(WebKitUserContentManager*, JSCValue* value, gpointer self)
{
    // The relay posts the body as JSON text; anything else did not come through it.
    if (!value || !jsc_value_is_string(value))
        return;
    base::GUnique<gchar> text(jsc_value_to_string(value));
    if (text)
        static_cast<MessageProxy*>(self)->m_target(text.get());
}

} // namespace web
