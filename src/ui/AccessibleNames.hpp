// What assistive technologies are told about the controls the client draws: names,
// descriptions and notices, including the parts of composite GTK 4.8 widgets it leaves unnamed.
#pragma once

#include <functional>
#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// Sets the widget's accessible name and description (an empty description removes it).
void setAccessibleName(GtkWidget* widget, std::string_view name, std::string_view description = {});

// Calls `visit` with every widget below `root`, depth first.
void forEachDescendant(GtkWidget* root, const std::function<void(GtkWidget*)>& visit);

// A label for a notice that appears by itself: an alert, which a screen reader speaks when it
// is shown. GTK 4.8 has no announcement call of its own.
GtkWidget* createNoticeLabel();
// Shows `text` in a notice label and has it spoken; none hides it.
void showNotice(GtkWidget* label, const std::optional<std::string>& text);

} // namespace ui
