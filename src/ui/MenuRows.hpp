// Rows for popover menus that GTK 4.8 cannot draw from a plain menu model: icon and label
// together, inert text, a destructive entry.
#pragma once

#include "base/SignalConnection.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <string>
#include <vector>

namespace ui {

// A menu item of `section` that shows the widget registered under `id` (see addMenuRow).
void appendCustomItem(GMenu* section, const std::string& id);

// A flat button with the symbol's icon and `text`, drawn as a menu row. Clicking closes the
// popover that holds it and then runs `activate`, for as long as the click's connection,
// added to `connections`, lasts.
GtkWidget* createMenuRowButton(const std::string& text, const std::string& symbol, bool destructive,
    std::vector<base::SignalConnection>& connections, std::function<void()> activate);

// A line of text that does nothing, optionally dimmed and small.
GtkWidget* createMenuRowText(const std::string& text, bool secondary);

} // namespace ui
