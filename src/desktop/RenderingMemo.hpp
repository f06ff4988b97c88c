// What the client remembers between runs about the display's OpenGL, so that a start on a
// machine without a graphics processor can keep GTK from loading OpenGL at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace desktop {

// What the display's OpenGL turned out to be.
enum class OpenGL {
    hardware, // a graphics processor: draw with it
    software, // emulated on the processor (llvmpipe and the like): slower and heavier than none
    none, // no OpenGL at all
};

// The OpenGL a renderer string stands for; none without a string.
OpenGL openGLOf(const std::optional<std::string>& renderer);

// The display GTK will open, as far as the environment tells before it starts: Wayland when
// a Wayland display is named (unless GDK_BACKEND asks for X11), else X11. Empty values count
// as unset.
std::string displayKey(std::string_view gdkBackend, std::string_view waylandDisplay, std::string_view x11Display);

// The answer found on one display.
struct RenderingMemo {
    std::string display;
    OpenGL openGL = OpenGL::hardware;
    bool operator==(const RenderingMemo&) const = default;
};

// A few "key=value" lines; unknown keys are skipped so that another version's file is read
// for what it shares, and anything incomplete or unknown in the known keys is no memo.
std::string formatRenderingMemo(const RenderingMemo& memo);
std::optional<RenderingMemo> parseRenderingMemo(std::string_view text);

// What the environment and the memo say before GTK starts.
struct RenderingFacts {
    bool rendererChosen = false; // GSK_RENDERER is set: the user's choice stands
    bool openGLDisabled = false; // GDK_DEBUG already keeps GTK from loading OpenGL
    std::string display; // displayKey() of this start
    std::optional<RenderingMemo> memo;
};

// What to do about OpenGL at this start.
struct RenderingPlan {
    // Tell GTK, before it starts, to load no OpenGL and draw with cairo.
    bool withoutOpenGL = false;
    // Ask the display's OpenGL for its renderer once GTK has opened it (GTK has loaded
    // OpenGL by then, so asking costs little).
    bool checkAtStart = false;
    // Have another process ask, once the window is up, so that a graphics processor that
    // appeared since the memo was written is used from the next start on.
    bool checkLater = false;
    // Write what the check found for the next start.
    bool remember = false;
    bool operator==(const RenderingPlan&) const = default;
};

RenderingPlan planRendering(const RenderingFacts& facts);

} // namespace desktop
