// The application's name as people see it: window titles, the about window, the command
// line's answers, notifications and the update dialog all say this.
#pragma once

namespace base {

inline constexpr const char* kAppName = "VELTAN Hub";

} // namespace base
