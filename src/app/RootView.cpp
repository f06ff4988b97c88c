#include "app/RootView.hpp"

#include "app/InstallPaths.hpp"
#include "app/PrimaryMenu.hpp"

#include <adwaita.h>

namespace app {

GtkWidget* createLoadingScreen()
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(box, TRUE);
    gtk_widget_set_hexpand(box, TRUE);

    // The themed application icon renders the SVG crisply at exactly the asked size.
    GtkWidget* logo = gtk_image_new_from_icon_name(kAppId);
    gtk_image_set_pixel_size(GTK_IMAGE(logo), 72);
    gtk_widget_set_halign(logo, GTK_ALIGN_CENTER);
    gtk_widget_set_overflow(logo, GTK_OVERFLOW_HIDDEN);
    gtk_widget_add_css_class(logo, "loading-logo");
    gtk_box_append(GTK_BOX(box), logo);

    GtkWidget* spinner = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(spinner));
    gtk_widget_set_size_request(spinner, 24, 24);
    gtk_box_append(GTK_BOX(box), spinner);
    return box;
}

GtkWidget* createRootView()
{
    GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* header = adw_header_bar_new();
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), adw_window_title_new("VELTAN Hub", nullptr));
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), createPrimaryMenuButton());
    gtk_box_append(GTK_BOX(root), header);

    GtkWidget* screens = gtk_stack_new();
    gtk_stack_set_transition_type(GTK_STACK(screens), GTK_STACK_TRANSITION_TYPE_NONE);
    gtk_widget_set_vexpand(screens, TRUE);
    gtk_widget_set_name(screens, "screens");
    gtk_stack_add_named(GTK_STACK(screens), createLoadingScreen(), "loading");
    gtk_box_append(GTK_BOX(root), screens);
    return root;
}

} // namespace app
