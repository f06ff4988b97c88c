#include "web/HubWebView.hpp"

#include "base/GRef.hpp"
#include "web/WebViewStore.hpp"

#include <adwaita.h>

namespace web {
namespace {
    constexpr const char* kHostKey = "veltan-hub-web-view";

    void detachFromParent(GtkWidget* child)
    {
        GtkWidget* parent = gtk_widget_get_parent(child);
        if (!parent)
            return;
        if (ADW_IS_BIN(parent))
            adw_bin_set_child(ADW_BIN(parent), nullptr);
        else if (GTK_IS_BOX(parent))
            gtk_box_remove(GTK_BOX(parent), child);
        else if (GTK_IS_STACK(parent))
            gtk_stack_remove(GTK_STACK(parent), child);
        else
            gtk_widget_unparent(child);
    }
} // namespace

HubWebView::HubWebView(WebViewStore& pool, sections::AppSection section, GtkWidget* container)
    : m_pool(pool)
    , m_section(std::move(section))
    , m_container(container)
{
}

GtkWidget* HubWebView::create(WebViewStore& pool, const sections::AppSection& section)
{
    GtkWidget* container = adw_bin_new();
    gtk_widget_set_hexpand(container, TRUE);
    gtk_widget_set_vexpand(container, TRUE);
    auto* host = new HubWebView(pool, section, container);
    g_object_set_data_full(
        G_OBJECT(container), kHostKey, host, +[](gpointer data) { delete static_cast<HubWebView*>(data); });
    attachWebView(container, pool.webViewForSection(section));
    // A host kept hidden (another window may have taken the view meanwhile) takes its view
    // back whenever it is shown again.
    g_signal_connect(container, "map", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
        if (HubWebView* shown = HubWebView::from(widget))
            shown->update();
    }),
        nullptr);
    return container;
}

HubWebView* HubWebView::from(GtkWidget* widget)
{
    return widget ? static_cast<HubWebView*>(g_object_get_data(G_OBJECT(widget), kHostKey)) : nullptr;
}

void HubWebView::update()
{
    WebKitWebView* view = m_pool.webViewForSection(m_section);
    if (gtk_widget_get_parent(GTK_WIDGET(view)) == m_container)
        return;
    attachWebView(m_container, view);
}

void HubWebView::attachWebView(GtkWidget* container, WebKitWebView* view)
{
    // Held while it moves: between two containers nobody else may own it.
    auto keep = base::GRef<GtkWidget>::retain(GTK_WIDGET(view));
    adw_bin_set_child(ADW_BIN(container), nullptr);
    detachFromParent(GTK_WIDGET(view));
    gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    adw_bin_set_child(ADW_BIN(container), GTK_WIDGET(view));
}

} // namespace web
