/*
 * Decides at start whether GTK and the pages draw with OpenGL. The environment and the cached memo
 * become RenderingFacts, and planRendering picks a plan, which initRendering carries out around
 * gtk_init(). When OpenGL gets loaded anyway, its renderer is asked on the opened display and
 * written to the memo. When the memo kept OpenGL away, a delayed child of the same executable, run
 * with --check-rendering, refreshes the memo.
 */
#include "desktop/RenderingChoice.hpp"

#include "base/GRef.hpp"
#include "base/GUnique.hpp"
#include "base/SourceId.hpp"
#include "desktop/RenderingMemo.hpp"

#include <cstring>
#include <epoxy/gl.h>
#include <filesystem>
#include <gtk/gtk.h>
#include <optional>
#include <string>

namespace desktop {
namespace {

    // The check in another process waits this long after the window appears, so that it does
    // not compete with the first page for the processor.
    constexpr guint kCheckDelaySeconds = 5;

    std::filesystem::path memoPath()
    {
        return std::filesystem::path(g_get_user_cache_dir()) / HUB_APP_ID / "rendering";
    }

    std::string environment(const char* name)
    {
        const char* value = g_getenv(name);
        // An unset variable reads as empty, which displayKey treats like unset.
        return value ? value : "";
    }

    std::string currentDisplay()
    {
        return displayKey(environment("GDK_BACKEND"), environment("WAYLAND_DISPLAY"), environment("DISPLAY"));
    }

    std::optional<RenderingMemo> readMemo()
    {
        char* contents = nullptr;
        gsize length = 0;
        // A missing or unreadable file is no memo, and neither is text that parseRenderingMemo
        // rejects.
        if (!g_file_get_contents(memoPath().c_str(), &contents, &length, nullptr))
            return std::nullopt;
        base::GUnique<char> text(contents);
        return parseRenderingMemo(std::string_view(text.get(), length));
    }

    void writeMemo(const RenderingMemo& memo)
    {
        std::filesystem::path path = memoPath();
        // An unchanged answer is not rewritten, so repeated starts on one display leave the file
        // alone.
        if (std::optional<RenderingMemo> old = readMemo(); old && *old == memo)
            return;
        g_mkdir_with_parents(path.parent_path().c_str(), 0700);
        std::string text = formatRenderingMemo(memo);
        // Nothing depends on it: a start without the memo only asks OpenGL once more.
        g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr);
    }

    bool debugDisablesOpenGL(const std::string& flags)
    {
        // Splits on comma, colon and space, so "a:gl-disable" counts, but a key that merely
        // contains gl-disable does not.
        base::GUnique<gchar*> keys(g_strsplit_set(flags.c_str(), ",: ", -1));
        for (char** key = keys.get(); key && *key; ++key) {
            if (std::strcmp(*key, "gl-disable") == 0)
                return true;
        }
        return false;
    }

    // The renderer string of the display's OpenGL, or none when the display offers none.
    std::optional<std::string> glRenderer(GdkDisplay* display)
    {
        base::GErrorOut error;
        auto context = base::GRef<GdkGLContext>::adopt(gdk_display_create_gl_context(display, error.out()));
        // Either step fails on a display without OpenGL; the none returned then becomes
        // OpenGL::none in openGLOf.
        if (!context || !gdk_gl_context_realize(context.get(), error.out()))
            return std::nullopt;
        gdk_gl_context_make_current(context.get());
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        std::optional<std::string> name;
        if (renderer)
            name = renderer;
        gdk_gl_context_clear_current();
        return name;
    }

    void checkNow()
    {
        // Runs the very executable of this process, found through /proc; without that link no
        // check happens.
        auto exe = base::GUnique<char>(g_file_read_link("/proc/self/exe", nullptr));
        if (!exe)
            return;
        const char* argv[] = { exe.get(), "--check-rendering", nullptr };
        base::GErrorOut error;
        auto* process = g_subprocess_newv(
            argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE), error.out());
        if (!process)
            return;
        // Held until it has ended, so that it is reaped.
        g_subprocess_wait_async(
            process, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer) {
                g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
                g_object_unref(source);
            },
            nullptr);
    }

} // namespace

RenderingChoice initRendering()
{
    RenderingFacts facts {
        .rendererChosen = g_getenv("GSK_RENDERER") != nullptr,
        .openGLDisabled = debugDisablesOpenGL(environment("GDK_DEBUG")),
        .display = currentDisplay(),
        .memo = readMemo(),
    };
    RenderingPlan plan = planRendering(facts);
    bool debugSet = false;
    if (plan.withoutOpenGL) {
        // GDK_DEBUG is set only when it was unset, and only a value set here is removed after
        // gtk_init, so a user's own flags stay.
        debugSet = g_getenv("GDK_DEBUG") == nullptr;
        if (debugSet)
            g_setenv("GDK_DEBUG", "gl-disable", TRUE);
        g_setenv("GSK_RENDERER", "cairo", TRUE);
    }
    gtk_init();
    // GTK has read it; the programs the client starts (a file manager, the check) must not.
    if (debugSet)
        g_unsetenv("GDK_DEBUG");
    // With OpenGL kept away nothing can be asked now: the pages lose acceleration, and the caller
    // learns whether to check later.
    if (plan.withoutOpenGL)
        return { .webAcceleration = false, .checkLater = plan.checkLater };
    if (!plan.checkAtStart)
        return {};
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return {};
    OpenGL found = openGLOf(glRenderer(display));
    // After a user's gl-disable, the check still steers this start but is not remembered, because
    // it says nothing about the display.
    if (plan.remember)
        writeMemo({ .display = facts.display, .openGL = found });
    if (found == OpenGL::hardware)
        return {};
    // With software or no OpenGL, GTK and the pages both draw on the processor; FALSE keeps a
    // value that is already set.
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    return { .webAcceleration = false };
}

void checkRenderingLater(base::SourceId& check)
{
    base::runOnceAfter(check, kCheckDelaySeconds * 1000, [] { checkNow(); });
}

bool checkRenderingForNextStart()
{
    // Started by checkRenderingLater() with the environment of a start that left OpenGL alone.
    g_unsetenv("GDK_DEBUG");
    // gtk_init_check returns false instead of aborting when no display opens, and the child passes
    // that on.
    if (!gtk_init_check())
        return false;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return false;
    // Written whatever the plan says: this process runs only because a start trusted the memo.
    writeMemo({ .display = currentDisplay(), .openGL = openGLOf(glRenderer(display)) });
    return true;
}

} // namespace desktop
