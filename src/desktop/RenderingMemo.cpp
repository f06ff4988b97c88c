/*
 * Translates between the memo's text and RenderingMemo, classifies a renderer string, keys the
 * display from the environment, and turns the facts into a plan. GTK is kept from OpenGL only when
 * the memo was written for this same display and found no hardware there.
 */
#include "desktop/RenderingMemo.hpp"

#include "desktop/SoftwareRenderer.hpp"

#include <array>
#include <utility>

namespace desktop {
namespace {

    constexpr std::array<std::pair<OpenGL, std::string_view>, 3> kNames { {
        { OpenGL::hardware, "hardware" },
        { OpenGL::software, "software" },
        { OpenGL::none, "none" },
    } };

    std::string_view nameOf(OpenGL openGL)
    {
        for (const auto& [value, name] : kNames) {
            if (value == openGL)
                return name;
        }
        // An OpenGL value outside the table is written as hardware, the answer that leaves OpenGL
        // in use.
        return "hardware";
    }

    std::optional<OpenGL> openGLNamed(std::string_view name)
    {
        for (const auto& [value, known] : kNames) {
            if (known == name)
                return value;
        }
        return std::nullopt;
    }

} // namespace

OpenGL openGLOf(const std::optional<std::string>& renderer)
{
    if (!renderer)
        return OpenGL::none;
    return isSoftwareRenderer(*renderer) ? OpenGL::software : OpenGL::hardware;
}

std::string displayKey(std::string_view gdkBackend, std::string_view waylandDisplay, std::string_view x11Display)
{
    // Only the prefix counts, so a GDK_BACKEND list like x11,wayland forces X11, while wayland,x11
    // does not.
    bool x11First = gdkBackend.substr(0, 3) == "x11";
    if (!waylandDisplay.empty() && !x11First)
        return "wayland " + std::string(waylandDisplay);
    // With WAYLAND_DISPLAY empty and DISPLAY ":0" the key is "x11 :0"; an empty DISPLAY still
    // gives "x11 ".
    return "x11 " + std::string(x11Display);
}

std::string formatRenderingMemo(const RenderingMemo& memo)
{
    return "display=" + memo.display + "\nopengl=" + std::string(nameOf(memo.openGL)) + "\n";
}

std::optional<RenderingMemo> parseRenderingMemo(std::string_view text)
{
    std::optional<std::string> display;
    std::optional<OpenGL> openGL;
    bool unknownOpenGL = false;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still read; lines without "=" are skipped.
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, equals);
        std::string_view value = line.substr(equals + 1);
        if (key == "display") {
            display = std::string(value);
        } else if (key == "opengl") {
            openGL = openGLNamed(value);
            // The last opengl line decides, and an unknown value there rejects the whole memo.
            unknownOpenGL = !openGL;
        }
    }
    if (!display || !openGL || unknownOpenGL)
        return std::nullopt;
    return RenderingMemo { .display = *display, .openGL = *openGL };
}

RenderingPlan planRendering(const RenderingFacts& facts)
{
    if (facts.rendererChosen)
        return {};
    // GTK loads no OpenGL either way; what it finds then says nothing about the display.
    if (facts.openGLDisabled)
        return { .checkAtStart = true };
    // A memo of another display, for example one written under X11 and read on Wayland, leads to a
    // check at start instead.
    bool knownSoftware = facts.memo && facts.memo->display == facts.display && facts.memo->openGL != OpenGL::hardware;
    if (knownSoftware)
        return { .withoutOpenGL = true, .checkLater = true, .remember = true };
    return { .checkAtStart = true, .remember = true };
}

} // namespace desktop
