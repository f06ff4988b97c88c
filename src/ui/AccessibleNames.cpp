#include "ui/AccessibleNames.hpp"

namespace ui {

void setAccessibleName(GtkWidget* widget, std::string_view name, std::string_view description)
{
    const std::string nameText(name);
    const std::string descriptionText(description);
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, nameText.c_str(),
        GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, descriptionText.c_str(), -1);
    if (descriptionText.empty())
        gtk_accessible_reset_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
    // GTK 4.8 reads the names of the widgets a widget is labelled by after its own name: with
    // a name of its own, a button labelled by its label child would say its text twice.
    gtk_accessible_reset_relation(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
}

void forEachDescendant(GtkWidget* root, const std::function<void(GtkWidget*)>& visit)
{
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        visit(child);
        forEachDescendant(child, visit);
    }
}

GtkWidget* createNoticeLabel()
{
    GtkWidget* label = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_ALERT, nullptr));
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_widget_set_visible(label, FALSE);
    return label;
}

void showNotice(GtkWidget* label, const std::optional<std::string>& text)
{
    const bool same = text && gtk_widget_get_visible(label) && *text == gtk_label_get_text(GTK_LABEL(label));
    if (same)
        return;
    // Hidden first, so that a new text is a notice appearing again and is spoken again.
    gtk_widget_set_visible(label, FALSE);
    gtk_label_set_text(GTK_LABEL(label), text ? text->c_str() : "");
    if (!text)
        return;
    gtk_accessible_update_property(GTK_ACCESSIBLE(label), GTK_ACCESSIBLE_PROPERTY_LABEL, text->c_str(), -1);
    gtk_widget_set_visible(label, TRUE);
}

} // namespace ui
