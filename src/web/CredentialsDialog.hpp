// The Czech "Přihlášení" dialog for a server or a proxy that asks for a user name and password,
// and the answer to the pages' requests for credentials: the dialog for the hub's origin and the
// desktop's proxy, a silent refusal for anyone else.
#pragma once

#include "base/Url.hpp"
#include "session/ProxyAuthentication.hpp"

#include <functional>
#include <optional>
#include <string>
#include <webkit/webkit.h>

namespace web {

// What the dialog asks about.
struct CredentialsQuestion {
    // The proxy that asks ("host:port"); none when it is the hub itself.
    std::optional<std::string> proxy;
    // The hub's own name for what it protects; shown only when the hub asks.
    std::string realm;
    // The proxy refused the previous answer: the dialog says so.
    bool retrying = false;
    // Filled in the user name field.
    std::string proposedUser;
    // Whether "Zapamatovat" is offered (only where the credentials can be kept).
    bool offerRemember = false;
};

// Called once: with what the user typed and ticked on "Přihlásit", with none on "Zrušit",
// Escape or the dialog going.
using CredentialsDone = std::function<void(std::optional<session::Credentials>)>;

// Shows the dialog, modal over `parent` (none: a window of its own): "Uživatelské jméno",
// "Heslo", "Zapamatovat" (when offered), "Přihlásit" (the default, also Return in the password
// field) and "Zrušit"; the user name field has the focus. Returns the dialog, which the caller
// may destroy when the question is withdrawn.
GtkWidget* askForCredentials(GtkWindow* parent, const CredentialsQuestion& question, CredentialsDone done);

// Asks the user for the proxy's credentials that the client's own requests need, with the
// dialog above over `parent`.
void askForProxyCredentials(GtkWindow* parent, const session::ProxyQuestion& question, session::ProxyAnswer answer);

// Handles the view's "authenticate" request and returns TRUE, so the engine shows nothing of
// its own. For the hub's origin and the proxy (asksForCredentials) the user gets the dialog
// above; the credentials are kept nowhere unless "Zapamatovat" is on (offered only where the
// engine can keep credentials), and then in the engine's own store (the keyring). Any other
// request is cancelled.
gboolean answerAuthentication(WebKitWebView* view, WebKitAuthenticationRequest* request, const base::Url& hubURL);

} // namespace web
