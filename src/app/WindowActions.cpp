/*
 * Registers the window's win.* actions with this object as their user data, so each handler
 * reaches the root view, the zoom memory and the window through it at the moment it runs. Handlers
 * that act on a page ask the root view for the current web view and do nothing when there is none.
 * The constructor also loads the shortcuts window from a resource, retitles it in Czech and makes
 * it the window's help overlay; the destructor removes the same actions by name.
 * installShortcutKeys binds keys to those actions and to a few window and app actions.
 */
#include "app/WindowActions.hpp"

#include "app/AppConfig.hpp"
#include "app/RootView.hpp"
#include "base/DecisionLog.hpp"
#include "base/SignalConnection.hpp"
#include "desktop/ZoomMemory.hpp"
#include "ui/FindBar.hpp"
#include "ui/ZoomSteps.hpp"
#include "web/GtkSystemOpener.hpp"
#include "web/HubAddress.hpp"

namespace app {
namespace {

    // The user data of every entry is the WindowActions that the constructor passes to
    // g_action_map_add_action_entries.
    RootView& rootOf(gpointer data) { return static_cast<WindowActions*>(data)->root(); }
    // Null when no page is current, as on a screen other than the signed-in one.
    WebKitWebView* pageOf(gpointer data) { return rootOf(data).currentWebView(); }

    void showSection(GSimpleAction*, GVariant* parameter, gpointer data)
    {
        RootView* root = &rootOf(data);
        // Ctrl+1 is the first section the sidebar shows, in its order.
        const auto visible = root->visibleSections();
        // The action's "i" parameter type makes this an int32.
        const gint32 number = g_variant_get_int32(parameter);
        // Numbers start at 1: with five visible sections, 3 selects visible[2], while 0 or 7 does
        // nothing.
        if (number >= 1 && static_cast<std::size_t>(number) <= visible.size())
            root->showSection(visible[static_cast<std::size_t>(number) - 1]);
    }

    void reload(GSimpleAction*, GVariant*, gpointer data)
    {
        if (WebKitWebView* page = pageOf(data))
            webkit_web_view_reload(page);
    }

    void reloadBypassingCache(GSimpleAction*, GVariant*, gpointer data)
    {
        if (WebKitWebView* page = pageOf(data))
            webkit_web_view_reload_bypass_cache(page);
    }

    void goBack(GSimpleAction*, GVariant*, gpointer data)
    {
        // Going back is only asked for when the page has history to go back to.
        if (WebKitWebView* page = pageOf(data); page && webkit_web_view_can_go_back(page))
            webkit_web_view_go_back(page);
    }

    void goForward(GSimpleAction*, GVariant*, gpointer data)
    {
        if (WebKitWebView* page = pageOf(data); page && webkit_web_view_can_go_forward(page))
            webkit_web_view_go_forward(page);
    }

    void find(GSimpleAction*, GVariant*, gpointer data)
    {
        // The find bar opens only when there is a page to search in.
        if (RootView& root = rootOf(data); root.currentWebView())
            root.findBar().open();
    }

    // One handler per step function, chosen at compile time: larger, smaller or resetLevel maps
    // the page's current level to the new one, which zoom().apply receives with the section's key;
    // without both a section and a page nothing happens.
    template <double (*step)(double)> void zoom(GSimpleAction*, GVariant*, gpointer data)
    {
        RootView& root = rootOf(data);
        auto section = root.currentSection();
        WebKitWebView* page = root.currentWebView();
        if (section && page)
            static_cast<WindowActions*>(data)->zoom().apply(
                section->key, page, step(webkit_web_view_get_zoom_level(page)));
    }
    // Ignores the current level, so a reset lands on the default from any level.
    double resetLevel(double) { return ui::ZoomSteps::kDefault; }

    void print(GSimpleAction*, GVariant*, gpointer data)
    {
        WebKitWebView* page = pageOf(data);
        if (!page)
            return;
        // The operation keeps itself until printing is over; a cancelled dialog ends it at once.
        WebKitPrintOperation* operation = webkit_print_operation_new(page);
        // The handler drops the reference that webkit_print_operation_new gave once printing
        // reports "finished".
        base::connectSignalForInstanceLifetime(operation, "finished", [operation] { g_object_unref(operation); });
        if (webkit_print_operation_run_dialog(operation, static_cast<WindowActions*>(data)->window())
            == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL)
            g_object_unref(operation);
    }

    void focusSearch(GSimpleAction*, GVariant*, gpointer data) { rootOf(data).focusSearch(); }

    // The address of the page shown, when it is the hub's: an error page, a page of another
    // site the user followed a link to, or no page at all has no link to hand on.
    std::optional<std::string> currentLink(gpointer data)
    {
        WebKitWebView* page = pageOf(data);
        const char* uri = page ? webkit_web_view_get_uri(page) : nullptr;
        // A page without an address passes empty text, judged against the host of the configured
        // hub address.
        auto link = web::shareableHubLink(uri ? uri : "", web::hostOf(AppConfig::hubURL()));
        if (!link)
            base::logDecision("link", "the page shown has no hub address to hand on");
        return link;
    }

    void copyLink(GSimpleAction*, GVariant*, gpointer data)
    {
        // Copied to the window's clipboard; without a link nothing is copied.
        if (auto link = currentLink(data))
            gdk_clipboard_set_text(
                gtk_widget_get_clipboard(GTK_WIDGET(static_cast<WindowActions*>(data)->window())), link->c_str());
    }

    void openInBrowser(GSimpleAction*, GVariant*, gpointer data)
    {
        if (auto link = currentLink(data))
            web::GtkSystemOpener().openURI(std::move(*link));
    }

    // GTK titles a shortcuts window of one section with its own "Shortcuts", in the language
    // of the locale; the client speaks Czech whatever the locale.
    void titleInCzech(GtkWidget* widget, const char* gtkTitle)
    {
        // Only a label whose text equals gtkTitle is changed; the walk then visits every child,
        // depth first, so the title is found wherever the title bar nests it.
        if (GTK_IS_LABEL(widget) && g_strcmp0(gtk_label_get_text(GTK_LABEL(widget)), gtkTitle) == 0)
            gtk_label_set_text(GTK_LABEL(widget), "Klávesové zkratky");
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            titleInCzech(child, gtkTitle);
    }

    // Every name here is removed again in the destructor; "section" takes an int32, which the key
    // table supplies as win.section(1) to win.section(9).
    const GActionEntry kEntries[] = {
        { "section", &showSection, "i", nullptr, nullptr, {} },
        { "reload", &reload, nullptr, nullptr, nullptr, {} },
        { "reload-bypass-cache", &reloadBypassingCache, nullptr, nullptr, nullptr, {} },
        { "back", &goBack, nullptr, nullptr, nullptr, {} },
        { "forward", &goForward, nullptr, nullptr, nullptr, {} },
        { "find", &find, nullptr, nullptr, nullptr, {} },
        { "zoom-in", &zoom<&ui::ZoomSteps::larger>, nullptr, nullptr, nullptr, {} },
        { "zoom-out", &zoom<&ui::ZoomSteps::smaller>, nullptr, nullptr, nullptr, {} },
        { "zoom-reset", &zoom<&resetLevel>, nullptr, nullptr, nullptr, {} },
        { "print", &print, nullptr, nullptr, nullptr, {} },
        { "focus-search", &focusSearch, nullptr, nullptr, nullptr, {} },
        { "copy-link", &copyLink, nullptr, nullptr, nullptr, {} },
        { "open-in-browser", &openInBrowser, nullptr, nullptr, nullptr, {} },
    };

} // namespace

WindowActions::WindowActions(AdwApplicationWindow* window, RootView& root, desktop::ZoomMemory& zoom)
    : m_window(GTK_WINDOW(window))
    , m_root(root)
    , m_zoom(zoom)
{
    // `this` becomes every handler's user data, so the actions may only run while this object
    // exists.
    g_action_map_add_action_entries(G_ACTION_MAP(window), kEntries, G_N_ELEMENTS(kEntries), this);

    // The shortcuts window is handed to the window as its help overlay before the builder is
    // released below.
    GtkBuilder* builder = gtk_builder_new_from_resource("/cz/veltan/Hub/shortcuts.ui");
    GObject* overview = gtk_builder_get_object(builder, "shortcuts");
    if (GtkWidget* titlebar = gtk_window_get_titlebar(GTK_WINDOW(overview)))
        titleInCzech(titlebar, g_dgettext("gtk40", "Shortcuts"));
    gtk_application_window_set_help_overlay(GTK_APPLICATION_WINDOW(window), GTK_SHORTCUTS_WINDOW(overview));
    g_object_unref(builder);
}

WindowActions::~WindowActions()
{
    // The actions point at this object: they go with it, whatever the window does later.
    for (const auto& entry : kEntries)
        g_action_map_remove_action(G_ACTION_MAP(m_window), entry.name);
}

void installShortcutKeys(GtkApplication* application)
{
    // Four slots: up to three keys and the null that ends each list; zoom-in uses all four.
    struct Keys {
        const char* action;
        const char* keys[4];
    };
    static const Keys table[] = {
        { "win.section(1)", { "<Control>1", nullptr } },
        { "win.section(2)", { "<Control>2", nullptr } },
        { "win.section(3)", { "<Control>3", nullptr } },
        { "win.section(4)", { "<Control>4", nullptr } },
        { "win.section(5)", { "<Control>5", nullptr } },
        { "win.section(6)", { "<Control>6", nullptr } },
        { "win.section(7)", { "<Control>7", nullptr } },
        { "win.section(8)", { "<Control>8", nullptr } },
        { "win.section(9)", { "<Control>9", nullptr } },
        { "win.reload", { "<Control>r", "F5", nullptr } },
        { "win.reload-bypass-cache", { "<Control><Shift>r", "<Shift>F5", nullptr } },
        { "win.back", { "<Alt>Left", "Back", nullptr } },
        { "win.forward", { "<Alt>Right", "Forward", nullptr } },
        { "win.find", { "<Control>f", nullptr } },
        { "win.zoom-in", { "<Control>plus", "<Control>equal", "<Control>KP_Add", nullptr } },
        { "win.zoom-out", { "<Control>minus", "<Control>KP_Subtract", nullptr } },
        { "win.zoom-reset", { "<Control>0", "<Control>KP_0", nullptr } },
        { "win.print", { "<Control>p", nullptr } },
        { "win.focus-search", { "<Control>k", nullptr } },
        // The engine keeps Ctrl+Shift+C (and I, J) for its inspector; L and O are free there.
        { "win.copy-link", { "<Control><Shift>l", nullptr } },
        { "win.open-in-browser", { "<Control><Shift>o", nullptr } },
        { "win.show-help-overlay", { "<Control>question", nullptr } },
        { "window.close", { "<Control>w", nullptr } },
        { "app.quit", { "<Control>q", nullptr } },
    };
    // Sets each action's keys, replacing any it had before.
    for (const auto& row : table)
        gtk_application_set_accels_for_action(application, row.action, row.keys);
}

} // namespace app
