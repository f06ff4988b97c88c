/*
 * Keeps per-section zoom levels as one a{sd} dictionary in the preferences. apply rewrites the
 * whole dictionary on each change, levelOf and restore read it back, and both paths clamp to the
 * zoom steps.
 */
#include "desktop/ZoomMemory.hpp"

#include "ui/ZoomSteps.hpp"

namespace desktop {
namespace {
    constexpr const char* kKey = "zoom-levels";
}

ZoomMemory::ZoomMemory(GSettings* settings)
    : m_settings(base::GRef<GSettings>::retain(settings))
{
}

double ZoomMemory::levelOf(const std::string& key) const
{
    g_autoptr(GVariant) levels = g_settings_get_value(m_settings.get(), kKey);
    double level = ui::ZoomSteps::kDefault;
    // A section without an entry keeps kDefault.
    g_variant_lookup(levels, key.c_str(), "d", &level);
    return ui::ZoomSteps::clamp(level);
}

void ZoomMemory::apply(const std::string& key, WebKitWebView* view, double level)
{
    level = ui::ZoomSteps::clamp(level);
    webkit_web_view_set_zoom_level(view, level);

    g_autoptr(GVariant) levels = g_settings_get_value(m_settings.get(), kKey);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sd}"));
    GVariantIter iter;
    g_variant_iter_init(&iter, levels);
    const char* section = nullptr;
    double stored = 0;
    while (g_variant_iter_next(&iter, "{&sd}", &section, &stored)) {
        // Copies every other section's entry, dropping the old one for this key.
        if (key != section)
            g_variant_builder_add(&builder, "{sd}", section, stored);
    }
    // The comparison uses the clamped level, so a level that clamps to the default also removes
    // the entry.
    if (level != ui::ZoomSteps::kDefault)
        g_variant_builder_add(&builder, "{sd}", key.c_str(), level);
    g_settings_set_value(m_settings.get(), kKey, g_variant_builder_end(&builder));
}

void ZoomMemory::restore(const std::string& key, WebKitWebView* view) const
{
    webkit_web_view_set_zoom_level(view, levelOf(key));
}

} // namespace desktop
