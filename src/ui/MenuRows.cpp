/*
 * Helpers for popover menus whose rows are widgets. appendCustomItem puts a "custom" placeholder
 * into a GMenu, and the two create functions build row widgets: a flat clickable row with an
 * optional icon, and a plain text line.
 */
#include "ui/MenuRows.hpp"

#include "base/SignalConnection.hpp"
#include "ui/SymbolIcons.hpp"

namespace ui {

// The item has no label and no action, only the "custom" attribute holding the id.
// g_menu_append_item copies the item, so the local reference is dropped afterwards.
void appendCustomItem(GMenu* section, const std::string& id)
{
    GMenuItem* item = g_menu_item_new(nullptr, nullptr);
    g_menu_item_set_attribute(item, "custom", "s", id.c_str());
    g_menu_append_item(section, item);
    g_object_unref(item);
}

GtkWidget* createMenuRowButton(const std::string& text, const std::string& symbol, bool destructive,
    std::vector<base::SignalConnection>& connections, std::function<void()> activate)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    // With an empty symbol the row has no icon and only the label.
    if (!symbol.empty())
        gtk_box_append(GTK_BOX(box), gtk_image_new_from_icon_name(iconNameForSymbol(symbol).c_str()));
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_box_append(GTK_BOX(box), label);

    GtkWidget* button = gtk_button_new();
    gtk_button_set_child(GTK_BUTTON(button), box);
    gtk_widget_add_css_class(button, "flat");
    gtk_widget_add_css_class(button, "menu-row");
    if (destructive)
        gtk_widget_add_css_class(button, "destructive-item");
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
    // The handler captures the button pointer by value; closing its popover is found by walking up
    // the widget tree at click time.
    GtkWidget* self = button;
    connections.push_back(base::connectSignal(button, "clicked", [self, activate = std::move(activate)] {
        // Custom rows do not close their popover by themselves.
        if (GtkWidget* popover = gtk_widget_get_ancestor(self, GTK_TYPE_POPOVER))
            gtk_popover_popdown(GTK_POPOVER(popover));
        // With an empty function the row only closes its popover.
        if (activate)
            activate();
    }));
    return button;
}

GtkWidget* createMenuRowText(const std::string& text, bool secondary)
{
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    // Long text is cut at the end with an ellipsis instead of widening the menu.
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_widget_add_css_class(label, "menu-row-text");
    if (secondary) {
        gtk_widget_add_css_class(label, "dim-label");
        gtk_widget_add_css_class(label, "caption");
    }
    return label;
}

} // namespace ui
