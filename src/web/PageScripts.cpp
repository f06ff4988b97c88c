#include "web/PageScripts.hpp"

#include <nlohmann/json.hpp>

namespace web {

std::string bootstrapScriptSource(
    const std::string& version, const std::string& sessionDocument, const std::string& storageKey)
{
    std::string source;
    source += "window.__VELTAN_APP__ = { platform: '";
    source += kPlatform;
    source += "', version: '";
    source += version;
    source += "', bars: '";
    source += "native";
    source += "' };\ntry { var s = ";
    source += sessionDocument;
    source += "; if (s) localStorage.setItem('";
    source += storageKey;
    source += "', JSON.stringify(s)); } catch (e) {}\n";
    source += "try { localStorage.setItem('theme', 'system'); } catch (e) {}";
    return source;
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

std::string bridgeRelaySource(const std::string& hubHost)
{
    std::string host = nlohmann::json(hubHost).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    return std::string(R"JS((function () {
  var hubHost = )JS")
        + host + R"JS(;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var veltan = handlers && handlers.veltan;
  if (!veltan)
    return;
  document.addEventListener(')JS"
        + kBridgeEvent + R"JS(', function (event) {
    if (location.hostname.toLowerCase() !== hubHost)
      return;
    if (typeof event.detail !== 'string')
      return;
    veltan.postMessage(event.detail);
  });
})();)JS";
}

} // namespace web
