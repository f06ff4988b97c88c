// Shared set-up for tests that use GTK, and bounded main-loop pumping.
#pragma once

#include "support/core/DesktopRequirement.hpp"

#include <functional>
#include <gtk/gtk.h>

namespace testsupport {

// Initialises GTK and libadwaita if a display is available; returns whether it is.
bool initGtkOnce();
bool haveDisplay();

// Runs the default main context until `done` returns true or `timeoutMs` passes.
// Returns whether `done` became true. Never sleeps: it iterates the loop, which blocks
// only until the next event.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// Runs the default main context until a low-priority idle callback has run: whatever was
// queued at default priority before it (work a signal or a message started) is done then.
void pumpQueuedWork();

} // namespace testsupport

// Use in SetUp of fixtures that need a display: a skip without one, a failure when the run
// requires the desktop.
#define REQUIRE_DISPLAY()                                                                                              \
    do {                                                                                                               \
        if (!testsupport::haveDisplay())                                                                               \
            SKIP_WITHOUT_DESKTOP("needs a display that GTK can open (run under xvfb-run)");                            \
    } while (0)
