/*
 * Keeps a CSS provider, loaded from a bundled resource, on the default display exactly while
 * libadwaita reports high contrast. The constructor applies the current state at once, and follow
 * runs again on each change notification.
 */
#include "ui/ContrastStyles.hpp"

#include <adwaita.h>

namespace ui {
namespace {
    // Above the application's normal styles, which it overrides.
    constexpr guint kPriority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1;
} // namespace

ContrastStyles::ContrastStyles()
    : m_provider(base::GRef<GtkCssProvider>::adopt(gtk_css_provider_new()))
{
    gtk_css_provider_load_from_resource(m_provider.get(), "/cz/veltan/Hub/style-hc.css");
    m_signal = base::connectSignal<GParamSpec*>(
        adw_style_manager_get_default(), "notify::high-contrast", [this](GParamSpec*) { follow(); });
    follow();
}

ContrastStyles::~ContrastStyles()
{
    // Disconnected first, so that no notification runs follow on an object being destroyed.
    m_signal.disconnect();
    if (m_applied)
        gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(m_provider.get()));
}

void ContrastStyles::follow()
{
    const bool wanted = adw_style_manager_get_high_contrast(adw_style_manager_get_default());
    // Comparing with m_applied keeps the provider from being added twice or removed when it is
    // absent.
    if (wanted == m_applied)
        return;
    m_applied = wanted;
    GdkDisplay* display = gdk_display_get_default();
    if (wanted)
        gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(m_provider.get()), kPriority);
    else
        gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(m_provider.get()));
}

} // namespace ui
