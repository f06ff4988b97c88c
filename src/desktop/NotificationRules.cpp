/*
 * Filters each page notification against the user's choices, then counts the section's arrivals
 * inside the burst window to tell a single one from a burst. burstSummaryTitle puts into words the
 * count that a summarise verdict carries.
 */
#include "desktop/NotificationRules.hpp"

#include "base/CzechCount.hpp"

#include <algorithm>

namespace desktop {

NotificationVerdict NotificationBursts::decide(
    const NotificationChoices& choices, const std::string& key, std::chrono::steady_clock::time_point now)
{
    if (!choices.enabled)
        return { NotificationVerdict::Kind::drop, 0, "notifications are off" };
    if (std::find(choices.mutedSections.begin(), choices.mutedSections.end(), key) != choices.mutedSections.end())
        return { NotificationVerdict::Kind::drop, 0, "the section is muted" };
    auto& recent = m_recent[key];
    // Times at least kBurstWindow old are pruned first. With kBurstSize 3, a fourth arrival within
    // 10 s gives summarise with recent 4.
    while (!recent.empty() && now - recent.front() >= kBurstWindow)
        recent.pop_front();
    recent.push_back(now);
    if (recent.size() > kBurstSize)
        return { NotificationVerdict::Kind::summarise, recent.size(), "a burst from the section" };
    return { NotificationVerdict::Kind::show, recent.size(), "shown" };
}

std::string burstSummaryTitle(std::size_t count, const std::string& sectionTitle)
{
    return std::to_string(count) + " "
        + std::string(base::czechCountForm(count, "nové oznámení", "nová oznámení", "nových oznámení")) + " v sekci "
        + sectionTitle;
}

} // namespace desktop
