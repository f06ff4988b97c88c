/*
 * Probes the display's OpenGL by creating and realising a GDK GL context and reading GL_RENDERER.
 * It picks GTK's cairo renderer, with page acceleration off, when that renderer is a software one
 * or OpenGL is unavailable.
 */
#include "app/RenderingChoice.hpp"

#include "app/SoftwareRenderer.hpp"
#include "base/GRef.hpp"
#include "base/GUnique.hpp"

#include <epoxy/gl.h>
#include <gtk/gtk.h>
#include <optional>
#include <string>

namespace app {
namespace {

    // The renderer string of the display's OpenGL, or none when the display offers none.
    std::optional<std::string> glRenderer(GdkDisplay* display)
    {
        base::GErrorOut error;
        auto context = base::GRef<GdkGLContext>::adopt(gdk_display_create_gl_context(display, error.out()));
        // A context that cannot be created or realised counts as no OpenGL.
        if (!context || !gdk_gl_context_realize(context.get(), error.out()))
            return std::nullopt;
        // glGetString needs a current context; the context is cleared afterwards so none stays
        // bound.
        gdk_gl_context_make_current(context.get());
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        std::optional<std::string> name;
        if (renderer)
            name = renderer;
        gdk_gl_context_clear_current();
        return name;
    }

} // namespace

RenderingChoice chooseRendering()
{
    // An explicit choice wins; the defaults keep acceleration on.
    if (g_getenv("GSK_RENDERER"))
        return {};
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return {};
    std::optional<std::string> renderer = glRenderer(display);
    if (renderer && !isSoftwareRenderer(*renderer))
        return {};
    // FALSE leaves an existing value untouched.
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    return { .webAcceleration = false };
}

} // namespace app
