// The content of every window: a header bar over the screen of the current session phase.
#pragma once

#include <gtk/gtk.h>

namespace app {

// Builds the root view. Its widget owns everything it creates.
GtkWidget* createRootView();

// The loading screen: the logo (72 × 72, rounded) above a spinner, centred, no text.
GtkWidget* createLoadingScreen();

} // namespace app
