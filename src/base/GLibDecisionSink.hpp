// Sends the application's decisions to its GLib log domain as debug messages: silent unless
// G_MESSAGES_DEBUG names the domain (or "all").
#pragma once

#include "base/DecisionLog.hpp"

#include <glib.h>

namespace base {

inline constexpr const char* kLogDomain = HUB_APP_ID;

inline void installGLibDecisionSink()
{
    setDecisionSink([](std::string_view area, const std::string& text) {
        g_log(kLogDomain, G_LOG_LEVEL_DEBUG, "%.*s: %s", static_cast<int>(area.size()), area.data(), text.c_str());
    });
}

} // namespace base
