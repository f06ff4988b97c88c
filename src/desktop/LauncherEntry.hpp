// The unread count on the application's launcher icon: the pages' unread count published
// through the com.canonical.Unity.LauncherEntry D-Bus interface that docks and panels read.
#pragma once

#include "base/Observable.hpp"
#include "base/Subscription.hpp"

#include <gio/gio.h>

namespace desktop {

class LauncherEntry {
public:
    static constexpr const char* kObjectPath = "/cz/veltan/Hub/LauncherEntry";
    static constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
    static constexpr const char* kAppUri = "application://cz.veltan.Hub.desktop";

    // Publishes every value of `unread` on `connection` (none: the application is not on a
    // bus, and nothing is published). A count of 0 hides the badge, as after a sign-out.
    LauncherEntry(GDBusConnection* connection, base::Observable<int>& unread);

private:
    void publish(int unread);

    GDBusConnection* m_connection;
    base::Subscription m_unread;
};

} // namespace desktop
