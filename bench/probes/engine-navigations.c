/* Does the bare engine keep memory in the UI process per navigation? One web view loads N
 * distinct pages one after the other (from a scheme of its own: no network), each page posting a
 * message to a script-message handler and each load followed by a script call, as the client's
 * pages do; every 200 loads it prints the process's anonymous memory after a quiet two seconds
 * and malloc_trim. See bench/README.md ("What grows in the UI process").
 *
 *   mkdir -p build/bench && gcc -O2 bench/probes/engine-navigations.c -o build/bench/engine-navigations \
 *       $(pkg-config --cflags --libs gtk4 webkitgtk-6.0)
 *   xvfb-run -a build/bench/engine-navigations 3000 [--frames]
 *
 * With --frames each page also holds two frames, as the hub's pages do.
 */
#include <gtk/gtk.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit/webkit.h>

static WebKitWebView* view;
static int loads, total = 2000, messages;
static gboolean withFrames;
enum { kEvery = 200 };

static long anonymousKib(void)
{
    FILE* file = fopen("/proc/self/smaps_rollup", "r");
    char line[256];
    long value = 0;
    while (file && fgets(line, sizeof line, file))
        if (!strncmp(line, "Anonymous:", 10))
            sscanf(line + 10, "%ld", &value);
    if (file)
        fclose(file);
    return value;
}

static void servePage(WebKitURISchemeRequest* request, G_GNUC_UNUSED gpointer unused)
{
    const char* path = webkit_uri_scheme_request_get_path(request);
    const gboolean frames
        = withFrames && !g_str_has_prefix(webkit_uri_scheme_request_get_uri(request), "probe://frame");
    char* html = g_strdup_printf("<html><body><h1>Page %s</h1><a href='x'>link</a>%s<script>"
                                 "window.webkit.messageHandlers.bridge.postMessage("
                                 "{type: 'loaded', path: location.pathname, list: [1, 2, 3]})"
                                 "</script></body></html>",
        path, frames ? "<iframe src='about:blank'></iframe><iframe src='probe://frame/'></iframe>" : "");
    GInputStream* stream = g_memory_input_stream_new_from_data(html, -1, g_free);
    webkit_uri_scheme_request_finish(request, stream, -1, "text/html");
    g_object_unref(stream);
}

static void messageReceived(
    G_GNUC_UNUSED WebKitUserContentManager* manager, JSCValue* value, G_GNUC_UNUSED gpointer unused)
{
    g_free(jsc_value_to_json(value, 0));
    messages++;
}

static void scriptAnswered(GObject* source, GAsyncResult* result, G_GNUC_UNUSED gpointer unused)
{
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, NULL);
    if (value)
        g_object_unref(value);
}

static gboolean loadNext(G_GNUC_UNUSED gpointer unused)
{
    char uri[64];
    snprintf(uri, sizeof uri, "probe://page/%d", loads);
    webkit_web_view_load_uri(view, uri);
    return G_SOURCE_REMOVE;
}

static gboolean report(G_GNUC_UNUSED gpointer unused)
{
    malloc_trim(0);
    GList* back = webkit_back_forward_list_get_back_list(webkit_web_view_get_back_forward_list(view));
    printf("%5d loads: anonymous %6.1f MiB, back/forward list %u, messages %d\n", loads, anonymousKib() / 1024.0,
        g_list_length(back), messages);
    g_list_free(back);
    fflush(stdout);
    if (loads >= total)
        exit(0);
    g_idle_add(loadNext, NULL);
    return G_SOURCE_REMOVE;
}

static void loadChanged(WebKitWebView* webView, WebKitLoadEvent event, G_GNUC_UNUSED gpointer unused)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    loads++;
    webkit_web_view_evaluate_javascript(webView, "document.title", -1, NULL, NULL, NULL, scriptAnswered, NULL);
    if (loads % kEvery == 0)
        g_timeout_add(2000, report, NULL);
    else
        g_idle_add(loadNext, NULL);
}

int main(int argc, char** argv)
{
    if (argc > 1)
        total = atoi(argv[1]);
    withFrames = argc > 2 && !strcmp(argv[2], "--frames");
    gtk_init();
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "probe", servePage, NULL, NULL);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(manager, "bridge", NULL);
    g_signal_connect(manager, "script-message-received::bridge", G_CALLBACK(messageReceived), NULL);
    view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager, NULL));
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
    gtk_window_present(GTK_WINDOW(window));
    g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), NULL);
    g_timeout_add(2000, report, NULL);
    for (;;)
        g_main_context_iteration(NULL, TRUE);
}
