// The pages' alert, confirm and upload dialogs as the desktop's own, and the client's
// one-button messages.
#pragma once

#include <gtk/gtk.h>
#include <string>
#include <webkit/webkit.h>

namespace web {

// Handles a page's script dialog and returns TRUE, so the engine shows nothing of its own.
// Alert: the page's message with "OK". Confirm: "OK" (default) and "Zrušit"; true only for
// "OK". Prompt: no dialog, answered as cancelled. Leaving a page with unsaved changes: asks
// in Czech whether to leave. The page waits until the dialog is answered.
gboolean runScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog);

// Lets the user pick files for a page's upload field and returns TRUE: several only when the
// field allows it, never folders, no type filter. Anything but a confirmed choice cancels.
gboolean runFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request);

// Shows `text` with a single "OK" button, modal to the window that holds `near`, or to the
// application's active window when `near` is in none. Page dialogs are parented the same way.
void showMessage(GtkWidget* near, const std::string& text);

} // namespace web
