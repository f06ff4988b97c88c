// The client's own high-contrast styles, laid over its normal ones while the desktop asks for
// high contrast (libadwaita changes its own styles then, but not ours).
#pragma once

#include "base/GRef.hpp"
#include "base/SignalConnection.hpp"

#include <gtk/gtk.h>

namespace ui {

class ContrastStyles {
public:
    ContrastStyles();
    ~ContrastStyles();
    ContrastStyles(const ContrastStyles&) = delete;
    ContrastStyles& operator=(const ContrastStyles&) = delete;

private:
    void follow();

    base::GRef<GtkCssProvider> m_provider;
    bool m_applied = false;
    base::SignalConnection m_signal;
};

} // namespace ui
