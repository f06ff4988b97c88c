// The application's own look, added to a display before its first window.
#pragma once

#include <gdk/gdk.h>

namespace app {

// The style sheet and the bundle's icons (rendered at build time, found before the theme's).
void installAppStyles(GdkDisplay* display);

} // namespace app
