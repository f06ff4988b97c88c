// The scripts the client puts into every hub page: the bootstrap script that publishes the
// client and the session, and the two halves of the message bridge.
#pragma once

#include <string>

namespace web {

// What the bootstrap script publishes as window.__VELTAN_APP__.platform on this build.
inline constexpr const char* kPlatform = "linux";

// The bootstrap script: the global describing the client, the session document written under
// `storageKey` when it is truthy (unless the storage holds a newer document of the same user,
// which is then handed to the client as a "session" message), and the theme entry. Inserted
// texts are JSON string literals; the session document is a JSON value and so a valid
// expression.
std::string bootstrapScriptSource(
    const std::string& version, const std::string& sessionDocument, const std::string& storageKey);

// Function bodies run in a live hub page (from the bridge's world, where the page's scripts
// cannot reach them) on the session document in the page's storage. Both take the argument
// `key`, the storage key. Read returns the stored text or null. Write also takes `document`
// (the JSON text of a session document) and stores it unless the storage holds a newer
// document of the same user, as the bootstrap script decides; it returns whether it wrote.
std::string storedSessionReadSource();
std::string storedSessionWriteSource();

// The function expression both scripts above use to decide whether the stored document `c`
// is a newer session of the same user than `s`.
std::string newerDocumentTestSource();

// The name of the isolated script world that alone holds the real "veltan" handler.
inline constexpr const char* kBridgeWorld = "veltan-bridge";

// The DOM event that carries a message from the page's world to the bridge world.
inline constexpr const char* kBridgeEvent = "__veltan_bridge";

// Page-world half: defines window.webkit.messageHandlers.veltan.postMessage(body), which
// hands the body, as JSON text, to the bridge world through a DOM event on the document.
std::string bridgeShimSource();

// Bridge-world half: passes the JSON text on to the real handler, but only from a document
// whose host is `hubHost` (lower case; IPv6 literals in brackets). A frame from another host
// cannot reach this document's event target, and its own document fails the host test.
std::string bridgeRelaySource(const std::string& hubHost);

} // namespace web
