// Which sections of the catalogue a user sees: the switched-off set and the role rule.
#pragma once

#include "sections/AppSection.hpp"
#include "session/Profile.hpp"
#include "session/SettingRow.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace session {

// The global list (the first settings row's `disabled`, empty without rows or list) joined
// with the profile's own list.
std::set<std::string> formDisabledSections(const std::vector<SettingRow>& settings, const Profile& profile);

// The catalogue entries, in catalogue order, that a user with `profile` may see: an entry
// with a role set needs a profile whose role is in it or is "superadmin"; no entry whose key
// is in `disabledSections` is shown, whatever the role. Comparisons are exact.
std::vector<sections::AppSection> visibleSections(
    const std::optional<Profile>& profile, const std::set<std::string>& disabledSections);

} // namespace session
