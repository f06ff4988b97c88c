/*
 * Keeps the libadwaita colour scheme in step with the "appearance" GSettings key. The constructor
 * retains the settings, subscribes to changes of that key and applies the current value once. Each
 * later change re-reads the string and maps it to a forced or a default scheme.
 */
#include "desktop/AppearanceBinding.hpp"

#include "base/GUnique.hpp"
#include "desktop/Appearance.hpp"

#include <adwaita.h>

namespace desktop {

AppearanceBinding::AppearanceBinding(GSettings* settings)
    : m_settings(base::GRef<GSettings>::retain(settings))
    , m_changed(base::connectSignal<const char*>(settings, "changed::appearance", [this](const char*) { apply(); }))
{
    apply();
}

void AppearanceBinding::apply()
{
    base::GUnique<gchar> value(g_settings_get_string(m_settings.get(), "appearance"));
    // ADW_COLOR_SCHEME_DEFAULT follows the desktop preference.
    AdwColorScheme scheme = ADW_COLOR_SCHEME_DEFAULT;
    switch (colorSchemeFor(value.get())) {
    case ColorSchemeChoice::Light:
        scheme = ADW_COLOR_SCHEME_FORCE_LIGHT;
        break;
    case ColorSchemeChoice::Dark:
        scheme = ADW_COLOR_SCHEME_FORCE_DARK;
        break;
    case ColorSchemeChoice::FollowSystem:
        break;
    }
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), scheme);
}

} // namespace desktop
