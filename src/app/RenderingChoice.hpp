// How the client draws: through OpenGL where the machine has a graphics processor, and on the
// processor directly where OpenGL is only emulated in software (virtual machines, remote
// desktops), which there is both faster and far lighter.
#pragma once

namespace app {

struct RenderingChoice {
    // Whether web pages are composited with OpenGL (WebKit's hardware acceleration).
    bool webAcceleration = true;
};

// Asks the default display's OpenGL for its renderer and, when that is a software emulation
// or there is no OpenGL at all, switches GTK to its cairo renderer and turns off the pages'
// acceleration. Call after gtk_init() and before the first window is realised, while the
// process has no other threads of its own: GTK reads the choice from its environment when it
// makes the first window's renderer. A renderer chosen in the environment (GSK_RENDERER) is
// respected, and the pages then keep WebKit's default as well.
RenderingChoice chooseRendering();

} // namespace app
