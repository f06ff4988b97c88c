/*
 * The floor for the benchmark: the least a WebKitGTK program needs to keep the hub's ten
 * section pages open side by side, made the way the client makes its views (one web process
 * for all of them, a persistent network session with its own data and cache folders and a
 * cookie store, the document browser's cache model, the same drawing choice) and nothing
 * else: no sidebar model, no session, no bridge, no header bar.
 *
 *   veltan-bench-floor HUB_URL [--software] [--user-script FILE]
 *
 * A list of the sections on the left is driven like the client's sidebar: moving the keyboard
 * through it shows that section, making its view the first time. --software draws the way the
 * client draws where OpenGL is only emulated (GTK told to load no OpenGL, cairo, pages without
 * acceleration). --user-script runs a script in every page at document start (the harness
 * hands over the signed-in session document that way, as the client does).
 */
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>
#include <webkit/webkit.h>

/* In the client's sidebar order. */
static const char* const kSections[][2] = {
    { "/", "Přehled" },
    { "/ukoly", "Úkoly" },
    { "/zakazky", "Zakázky" },
    { "/nabidky", "Nabídky" },
    { "/zakaznici", "Zákazníci" },
    { "/montaze", "Montáže" },
    { "/reporty", "Reporty" },
    { "/finance", "Finance" },
    { "/provoz", "Provoz" },
    { "/nastaveni", "Nastavení" },
};
#define SECTION_COUNT (sizeof kSections / sizeof kSections[0])

typedef struct {
    const char* hub;
    gboolean software;
    GtkWidget* stack;
    WebKitWebView* views[SECTION_COUNT];
    WebKitNetworkSession* network;
    WebKitSettings* settings;
    WebKitUserContentManager* content;
} Floor;

static char* folder(const char* base, const char* leaf)
{
    char* path = g_build_filename(base, "veltan-bench-floor", leaf, NULL);
    g_mkdir_with_parents(path, 0700);
    return path;
}

static void show_section(Floor* floor, guint index)
{
    if (!floor->views[index]) {
        GObject* object = floor->views[0]
            ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", floor->views[0], "user-content-manager",
                floor->content, "settings", floor->settings, NULL)
            : g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", floor->network, "user-content-manager",
                floor->content, "settings", floor->settings, NULL);
        WebKitWebView* view = WEBKIT_WEB_VIEW(object);
        floor->views[index] = view;
        gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
        gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
        gtk_stack_add_child(GTK_STACK(floor->stack), GTK_WIDGET(view));
        char* uri = g_strconcat(floor->hub, kSections[index][0], NULL);
        webkit_web_view_load_uri(view, uri);
        g_free(uri);
    }
    gtk_stack_set_visible_child(GTK_STACK(floor->stack), GTK_WIDGET(floor->views[index]));
}

static void on_row_selected(GtkListBox* list, GtkListBoxRow* row, gpointer data)
{
    (void)list;
    if (row)
        show_section(data, (guint)gtk_list_box_row_get_index(row));
}

static void on_activate(GtkApplication* app, gpointer data)
{
    Floor* floor = data;
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window), "Floor");
    /* The client's default window size. */
    gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);

    GtkWidget* list = gtk_list_box_new();
    gtk_widget_set_size_request(list, 220, -1);
    for (guint i = 0; i < SECTION_COUNT; ++i)
        gtk_list_box_append(GTK_LIST_BOX(list), gtk_label_new(kSections[i][1]));
    floor->stack = gtk_stack_new();
    gtk_stack_set_transition_type(GTK_STACK(floor->stack), GTK_STACK_TRANSITION_TYPE_NONE);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_append(GTK_BOX(box), list);
    gtk_box_append(GTK_BOX(box), floor->stack);
    gtk_window_set_child(GTK_WINDOW(window), box);

    g_signal_connect(list, "row-selected", G_CALLBACK(on_row_selected), floor);
    GtkListBoxRow* first = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 0);
    gtk_list_box_select_row(GTK_LIST_BOX(list), first);
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(GTK_WIDGET(first));
}

int main(int argc, char** argv)
{
    Floor floor = { 0 };
    const char* script = NULL;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--software") == 0)
            floor.software = TRUE;
        else if (strcmp(argv[i], "--user-script") == 0 && i + 1 < argc)
            script = argv[++i];
        else
            floor.hub = argv[i];
    }
    if (!floor.hub) {
        g_printerr("usage: %s HUB_URL [--software] [--user-script FILE]\n", argv[0]);
        return 2;
    }
    if (floor.software) {
        if (!g_getenv("GDK_DEBUG"))
            g_setenv("GDK_DEBUG", "gl-disable", TRUE);
        g_setenv("GSK_RENDERER", "cairo", TRUE);
    }
    gtk_init();

    webkit_web_context_set_cache_model(webkit_web_context_get_default(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    char* data = folder(g_get_user_data_dir(), "webkit");
    char* cache = folder(g_get_user_cache_dir(), "webkit");
    floor.network = webkit_network_session_new(data, cache);
    char* cookies = g_build_filename(data, "cookies.sqlite", NULL);
    webkit_cookie_manager_set_persistent_storage(
        webkit_network_session_get_cookie_manager(floor.network), cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    floor.settings = webkit_settings_new();
    if (floor.software)
        webkit_settings_set_hardware_acceleration_policy(floor.settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    floor.content = webkit_user_content_manager_new();
    if (script) {
        char* source = NULL;
        if (!g_file_get_contents(script, &source, NULL, NULL)) {
            g_printerr("cannot read %s\n", script);
            return 2;
        }
        WebKitUserScript* user = webkit_user_script_new(
            source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
        webkit_user_content_manager_add_script(floor.content, user);
        webkit_user_script_unref(user);
        g_free(source);
    }

    /* Non-unique: every run is its own instance, with nothing on the session bus. */
    GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(on_activate), &floor);
    int status = g_application_run(G_APPLICATION(app), 1, argv);
    g_object_unref(app);
    g_free(cookies);
    g_free(data);
    g_free(cache);
    return status;
}
