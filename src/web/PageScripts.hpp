// The scripts the client puts into every hub page: the bootstrap script that publishes the
// client and the session, and the two halves of the message bridge.
#pragma once

#include <string>

namespace web {

// What the bootstrap script publishes as window.__VELTAN_APP__.platform on this build.
inline constexpr const char* kPlatform = "linux";

// The bootstrap script: in a top document of `hubOrigin` (as originText spells it) alone, the
// global describing the client, the session document written under `storageKey` when it is
// truthy (unless the storage holds a newer document of the same user, which is then handed to
// the client as a "session" message), and the theme entry; no other global. Inserted texts are
// JSON string literals; the session document is a JSON value and so a valid expression.
std::string bootstrapScriptSource(const std::string& hubOrigin, const std::string& version,
    const std::string& sessionDocument, const std::string& storageKey);

// Function bodies run in a live hub page (from the bridge's world, where the page's scripts
// cannot reach them) on the session document in the page's storage. Both take the argument
// `key`, the storage key. Read returns the stored text or null. Write also takes `document`
// (the JSON text of a session document) and stores it unless the storage holds a newer
// document of the same user, as the bootstrap script decides; it returns whether it wrote.
std::string storedSessionReadSource();
std::string storedSessionWriteSource();
// Also takes `refreshToken`: removes the stored document when it holds that refresh token, and
// returns whether the storage now holds no session document.
std::string storedSessionRemoveSource();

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

// Bridge-world half: passes the JSON text on to the real handler, but only from a top document
// of `hubOrigin` (as originText spells it: scheme, host and port), as "<origin>\n<JSON text>"
// so that the handler can check the origin again. A frame cannot reach the top document's
// event target from another origin, and its own document fails the test.
std::string bridgeRelaySource(const std::string& hubOrigin);

} // namespace web
