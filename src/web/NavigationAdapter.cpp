/*
 * Connects a web view's policy and window-creation signals to decideNavigation. Each engine
 * decision is reduced to NavigationFacts (stage, URL, frame, whether the MIME type can be shown,
 * whether the response is an attachment) and judged against the hub host. The verdict is applied
 * as use, download, ignore, or ignore plus handing the URL to the SystemOpener. No new window is
 * ever created; a verdict to load in view passes the URL to the loadInView callback instead. The
 * opener is held by reference and must outlive the adapter.
 */
#include "web/NavigationAdapter.hpp"

#include <libsoup/soup.h>

namespace web {
namespace {

    // True only for a Content-Disposition whose type is attachment in any letter case; a response
    // without HTTP headers or without that header is not one.
    bool isAttachment(WebKitURIResponse* response)
    {
        SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
        if (!headers)
            return false;
        char* disposition = nullptr;
        GHashTable* parameters = nullptr;
        if (!soup_message_headers_get_content_disposition(headers, &disposition, &parameters))
            return false;
        bool attachment = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
        // Both out-values belong to the caller after the header call, so each is freed here
        // whatever the result.
        g_free(disposition);
        if (parameters)
            g_hash_table_destroy(parameters);
        return attachment;
    }

    std::optional<std::string> uriOf(WebKitURIRequest* request)
    {
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        // An empty URI counts as none, so no decision sees an empty address.
        if (!uri || !*uri)
            return std::nullopt;
        return std::string(uri);
    }

    NavigationFacts factsOf(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
    {
        NavigationFacts facts;
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
            facts.stage = NavigationStage::Response;
            const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
            // The response's own URI is preferred; the request's stands in when the response
            // carries none or an empty one.
            if (uri && *uri)
                facts.url = uri;
            else
                facts.url = uriOf(webkit_response_policy_decision_get_request(responseDecision));
            facts.frame = webkit_response_policy_decision_is_main_frame_main_resource(responseDecision)
                ? TargetFrame::Main
                : TargetFrame::Sub;
            facts.canShowMimeType = webkit_response_policy_decision_is_mime_type_supported(responseDecision);
            facts.attachment = response && isAttachment(response);
            return facts;
        }
        auto* action
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        facts.stage = NavigationStage::Action;
        // WebKitGTK does not tell main-frame from sub-frame navigations before the response.
        facts.frame = TargetFrame::Unknown;
        // A missing action or request leaves url empty.
        facts.url = uriOf(action ? webkit_navigation_action_get_request(action) : nullptr);
        return facts;
    }

} // namespace

NavigationAdapter::NavigationAdapter(WebKitWebView* view, std::optional<std::string> hubHost, SystemOpener& opener,
    std::function<void(const std::string&)> loadInView)
    : m_hubHost(std::move(hubHost))
    , m_opener(opener)
    , m_loadInView(std::move(loadInView))
{
    m_signals.push_back(base::connectSignal<gboolean(WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
        view, "decide-policy", [this, view](WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
            return onDecidePolicy(view, decision, type, this);
        }));
    m_signals.push_back(base::connectSignal<GtkWidget*(WebKitNavigationAction*)>(
        view, "create", [this, view](WebKitNavigationAction* action) { return onCreate(view, action, this); }));
}

gboolean NavigationAdapter::onDecidePolicy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    // New windows are refused in "create", which also sees script-opened windows.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* self = static_cast<NavigationAdapter*>(data);
    NavigationFacts facts = factsOf(decision, type);
    // Every other decision is settled here, and returning TRUE tells the engine the signal was
    // handled, so no default policy runs after it.
    switch (decideNavigation(facts, self->m_hubHost)) {
    case NavigationDecision::Allow:
        webkit_policy_decision_use(decision);
        break;
    case NavigationDecision::Download:
        webkit_policy_decision_download(decision);
        break;
    case NavigationDecision::OpenExternally:
        webkit_policy_decision_ignore(decision);
        if (facts.url)
            self->m_opener.openURI(*facts.url);
        break;
    case NavigationDecision::Drop:
    // At this stage a LoadInView verdict only ignores the navigation; the callback runs only from
    // create.
    case NavigationDecision::LoadInView:
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
}

GtkWidget* NavigationAdapter::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data)
{
    auto* self = static_cast<NavigationAdapter*>(data);
    NavigationFacts facts;
    facts.stage = NavigationStage::NewWindow;
    facts.url = uriOf(webkit_navigation_action_get_request(action));
    switch (decideNavigation(facts, self->m_hubHost)) {
    case NavigationDecision::LoadInView:
        self->m_loadInView(*facts.url);
        break;
    case NavigationDecision::OpenExternally:
        self->m_opener.openURI(*facts.url);
        break;
    // Allow, Download and Drop all end with no window and no further action.
    default:
        break;
    }
    // No new view, ever: hub content stays in the section's own view.
    return nullptr;
}

} // namespace web
