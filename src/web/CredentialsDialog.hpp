// The answer to a server that asks a page for a user name and password: the client's own
// Czech dialog for the hub's origin and the desktop's proxy, a silent refusal for anyone else.
#pragma once

#include "base/Url.hpp"

#include <webkit/webkit.h>

namespace web {

// Handles the view's "authenticate" request and returns TRUE, so the engine shows nothing of
// its own. For the hub's origin and the proxy (asksForCredentials) the user gets a dialog, which
// names the proxy when it is the proxy that asks, with "Uživatelské
// jméno", "Heslo", "Zapamatovat" (only where the engine can keep credentials) and
// "Přihlásit"/"Zrušit"; the credentials are kept nowhere unless "Zapamatovat" is on, and then
// in the engine's own store (the keyring). Any other request is cancelled.
gboolean answerAuthentication(WebKitWebView* view, WebKitAuthenticationRequest* request, const base::Url& hubURL);

} // namespace web
