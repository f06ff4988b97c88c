// How the notifications button looks for an unread count.
#pragma once

#include <string>

namespace ui {

struct NotificationsLook {
    std::string symbol;
    std::string tooltip;
    std::string accessibleLabel;
    // The red badge, and the count it shows ("99+" above 99); hidden below 1.
    bool badge = false;
    std::string badgeText;

    bool operator==(const NotificationsLook&) const = default;

    // Below 1 (negative counts included): "bell", "Notifikace". From 1: "bell.badge",
    // "Notifikace – N nepřečtených" as hover help, "Notifikace, N nepřečtených" as label.
    static NotificationsLook forUnread(long long unread);
};

} // namespace ui
