#include "web/PageChannel.hpp"

#include "base/AsciiText.hpp"
#include "web/HubAddress.hpp"
#include "web/MessageProxy.hpp"
#include "web/PageScripts.hpp"

namespace web {

PageChannel::PageChannel(base::Url hubURL, std::string version, std::string storageKey)
    : m_hubURL(std::move(hubURL))
    , m_hubHost(hostOf(m_hubURL))
    , m_hubOrigin(originText(m_hubURL))
    , m_version(std::move(version))
    , m_storageKey(std::move(storageKey))
{
    makeContentManager();
}

PageChannel::~PageChannel() = default;

void PageChannel::makeContentManager()
{
    m_messageProxy.reset();
    m_bootstrap.reset();
    m_manager = base::GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    m_messageProxy = std::make_unique<MessageProxy>(
        m_manager.get(), m_hubURL, [this](std::string_view body) { queueMessage(body); });

    // The bridge scripts run only in documents of the hub's host (the allow list cannot
    // name a port); the relay checks the whole origin, and that it is the top document.
    std::string host = m_hubHost.value_or("");
    std::string httpPattern = "http://" + host + "/*";
    std::string httpsPattern = "https://" + host + "/*";
    const char* allow[] = { httpPattern.c_str(), httpsPattern.c_str(), nullptr };
    // An IPv6 literal cannot be named in a pattern; the relay's own check then stands alone.
    const char* const* allowList = m_hubHost && host.front() != '[' ? allow : nullptr;

    Script shim(webkit_user_script_new(bridgeShimSource().c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr));
    webkit_user_content_manager_add_script(m_manager.get(), shim.get());
    Script relay(
        webkit_user_script_new_for_world(bridgeRelaySource(m_hubOrigin).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allowList, nullptr));
    webkit_user_content_manager_add_script(m_manager.get(), relay.get());
    installBootstrap();
}

void PageChannel::installBootstrap()
{
    if (m_bootstrap)
        webkit_user_content_manager_remove_script(m_manager.get(), m_bootstrap.get());
    m_bootstrap.reset();
    if (!m_sessionInstalled)
        return;
    // The session goes only to top documents of the hub's origin: the allow list keeps the
    // script to the hub's scheme and host (it cannot name a port, nor an IPv6 literal), and
    // the script tests the whole origin itself before it does anything.
    std::string pattern = base::asciiLowercase(m_hubURL.scheme()) + "://" + m_hubHost.value_or("") + "/*";
    const char* allow[] = { pattern.c_str(), nullptr };
    const char* const* allowList = m_hubHost && m_hubHost->front() != '[' ? allow : nullptr;
    m_bootstrap.reset(
        webkit_user_script_new(bootstrapScriptSource(m_hubOrigin, m_version, m_sessionJSON, m_storageKey).c_str(),
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr));
    webkit_user_content_manager_add_script(m_manager.get(), m_bootstrap.get());
}

void PageChannel::installSession(std::string document)
{
    m_sessionJSON = std::move(document);
    m_sessionInstalled = true;
    installBootstrap();
}

void PageChannel::queueMessage(std::string_view bodyJson)
{
    // Messages are acted on from the main loop, not from inside the engine's message signal:
    // a sign-out drops the very views the message came from. One idle source drains them
    // in the order they arrived.
    m_pendingMessages.emplace_back(bodyJson);
    if (m_drain)
        return;
    base::runOnceAfter(m_drain, 0, [this] {
        auto alive = m_lifetime.token();
        while (alive && !m_pendingMessages.empty()) {
            std::string body = std::move(m_pendingMessages.front());
            m_pendingMessages.pop_front();
            m_reports.handleMessage(body);
        }
    });
}

void PageChannel::reset()
{
    m_pendingMessages.clear();
    m_reports.clear();
    m_sessionJSON = "null";
    m_sessionInstalled = true;
    makeContentManager();
}

} // namespace web
