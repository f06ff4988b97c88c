/*
 * Draws avatars and project dots with Cairo. renderAvatar paints onto an ARGB32 image surface at
 * device resolution and copies its pixels into a GdkTexture. createProjectDot instead returns a
 * drawing area that repaints on every draw, using a colour it owns. The deleters let unique_ptr
 * free Cairo surfaces and contexts on every early return.
 */
#include "ui/AvatarView.hpp"

#include "base/GUnique.hpp"
#include "ui/Avatar.hpp"

#include <cairo.h>
#include <cmath>
#include <memory>
#include <pango/pangocairo.h>

namespace ui {
namespace {

    struct SurfaceDeleter {
        void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    };
    struct ContextDeleter {
        void operator()(cairo_t* cr) const { cairo_destroy(cr); }
    };

    // Fills the circle inscribed in a size × size square whose corner is at the origin of the
    // current user space.
    void fillCircle(cairo_t* cr, const Rgba& colour, double size)
    {
        cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha);
        cairo_arc(cr, size / 2, size / 2, size / 2, 0, 2 * M_PI);
        cairo_fill(cr);
    }

    void drawDot(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer data)
    {
        const auto* colour = static_cast<const Rgba*>(data);
        // The shorter side is the diameter, so the dot stays round when the area is given a
        // non-square allocation.
        fillCircle(cr, *colour, std::fmin(width, height));
    }

} // namespace

base::GRef<GdkTexture> renderAvatar(const ProfileSummary& profile, double size, int scale)
{
    // Device pixels per side: size 24 at scale 2 gives 48; zero or less means nothing to draw.
    const int pixels = static_cast<int>(std::lround(size * scale));
    if (pixels <= 0)
        return {};
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return {};
    {
        // Scoped so that the context is destroyed before the surface is flushed and its pixels are
        // copied.
        std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
        // After scaling, everything below draws in logical units (`size`), not device pixels.
        cairo_scale(cr.get(), scale, scale);
        fillCircle(cr.get(), avatarColor(profile.color), size);

        const std::string text = initials(profile.fullName);
        if (!text.empty()) {
            auto layout = base::GRef<PangoLayout>::adopt(pango_cairo_create_layout(cr.get()));
            PangoFontDescription* font = pango_font_description_new();
            // Without a family Pango falls back to a serif face; the interface's sans face fits.
            pango_font_description_set_family(font, "Sans");
            pango_font_description_set_weight(font, PANGO_WEIGHT_SEMIBOLD);
            // Absolute sizes are in Pango units, hence PANGO_SCALE: size 24 gives a 9.6-pixel
            // font.
            pango_font_description_set_absolute_size(font, initialsFontSize(size) * PANGO_SCALE);
            pango_layout_set_font_description(layout.get(), font);
            pango_font_description_free(font);
            pango_layout_set_text(layout.get(), text.c_str(), -1);
            PangoRectangle ink {};
            PangoRectangle logical {};
            pango_layout_get_pixel_extents(layout.get(), &ink, &logical);
            // Centred on the logical box horizontally and on the ink vertically, so capitals
            // sit in the middle of the circle.
            cairo_move_to(cr.get(), (size - logical.width) / 2.0 - logical.x, (size - ink.height) / 2.0 - ink.y);
            cairo_set_source_rgb(cr.get(), 1, 1, 1);
            pango_cairo_show_layout(cr.get(), layout.get());
        }
        // A context in an error state may have left a partial drawing, so no texture is made.
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            return {};
    }
    cairo_surface_flush(surface.get());

    // Cairo's ARGB32 is premultiplied, native-endian: B, G, R, A in memory on little-endian.
    const int stride = cairo_image_surface_get_stride(surface.get());
    // g_bytes_new copies the data, so the texture stays valid after the surface is destroyed on
    // return.
    base::GUnique<GBytes> bytes(g_bytes_new(
        cairo_image_surface_get_data(surface.get()), static_cast<gsize>(stride) * static_cast<gsize>(pixels)));
    const GdkMemoryFormat format
        = G_BYTE_ORDER == G_LITTLE_ENDIAN ? GDK_MEMORY_B8G8R8A8_PREMULTIPLIED : GDK_MEMORY_A8R8G8B8_PREMULTIPLIED;
    return base::GRef<GdkTexture>::adopt(
        gdk_memory_texture_new(pixels, pixels, format, bytes.get(), static_cast<gsize>(stride)));
}

GtkWidget* createProjectDot(const std::optional<std::string>& color, double size)
{
    GtkWidget* area = gtk_drawing_area_new();
    const int side = static_cast<int>(std::lround(size));
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(area), side);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(area), side);
    gtk_widget_set_valign(area, GTK_ALIGN_CENTER);
    gtk_widget_set_halign(area, GTK_ALIGN_CENTER);
    // The heap colour belongs to the drawing area, which deletes it through the destroy notify
    // when the area goes.
    gtk_drawing_area_set_draw_func(
        GTK_DRAWING_AREA(area), &drawDot, new Rgba(projectDotColor(color)),
        +[](gpointer data) { delete static_cast<Rgba*>(data); });
    return area;
}

} // namespace ui
