#include "web/CredentialsDialog.hpp"

#include "base/DecisionLog.hpp"
#include "base/GRef.hpp"
#include "base/PageText.hpp"
#include "base/SignalConnection.hpp"
#include "web/DialogParent.hpp"
#include "web/PermissionRule.hpp"

#include <adwaita.h>
#include <cstring>
#include <memory>
#include <string>

namespace web {
namespace {

    // How much of the server's own name for what it protects (its realm) the dialog shows.
    constexpr std::size_t kRealmCharacters = 80;

    // One open dialog's request and fields. The request is answered exactly once: by the
    // user, or by the engine itself when the page goes away first.
    struct Prompt {
        base::GRef<WebKitAuthenticationRequest> request;
        GtkEditable* user = nullptr;
        GtkEditable* password = nullptr;
        GtkCheckButton* remember = nullptr;
        bool answered = false;
        base::SignalConnection cancelled;
    };

    void answer(Prompt& prompt, const char* response)
    {
        if (prompt.answered)
            return;
        prompt.answered = true;
        WebKitAuthenticationRequest* request = prompt.request.get();
        if (std::strcmp(response, "login") != 0) {
            base::logDecision("credentials", "the user cancelled the hub's request for credentials");
            webkit_authentication_request_cancel(request);
            return;
        }
        const bool remember = prompt.remember && gtk_check_button_get_active(prompt.remember);
        // Kept only where the user asked for it: the engine's own store, which is the keyring.
        WebKitCredential* credential
            = webkit_credential_new(gtk_editable_get_text(prompt.user), gtk_editable_get_text(prompt.password),
                remember ? WEBKIT_CREDENTIAL_PERSISTENCE_PERMANENT : WEBKIT_CREDENTIAL_PERSISTENCE_NONE);
        base::logDecision("credentials", remember ? "answered, kept in the keyring" : "answered, kept nowhere");
        webkit_authentication_request_authenticate(request, credential);
        webkit_credential_free(credential);
    }

    GtkWidget* fields(Prompt& prompt, WebKitAuthenticationRequest* request)
    {
        GtkWidget* list = gtk_list_box_new();
        gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
        gtk_widget_add_css_class(list, "boxed-list");

        GtkWidget* user = adw_entry_row_new();
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(user), "Uživatelské jméno");
        if (WebKitCredential* proposed = webkit_authentication_request_get_proposed_credential(request)) {
            if (const char* name = webkit_credential_get_username(proposed))
                gtk_editable_set_text(GTK_EDITABLE(user), name);
            webkit_credential_free(proposed);
        }
        GtkWidget* password = adw_password_entry_row_new();
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(password), "Heslo");
        // Return in the password field signs in, as the default button would.
        adw_entry_row_set_activates_default(ADW_ENTRY_ROW(password), TRUE);
        gtk_list_box_append(GTK_LIST_BOX(list), user);
        gtk_list_box_append(GTK_LIST_BOX(list), password);
        prompt.user = GTK_EDITABLE(user);
        prompt.password = GTK_EDITABLE(password);

        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        gtk_box_append(GTK_BOX(box), list);
        if (webkit_authentication_request_can_save_credentials(request)) {
            GtkWidget* remember = gtk_check_button_new_with_label("Zapamatovat");
            gtk_box_append(GTK_BOX(box), remember);
            prompt.remember = GTK_CHECK_BUTTON(remember);
        }
        return box;
    }

    void ask(WebKitWebView* view, WebKitAuthenticationRequest* request)
    {
        const char* realm = webkit_authentication_request_get_realm(request);
        const std::string shownRealm = realm ? base::boundedPageText(realm, kRealmCharacters) : std::string();
        std::string body = shownRealm.empty() ? std::string("Hub žádá přihlašovací údaje.")
                                              : "Hub žádá přihlašovací údaje pro „" + shownRealm + "“.";
        if (webkit_authentication_request_is_for_proxy(request)) {
            // The proxy is named, so that the user knows whose password it is.
            const char* host = webkit_authentication_request_get_host(request);
            body = "Proxy server " + base::boundedPageText(host ? host : "", kRealmCharacters)
                + " žádá přihlašovací údaje pro připojení k hubu.";
        }
        GtkWidget* dialog = adw_message_dialog_new(dialogParentOf(GTK_WIDGET(view)), "Přihlášení", body.c_str());
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        auto* message = ADW_MESSAGE_DIALOG(dialog);
        adw_message_dialog_add_responses(message, "cancel", "Zrušit", "login", "Přihlásit", nullptr);
        adw_message_dialog_set_response_appearance(message, "login", ADW_RESPONSE_SUGGESTED);
        adw_message_dialog_set_default_response(message, "login");
        adw_message_dialog_set_close_response(message, "cancel");

        auto prompt = std::make_shared<Prompt>();
        prompt->request = base::GRef<WebKitAuthenticationRequest>::retain(request);
        adw_message_dialog_set_extra_child(message, fields(*prompt, request));
        // The engine gives the request up when the page goes on without it: the dialog goes too.
        prompt->cancelled = base::connectSignal<>(request, "cancelled", [raw = prompt.get(), dialog] {
            if (raw->answered)
                return;
            raw->answered = true;
            gtk_window_destroy(GTK_WINDOW(dialog));
        });
        base::connectSignalForInstanceLifetime<const char*>(
            dialog, "response", [prompt](const char* response) { answer(*prompt, response); });
        gtk_window_present(GTK_WINDOW(dialog));
        gtk_widget_grab_focus(GTK_WIDGET(prompt->user));
    }

} // namespace

gboolean answerAuthentication(WebKitWebView* view, WebKitAuthenticationRequest* request, const base::Url& hubURL)
{
    const bool forProxy = webkit_authentication_request_is_for_proxy(request);
    WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request);
    char* originText = origin ? webkit_security_origin_to_string(origin) : nullptr;
    const bool asks = originText && asksForCredentials(originText, forProxy, hubURL);
    g_free(originText);
    if (origin)
        webkit_security_origin_unref(origin);
    if (!asks) {
        base::logDecision("credentials", "a server other than the hub asked: cancelled");
        webkit_authentication_request_cancel(request);
        return TRUE;
    }
    base::logDecision(
        "credentials", forProxy ? "the proxy asked: showing the dialog" : "the hub asked: showing the dialog");
    ask(view, request);
    return TRUE;
}

} // namespace web
