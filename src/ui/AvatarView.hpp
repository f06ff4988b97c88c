// Drawing of the user's avatar and of project dots.
#pragma once

#include "base/GRef.hpp"
#include "ui/ProfileMenu.hpp"

#include <gtk/gtk.h>
#include <optional>
#include <string>

namespace ui {

// The avatar as an image: a filled circle of diameter `size` in the profile's colour (gray
// when it has none) with the initials in white, semibold, 0.4 × `size`, centred, rendered at
// `scale` device pixels per logical pixel. None when rendering fails.
base::GRef<GdkTexture> renderAvatar(const ProfileSummary& profile, double size, int scale);

// A widget showing a filled circle of diameter `size` in the project's colour (blue-gray when
// it has none).
GtkWidget* createProjectDot(const std::optional<std::string>& color, double size);

} // namespace ui
