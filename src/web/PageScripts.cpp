#include "web/PageScripts.hpp"

#include <nlohmann/json.hpp>

namespace web {

namespace {
    // A JSON string literal, which is also a valid JavaScript string literal: nothing a value
    // holds (quotes, backslashes, line breaks, "</script>") can end it early.
    std::string literal(const std::string& text)
    {
        return nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    }
} // namespace

namespace {
    // Whether the stored document `c` is a newer session of the same user than `s`: then it
    // holds tokens a page renewed since `s` was made, and writing `s` over it would make that
    // page spend a refresh token that has already been used. The same rule as the client's
    // own (user ids compared without regard to case, a complete session, issued later by the
    // access tokens' `iat`, else a later expiry).
    constexpr const char* kNewerDocumentTest
        = "function (c, s) {\n"
          "  function id(d) { return d && d.user && typeof d.user.id === 'string' ? d.user.id.toLowerCase() : null; }\n"
          "  function iat(d) { try { var p = d.access_token.split('.')[1].replace(/-/g, '+').replace(/_/g, '/');\n"
          "    var v = JSON.parse(atob(p)).iat; return typeof v === 'number' ? v : null; } catch (e) { return null; } "
          "}\n"
          "  var ci = iat(c), si = iat(s);\n"
          "  return !!(c && s && id(c) !== null && id(c) === id(s)\n"
          "    && typeof c.access_token === 'string' && c.access_token !== ''\n"
          "    && typeof c.refresh_token === 'string' && c.refresh_token !== ''\n"
          "    && typeof c.expires_in === 'number' && typeof c.expires_at === 'number'\n"
          "    && (ci !== null && si !== null && ci !== si ? ci > si : c.expires_at > s.expires_at)); }";
} // namespace

std::string newerDocumentTestSource() { return kNewerDocumentTest; }

namespace {
    // A test, in a document's own scripts, that the document is a top document of the hub's
    // origin `origin` (a string literal). location.origin alone would let in a blob: or
    // about:blank document the hub made, which inherits the hub's origin; scheme, host and
    // port spelled from the document's own address do not.
    std::string hubTopDocumentTest(const std::string& origin)
    {
        return "(window.top === window && location.origin === " + origin
            + " && location.protocol + '//' + location.host === " + origin + ")";
    }
} // namespace

std::string bootstrapScriptSource(const std::string& hubOrigin, const std::string& version,
    const std::string& sessionDocument, const std::string& storageKey)
{
    // Everything but the one global runs inside a function, so the page finds nothing else
    // of ours (the session least of all) among its globals.
    // The newer document is handed to the client instead, as a page's own renewal would be:
    // from a task of its own, since the bridge's other half (a script of another world, also
    // run at document start) may not be listening yet.
    return "if " + hubTopDocumentTest(literal(hubOrigin))
        + " (function () {\n"
          "window.__VELTAN_APP__ = { platform: "
        + literal(kPlatform) + ", version: " + literal(version)
        + ", bars: 'native' };\n"
          "try { var s = "
        + sessionDocument + "; var k = " + literal(storageKey)
        + "; if (s) { var c = null; try { c = JSON.parse(localStorage.getItem(k)); } catch (e) {}\n"
          "  var newer = ("
        + kNewerDocumentTest
        + ")(c, s);\n"
          "  if (!newer) localStorage.setItem(k, JSON.stringify(s));\n"
          "  else { var h = window.webkit.messageHandlers.veltan, m = { type: 'session', access_token: c.access_token, "
          "refresh_token: c.refresh_token };\n"
          "    setTimeout(function () { h.postMessage(m); }, 0); } } } catch (e) {}\n"
          "try { localStorage.setItem('theme', 'system'); } catch (e) {}\n"
          "})();";
}

std::string storedSessionReadSource() { return "return localStorage.getItem(key);"; }

std::string storedSessionWriteSource()
{
    return std::string("var s = JSON.parse(document), c = null;\n"
                       "try { c = JSON.parse(localStorage.getItem(key)); } catch (e) {}\n"
                       "if ((")
        + kNewerDocumentTest
        + ")(c, s)) return false;\n"
          "localStorage.setItem(key, document);\n"
          "return true;";
}

std::string storedSessionRemoveSource()
{
    return "var c = null;\n"
           "try { c = JSON.parse(localStorage.getItem(key)); } catch (e) {}\n"
           "if (c && c.refresh_token === refreshToken) localStorage.removeItem(key);\n"
           "return localStorage.getItem(key) === null;";
}

std::string bridgeShimSource()
{
    // The functions are taken at document start, before any page script, so the channel
    // does not depend on what the page later does to the globals.
    return std::string(R"JS((function () {
  var dispatch = Document.prototype.dispatchEvent;
  var Event = CustomEvent;
  var stringify = JSON.stringify;
  var doc = document;
  var veltan = Object.freeze({
    postMessage: function (body) {
      dispatch.call(doc, new Event(')JS")
        + kBridgeEvent + R"JS(', { detail: stringify(body) }));
    }
  });
  var api = Object.freeze({ messageHandlers: Object.freeze({ veltan: veltan }) });
  try {
    Object.defineProperty(window, 'webkit', { value: api, writable: false, configurable: false, enumerable: false });
  } catch (e) {}
})();)JS";
}

std::string bridgeRelaySource(const std::string& hubOrigin)
{
    std::string origin = literal(hubOrigin);
    return std::string(R"JS((function () {
  var hubOrigin = )JS")
        + origin + R"JS(;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var veltan = handlers && handlers.veltan;
  if (!veltan)
    return;
  document.addEventListener(')JS"
        + kBridgeEvent + R"JS(', function (event) {
    if (!)JS"
        + hubTopDocumentTest("hubOrigin") + R"JS()
      return;
    if (typeof event.detail !== 'string')
      return;
    veltan.postMessage(location.protocol + '//' + location.host + '\n' + event.detail);
  });
})();)JS";
}

} // namespace web
