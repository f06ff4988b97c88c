/*
 * Chooses what a navigation does from the stage it is at. For an action, the first matching check
 * wins: a download request, no address, an address that will not parse, the hub, a web scheme, a
 * local document, and then the short list of schemes handed to the system. A response sends
 * off-hub main-frame web addresses to the system and turns attachments, or types the view cannot
 * show, into downloads. A new window loads hub and blob addresses in the asking view. Schemes are
 * lowercased before comparison, except the blob test for new windows.
 */
#include "web/NavigationPolicy.hpp"

#include "base/AsciiText.hpp"
#include "base/Url.hpp"
#include "web/HubAddress.hpp"

namespace web {
namespace {

    bool isWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

    // Documents the view shows itself without any host: blob and data documents, the blank
    // page, and the engine's built-in PDF viewer.
    bool isLocalDocumentScheme(const std::string& scheme)
    {
        return scheme == "blob" || scheme == "data" || scheme == "about" || scheme == "webkit-pdfjs-viewer";
    }

    NavigationDecision externallyOrDrop(const std::string& scheme)
    {
        return mayOpenExternally(scheme) ? NavigationDecision::OpenExternally : NavigationDecision::Drop;
    }

    NavigationDecision decideAction(const NavigationFacts& facts, const std::optional<std::string>& hubHost)
    {
        // A download request wins before the address is looked at, even a foreign or missing one.
        if (facts.downloadRequested)
            return NavigationDecision::Download;
        if (!facts.url)
            return NavigationDecision::Allow;
        auto url = base::Url::parse(*facts.url);
        // An address with no scheme cannot be classified, so it is dropped rather than allowed.
        if (!url || url->scheme().empty())
            return NavigationDecision::Drop;
        if (isHubAddress(*url, hubHost))
            return NavigationDecision::Allow;
        std::string scheme = base::asciiLowercase(url->scheme());
        if (isWebScheme(scheme)) {
            // Sub-frames load any web address. When the engine cannot yet say which frame it
            // is, the response decides (see decideResponse).
            if (facts.frame != TargetFrame::Main)
                return NavigationDecision::Allow;
            return NavigationDecision::OpenExternally;
        }
        if (isLocalDocumentScheme(scheme))
            return NavigationDecision::Allow;
        return externallyOrDrop(scheme);
    }

    NavigationDecision decideResponse(const NavigationFacts& facts, const std::optional<std::string>& hubHost)
    {
        // This repeats the action check for main frames whose frame was Unknown at the action
        // stage, so an off-hub web page cannot load there through that gap.
        if (facts.frame == TargetFrame::Main && facts.url) {
            auto url = base::Url::parse(*facts.url);
            if (url && isWebScheme(base::asciiLowercase(url->scheme())) && !isHubAddress(*url, hubHost))
                return NavigationDecision::OpenExternally;
        }
        // Off-hub main-frame addresses were handled above, so this only chooses between showing
        // and saving.
        if (facts.attachment || !facts.canShowMimeType)
            return NavigationDecision::Download;
        return NavigationDecision::Allow;
    }

    NavigationDecision decideNewWindow(const NavigationFacts& facts, const std::optional<std::string>& hubHost)
    {
        if (!facts.url)
            return NavigationDecision::Drop;
        auto url = base::Url::parse(*facts.url);
        if (!url || url->scheme().empty())
            return NavigationDecision::Drop;
        if (isHubAddress(*url, hubHost))
            return NavigationDecision::LoadInView;
        // This comparison is case-sensitive, unlike the others, so "BLOB:" falls through to
        // externallyOrDrop and is dropped.
        if (url->scheme() == "blob")
            return NavigationDecision::LoadInView;
        return externallyOrDrop(base::asciiLowercase(url->scheme()));
    }

} // namespace

NavigationDecision decideNavigation(const NavigationFacts& facts, const std::optional<std::string>& hubHost)
{
    switch (facts.stage) {
    case NavigationStage::Action:
        return decideAction(facts, hubHost);
    case NavigationStage::Response:
        return decideResponse(facts, hubHost);
    case NavigationStage::NewWindow:
        return decideNewWindow(facts, hubHost);
    }
    // Reached only for a stage value outside the enumerators.
    return NavigationDecision::Drop;
}

bool mayOpenExternally(std::string_view scheme)
{
    // The copy is lowercased, so "MAILTO" and "Tel" pass too.
    std::string lower = base::asciiLowercase(std::string(scheme));
    return lower == "http" || lower == "https" || lower == "mailto" || lower == "tel";
}

} // namespace web
