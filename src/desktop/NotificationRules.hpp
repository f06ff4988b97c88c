// Which of the pages' notifications reach the desktop: the master switch, the sections the
// user muted, and a burst from one section told as one summary instead of one by one.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace desktop {

struct NotificationChoices {
    // The "notifications" preference: off, no page notification reaches the desktop.
    bool enabled = true;
    // Keys of the sections whose notifications stay in their page.
    std::vector<std::string> mutedSections;
};

struct NotificationVerdict {
    enum class Kind {
        // Shown on its own.
        show,
        // Part of a burst: the section's summary is shown (or replaced) instead.
        summarise,
        // Not shown on the desktop (it still counts in the page's own list).
        drop,
    };
    Kind kind = Kind::show;
    // How many of the section's notifications arrived within the burst window, this one
    // included; what a summary tells.
    std::size_t recent = 1;
    // Why, in words for the decision log.
    std::string reason;

    bool operator==(const NotificationVerdict&) const = default;
};

class NotificationBursts {
public:
    // More than this many from one section within kBurstWindow are summarised.
    static constexpr std::size_t kBurstSize = 3;
    static constexpr std::chrono::seconds kBurstWindow { 10 };

    // Decides over one notification of section `key` arriving at `now`; a shown or
    // summarised one counts towards the section's burst, a dropped one does not.
    NotificationVerdict decide(
        const NotificationChoices& choices, const std::string& key, std::chrono::steady_clock::time_point now);

private:
    std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> m_recent;
};

// The summary's Czech title: "5 nových oznámení v sekci Úkoly".
std::string burstSummaryTitle(std::size_t count, const std::string& sectionTitle);

} // namespace desktop
