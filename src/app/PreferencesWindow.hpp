// The preferences window: how the client runs on this desktop and which notifications reach
// it, each choice an administrator has locked shown as such.
#pragma once

#include "sections/AppSection.hpp"

#include <adwaita.h>
#include <vector>

namespace app {

// Makes the window (transient for `parent`, which may be null) over `settings`, with a
// notifications switch for each of `sections`; the caller presents it.
GtkWidget* createPreferencesWindow(
    GtkWindow* parent, GSettings* settings, const std::vector<sections::AppSection>& sections);

} // namespace app
