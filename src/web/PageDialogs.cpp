/*
 * Shows pages' script dialogs and upload choosers as GTK and Adwaita dialogs, and hands each
 * answer back to the engine. Every answer arrives through the dialog's "response" signal. For
 * script dialogs, the handler captures a shared reference to the engine's dialog, which stays
 * alive until the handler is released with the window. For uploads, a heap FileChoice holds the
 * request and the chooser and is deleted by its own response handler. Both page entry points
 * return TRUE, so the engine draws nothing itself.
 */
#include "web/PageDialogs.hpp"

#include "base/GRef.hpp"
#include "base/PageText.hpp"
#include "base/SignalConnection.hpp"
#include "web/DialogParent.hpp"

#include <adwaita.h>
#include <cstring>
#include <memory>
#include <vector>

namespace web {
namespace {

    // The parent comes from dialogParentOf, and the window is modal, so the user answers before
    // going back to the page.
    AdwMessageDialog* newDialog(GtkWidget* near, const char* heading, const char* body)
    {
        GtkWidget* dialog = adw_message_dialog_new(dialogParentOf(near), heading, body);
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        return ADW_MESSAGE_DIALOG(dialog);
    }

    // The dialog's answer goes to the page when the user responds (closing counts as the
    // close response); the page's dialog is released with the signal handler.
    void answerPage(AdwMessageDialog*, const char* response, gpointer scriptDialog)
    {
        // Only the third argument is used; presentForPage calls this with nullptr for the dialog.
        auto* dialog = static_cast<WebKitScriptDialog*>(scriptDialog);
        auto type = webkit_script_dialog_get_dialog_type(dialog);
        // Only "ok" confirms, so "cancel" and closing the window (close response "cancel") both
        // answer false.
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, std::strcmp(response, "ok") == 0);
        else if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, std::strcmp(response, "leave") == 0);
        // Closing the engine's dialog releases the waiting page; alerts reach here without
        // anything set.
        webkit_script_dialog_close(dialog);
    }

    void presentForPage(AdwMessageDialog* dialog, WebKitScriptDialog* scriptDialog)
    {
        // The page waits for its answer: the script dialog is held until the handler goes.
        auto held
            = std::shared_ptr<WebKitScriptDialog>(webkit_script_dialog_ref(scriptDialog), webkit_script_dialog_unref);
        // The lambda holds the only extra copy of `held`, so the script dialog's reference is
        // dropped when the handler goes with the window.
        base::connectSignalForInstanceLifetime<const char*>(
            dialog, "response", [held](const char* response) { answerPage(nullptr, response, held.get()); });
        gtk_window_present(GTK_WINDOW(dialog));
    }

    // This keeps the request alive until the user answers, and keeps the chooser alive while it is
    // shown.
    struct FileChoice {
        base::GRef<WebKitFileChooserRequest> request;
        base::GRef<GtkFileChooserNative> chooser;
    };

    void onFilesChosen(GtkNativeDialog*, int response, gpointer data)
    {
        auto* choice = static_cast<FileChoice*>(data);
        WebKitFileChooserRequest* request = choice->request.get();
        std::vector<std::string> paths;
        // Any response except accept, including cancel or the window being destroyed, leaves
        // `paths` empty and cancels below.
        if (response == GTK_RESPONSE_ACCEPT) {
            auto files
                = base::GRef<GListModel>::adopt(gtk_file_chooser_get_files(GTK_FILE_CHOOSER(choice->chooser.get())));
            for (guint i = 0; files && i < g_list_model_get_n_items(files.get()); ++i) {
                auto file = base::GRef<GFile>::adopt(G_FILE(g_list_model_get_item(files.get(), i)));
                // Files with no local path give null here and are skipped; if every pick is
                // skipped, the request is cancelled.
                if (char* path = g_file_get_path(file.get())) {
                    paths.emplace_back(path);
                    g_free(path);
                }
            }
        }
        if (paths.empty()) {
            webkit_file_chooser_request_cancel(request);
        } else {
            std::vector<const char*> list;
            for (const auto& path : paths)
                list.push_back(path.c_str());
            // select_files takes a null-terminated array, and the `paths` strings must outlive the
            // call, which they do here.
            list.push_back(nullptr);
            webkit_file_chooser_request_select_files(request, list.data());
        }
        delete choice; // the chooser goes with it; GTK holds it for the rest of this emission
    }

} // namespace

gboolean runScriptDialog(WebKitWebView* view, WebKitScriptDialog* scriptDialog)
{
    // A page's message is shown through the page text rule: the dialog's label lays out all
    // of it on the main thread, so a huge message would freeze the window.
    constexpr std::size_t kMaxMessageCharacters = 2000;
    const std::string text = base::boundedPageText(
        webkit_script_dialog_get_message(scriptDialog), kMaxMessageCharacters, base::PageTextLines::Multiple);
    const char* message = text.c_str();
    // `message` points into `text`, so it is only used within this call while the dialogs are
    // built.
    switch (webkit_script_dialog_get_dialog_type(scriptDialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: {
        AdwMessageDialog* dialog = newDialog(GTK_WIDGET(view), message, nullptr);
        adw_message_dialog_add_response(dialog, "ok", "OK");
        adw_message_dialog_set_default_response(dialog, "ok");
        adw_message_dialog_set_close_response(dialog, "ok");
        presentForPage(dialog, scriptDialog);
        return TRUE;
    }
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: {
        AdwMessageDialog* dialog = newDialog(GTK_WIDGET(view), message, nullptr);
        // Confirm offers "Zrušit" and "OK"; OK is suggested and the default, and closing answers
        // "cancel".
        adw_message_dialog_add_responses(dialog, "cancel", "Zrušit", "ok", "OK", nullptr);
        adw_message_dialog_set_response_appearance(dialog, "ok", ADW_RESPONSE_SUGGESTED);
        adw_message_dialog_set_default_response(dialog, "ok");
        adw_message_dialog_set_close_response(dialog, "cancel");
        presentForPage(dialog, scriptDialog);
        return TRUE;
    }
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: {
        // The page's own message is not shown before leaving; the fixed Czech heading asks
        // instead.
        AdwMessageDialog* dialog
            = newDialog(GTK_WIDGET(view), "Opustit stránku?", "Provedené změny nemusí být uloženy.");
        adw_message_dialog_add_responses(dialog, "stay", "Zůstat", "leave", "Opustit", nullptr);
        adw_message_dialog_set_response_appearance(dialog, "leave", ADW_RESPONSE_DESTRUCTIVE);
        // Staying is both the default and the close response, so Enter or Escape keeps the page
        // and its changes.
        adw_message_dialog_set_default_response(dialog, "stay");
        adw_message_dialog_set_close_response(dialog, "stay");
        presentForPage(dialog, scriptDialog);
        return TRUE;
    }
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Handled without a dialog and without text: the page's prompt() returns null.
        return TRUE;
    }
    // Types not listed are still claimed, so the engine shows no dialog of its own for them.
    return TRUE;
}

gboolean runFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request)
{
    // Owned by the response handler below: onFilesChosen deletes it after answering the request.
    auto* choice = new FileChoice;
    choice->request = base::GRef<WebKitFileChooserRequest>::retain(request);
    choice->chooser = base::GRef<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
        "Vybrat soubor", dialogParentOf(GTK_WIDGET(view)), GTK_FILE_CHOOSER_ACTION_OPEN, "_Vybrat", "_Zrušit"));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(choice->chooser.get());
    gtk_file_chooser_set_select_multiple(chooser, webkit_file_chooser_request_get_select_multiple(request));
    // The chooser is not modal, so the rest of the window stays usable while it is open.
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(choice->chooser.get()), FALSE);
    base::connectSignalForInstanceLifetime<int>(
        choice->chooser.get(), "response", [choice](int response) { onFilesChosen(nullptr, response, choice); });
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(choice->chooser.get()));
    return TRUE;
}

// Unlike page dialogs, nothing waits on the answer: no handler is connected, and any response just
// closes it.
void showMessage(GtkWidget* near, const std::string& text)
{
    AdwMessageDialog* dialog = newDialog(near, text.c_str(), nullptr);
    adw_message_dialog_add_response(dialog, "ok", "OK");
    adw_message_dialog_set_default_response(dialog, "ok");
    adw_message_dialog_set_close_response(dialog, "ok");
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace web
