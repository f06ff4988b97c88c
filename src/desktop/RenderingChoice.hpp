// How the client draws: through OpenGL where the machine has a graphics processor, and on the
// processor directly where OpenGL is only emulated in software (virtual machines, remote
// desktops), which there is both faster and far lighter.
#pragma once

#include "base/SourceId.hpp"

namespace desktop {

struct RenderingChoice {
    // Whether web pages are composited with OpenGL (WebKit's hardware acceleration).
    bool webAcceleration = true;
    // This start trusted the last run's answer and left OpenGL alone; checkRenderingLater()
    // asks again for the next start.
    bool checkLater = false;
};

// Initialises GTK (in place of gtk_init()) and decides how to draw. GTK 4 loads OpenGL while
// it opens an X11 display, whatever renderer is used later: where the last run found only
// software OpenGL on the same display, GTK is told beforehand to load none and to draw with
// cairo. Otherwise, once GTK has opened the display, its OpenGL is asked for the renderer
// (which then costs little), GTK is switched to cairo and the pages' acceleration turned off
// when that is a software emulation or there is none, and the answer is kept in the user's
// cache folder for the next start. A renderer chosen in the environment (GSK_RENDERER) is
// respected, and the pages then keep WebKit's default as well. Call while the process has no
// other threads of its own: it changes the environment, where GTK reads the choice.
RenderingChoice initRendering();

// Asks the display's OpenGL again, from a separate process a few seconds from now (this one
// cannot load OpenGL any more), and keeps the answer for the next start.
// `check` keeps the timer; dropping it leaves the question for another start.
void checkRenderingLater(base::SourceId& check);

// What that process runs: initialises GTK, asks the display's OpenGL for its renderer and
// keeps the answer. False when there is no display.
bool checkRenderingForNextStart();

} // namespace desktop
