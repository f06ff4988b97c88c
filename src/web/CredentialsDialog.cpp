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
#include <utility>

namespace web {
namespace {

    // How much of the server's own name for what it protects (its realm) the dialog shows.
    constexpr std::size_t kRealmCharacters = 80;

    // The fields of one open dialog; `done` is called exactly once, by the response or by the
    // dialog going without one.
    struct Prompt {
        GtkEditable* user = nullptr;
        GtkEditable* password = nullptr;
        GtkCheckButton* remember = nullptr;
        CredentialsDone done;
    };

    void finish(Prompt& prompt, std::optional<session::Credentials> answer)
    {
        if (auto done = std::exchange(prompt.done, nullptr))
            done(std::move(answer));
    }

    void respond(Prompt& prompt, const char* response)
    {
        if (std::strcmp(response, "login") != 0) {
            finish(prompt, std::nullopt);
            return;
        }
        finish(prompt,
            session::Credentials { gtk_editable_get_text(prompt.user), gtk_editable_get_text(prompt.password),
                prompt.remember && gtk_check_button_get_active(prompt.remember) });
    }

    GtkWidget* fields(Prompt& prompt, const CredentialsQuestion& question)
    {
        GtkWidget* list = gtk_list_box_new();
        gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
        gtk_widget_add_css_class(list, "boxed-list");

        GtkWidget* user = adw_entry_row_new();
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(user), "Uživatelské jméno");
        gtk_editable_set_text(GTK_EDITABLE(user), question.proposedUser.c_str());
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
        if (question.offerRemember) {
            GtkWidget* remember = gtk_check_button_new_with_label("Zapamatovat");
            gtk_box_append(GTK_BOX(box), remember);
            prompt.remember = GTK_CHECK_BUTTON(remember);
        }
        return box;
    }

    std::string bodyFor(const CredentialsQuestion& question)
    {
        if (question.proxy) {
            // The proxy is named, so that the user knows whose password it is.
            std::string body = "Proxy server " + base::boundedPageText(*question.proxy, kRealmCharacters)
                + " žádá přihlašovací údaje pro připojení k hubu.";
            if (question.retrying)
                body += " Předchozí jméno nebo heslo nepřijal.";
            return body;
        }
        const std::string shownRealm = base::boundedPageText(question.realm, kRealmCharacters);
        return shownRealm.empty() ? std::string("Hub žádá přihlašovací údaje.")
                                  : "Hub žádá přihlašovací údaje pro „" + shownRealm + "“.";
    }

    // The pages' request: answered by the user, or given up by the engine when the page goes on
    // without it (the dialog goes then too).
    void askForPage(WebKitWebView* view, WebKitAuthenticationRequest* request)
    {
        CredentialsQuestion question;
        if (webkit_authentication_request_is_for_proxy(request)) {
            const char* host = webkit_authentication_request_get_host(request);
            question.proxy
                = std::string(host ? host : "") + ":" + std::to_string(webkit_authentication_request_get_port(request));
        } else if (const char* realm = webkit_authentication_request_get_realm(request)) {
            question.realm = realm;
        }
        if (WebKitCredential* proposed = webkit_authentication_request_get_proposed_credential(request)) {
            if (const char* name = webkit_credential_get_username(proposed))
                question.proposedUser = name;
            webkit_credential_free(proposed);
        }
        question.offerRemember = webkit_authentication_request_can_save_credentials(request);

        auto held = base::GRef<WebKitAuthenticationRequest>::retain(request);
        // Set once the request is answered or given up: whatever comes later leaves it alone.
        auto over = std::make_shared<bool>(false);
        GtkWidget* dialog = askForCredentials(
            dialogParentOf(GTK_WIDGET(view)), question, [held, over](std::optional<session::Credentials> answer) {
                if (std::exchange(*over, true))
                    return;
                if (!answer) {
                    base::logDecision("credentials", "the user cancelled the hub's request for credentials");
                    webkit_authentication_request_cancel(held.get());
                    return;
                }
                // Kept only where the user asked for it: the engine's own store, which is the keyring.
                WebKitCredential* credential = webkit_credential_new(answer->user.c_str(), answer->password.c_str(),
                    answer->remember ? WEBKIT_CREDENTIAL_PERSISTENCE_PERMANENT : WEBKIT_CREDENTIAL_PERSISTENCE_NONE);
                base::logDecision(
                    "credentials", answer->remember ? "answered, kept in the keyring" : "answered, kept nowhere");
                webkit_authentication_request_authenticate(held.get(), credential);
                webkit_credential_free(credential);
            });
        // The engine gives the request up when the page goes on without it: the dialog goes too,
        // and the request is not answered again.
        auto* cancelled = new base::SignalConnection(base::connectSignal<>(request, "cancelled", [over, dialog] {
            if (std::exchange(*over, true))
                return;
            gtk_window_destroy(GTK_WINDOW(dialog));
        }));
        g_object_set_data_full(
            G_OBJECT(dialog), "veltan-request-cancelled", cancelled,
            +[](gpointer data) { delete static_cast<base::SignalConnection*>(data); });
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
    askForPage(view, request);
    return TRUE;
}

GtkWidget* askForCredentials(GtkWindow* parent, const CredentialsQuestion& question, CredentialsDone done)
{
    const std::string body = bodyFor(question);
    GtkWidget* dialog = adw_message_dialog_new(parent, "Přihlášení", body.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    auto* message = ADW_MESSAGE_DIALOG(dialog);
    adw_message_dialog_add_responses(message, "cancel", "Zrušit", "login", "Přihlásit", nullptr);
    adw_message_dialog_set_response_appearance(message, "login", ADW_RESPONSE_SUGGESTED);
    adw_message_dialog_set_default_response(message, "login");
    adw_message_dialog_set_close_response(message, "cancel");

    auto prompt = std::make_shared<Prompt>();
    prompt->done = std::move(done);
    adw_message_dialog_set_extra_child(message, fields(*prompt, question));
    base::connectSignalForInstanceLifetime<const char*>(
        dialog, "response", [prompt](const char* response) { respond(*prompt, response); });
    // A dialog that goes without a response (its window closed under it) answers nothing.
    base::connectSignalForInstanceLifetime<>(dialog, "destroy", [prompt] { finish(*prompt, std::nullopt); });
    gtk_window_present(GTK_WINDOW(dialog));
    gtk_widget_grab_focus(GTK_WIDGET(prompt->user));
    return dialog;
}

void askForProxyCredentials(GtkWindow* parent, const session::ProxyQuestion& question, session::ProxyAnswer answer)
{
    CredentialsQuestion asked;
    asked.proxy = question.proxy;
    asked.retrying = question.retrying;
    // The client keeps them in the keyring itself when asked to.
    asked.offerRemember = true;
    askForCredentials(parent, asked, std::move(answer));
}

} // namespace web
