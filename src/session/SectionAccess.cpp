/*
 * Builds the set of switched-off section keys from the global settings and the profile, then
 * filters the section catalogue by role and by that set, keeping catalogue order.
 */
#include "session/SectionAccess.hpp"

namespace session {

std::set<std::string> formDisabledSections(const std::vector<SettingRow>& settings, const Profile& profile)
{
    std::set<std::string> disabled;
    // Only the first settings row counts; a key in both lists appears once in the set.
    if (!settings.empty() && settings.front().value.disabled)
        disabled.insert(settings.front().value.disabled->begin(), settings.front().value.disabled->end());
    if (profile.disabledSections)
        disabled.insert(profile.disabledSections->begin(), profile.disabledSections->end());
    return disabled;
}

std::vector<sections::AppSection> visibleSections(
    const std::optional<Profile>& profile, const std::set<std::string>& disabledSections)
{
    std::vector<sections::AppSection> visible;
    for (const sections::AppSection& section : sections::AppSection::all()) {
        if (section.roles) {
            // Without a profile, role-restricted entries are hidden, while entries without a role
            // set still show.
            if (!profile)
                continue;
            if (profile->role != "superadmin" && !section.roles->contains(profile->role))
                continue;
        }
        // Even "superadmin" never sees a disabled key.
        if (disabledSections.contains(section.key))
            continue;
        visible.push_back(section);
    }
    return visible;
}

} // namespace session
