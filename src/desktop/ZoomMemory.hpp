// The page zoom of each section, kept in the preferences (key zoom-levels) across runs.
#pragma once

#include "base/GRef.hpp"

#include <gio/gio.h>
#include <string>
#include <webkit/webkit.h>

namespace desktop {

class ZoomMemory {
public:
    explicit ZoomMemory(GSettings* settings);

    // The stored level of the section (1.0 when none is stored).
    double levelOf(const std::string& key) const;
    // Sets the level on the view and stores it for the section; 1.0 removes the entry.
    void apply(const std::string& key, WebKitWebView* view, double level);
    // Gives a new view of the section its stored level.
    void restore(const std::string& key, WebKitWebView* view) const;

private:
    base::GRef<GSettings> m_settings;
};

} // namespace desktop
