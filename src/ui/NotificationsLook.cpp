/*
 * Maps an unread count to the notifications button's symbol, texts and badge.
 */
#include "ui/NotificationsLook.hpp"

namespace ui {

NotificationsLook NotificationsLook::forUnread(long long unread)
{
    if (unread < 1)
        return { "bell", "Notifikace", "Notifikace", false, "" };
    // The badge stops at "99+" while both texts keep the full count, so 150 reads "150
    // nepřečtených".
    const std::string count = std::to_string(unread);
    return {
        "bell.badge",
        // An en dash (U+2013) between spaces.
        "Notifikace \u2013 " + count + " nepřečtených",
        "Notifikace, " + count + " nepřečtených",
        true,
        unread > 99 ? "99+" : count,
    };
}

} // namespace ui
