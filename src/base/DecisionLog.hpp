// Decisions worth reading afterwards (a renewal refused, a keyring write failed, a page
// reloaded): each goes to a sink the application installs (its GLib log domain) and stays in a
// small ring of recent ones for the diagnostics. Never pass a token, code, e-mail address or
// session document: the text is shown to whoever turns the log on.
#pragma once

#include <cstddef>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace base {

using DecisionSink = std::function<void(std::string_view area, const std::string& text)>;

// Replaces the sink (none: the decisions are only kept in the ring).
void setDecisionSink(DecisionSink sink);

// Records one decision of `area` ("session", "keyring", "renewal", "pages", …).
void logDecisionText(std::string_view area, std::string text);

// The same, with the text joined from its parts as a stream would print them.
template <typename... Parts> void logDecision(std::string_view area, const Parts&... parts)
{
    std::ostringstream text;
    (text << ... << parts);
    logDecisionText(area, text.str());
}

// The newest decisions, oldest first ("area: text"), at most kRecentDecisions of them.
inline constexpr std::size_t kRecentDecisions = 200;
std::vector<std::string> recentDecisions();

} // namespace base
