// Keeps the application's colour scheme in step with the "appearance" preference.
#pragma once

#include "base/GRef.hpp"
#include "base/SignalConnection.hpp"

#include <gio/gio.h>

namespace desktop {

// Applies the preference now and again on every change, whoever makes it (a menu, another
// window, another process writing the settings).
class AppearanceBinding {
public:
    explicit AppearanceBinding(GSettings* settings);

private:
    void apply();

    base::GRef<GSettings> m_settings;
    base::SignalConnection m_changed;
};

} // namespace desktop
