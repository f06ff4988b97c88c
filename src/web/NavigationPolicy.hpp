// What a web view does with a navigation: follow it, turn it into a download, hand the
// address to the system, or drop it. A pure function of the facts the engine gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace web {

enum class NavigationStage {
    // A navigation is about to start in an existing frame.
    Action,
    // A page asked for a new window (a link with a target of its own, window.open).
    NewWindow,
    // The response of a navigation has arrived.
    Response,
};

enum class TargetFrame {
    // The engine does not say (WebKitGTK before the response).
    Unknown,
    Main,
    Sub,
};

struct NavigationFacts {
    NavigationStage stage = NavigationStage::Action;
    // The address asked for (at Response: of the response); none when the request has none.
    std::optional<std::string> url;
    // The action itself asks for a download.
    bool downloadRequested = false;
    TargetFrame frame = TargetFrame::Unknown;
    // Response only: the view can show the response's MIME type.
    bool canShowMimeType = true;
    // Response only: the server asked for it to be saved (Content-Disposition: attachment).
    bool attachment = false;
};

enum class NavigationDecision {
    Allow,
    Download,
    // Cancel, and give the address to the system's default application for its scheme.
    OpenExternally,
    // Cancel, and nothing else.
    Drop,
    // New windows only: load the request in the view that asked instead.
    LoadInView,
};

// The first matching rule decides; `hubHost` is the hub's host as hostOf gives it.
// Main frames show only the hub's host (and blob, data, about and the engine's own
// documents); sub-frames load any web address; http, https, mailto and tel addresses
// elsewhere go to the system, every other scheme (file, javascript, custom ones) goes nowhere.
NavigationDecision decideNavigation(const NavigationFacts& facts, const std::optional<std::string>& hubHost);

// Whether an address with `scheme` may be handed to the system: http, https, mailto, tel.
bool mayOpenExternally(std::string_view scheme);

} // namespace web
