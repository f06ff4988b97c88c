// A desktop notification server for tests: owns org.freedesktop.Notifications on the test
// session bus, records every Notify call and can click a notification as a user would.
#pragma once

#include <gio/gio.h>
#include <string>
#include <vector>

namespace testsupport {

class NotificationServer {
public:
    struct Notification {
        guint32 id;
        std::string appName;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;
    };

    NotificationServer();
    ~NotificationServer();
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;

    // Waits (bounded) until the name is ours on the bus.
    bool waitUntilOwned(int timeoutMs = 10000);
    const std::vector<Notification>& shown() const { return m_shown; }
    // Activates the notification's default action, as a click on its bubble does.
    void click(guint32 id);
    // Whether it says it reads a body as markup ("body-markup"), as many servers do; it does
    // not unless told.
    void announceBodyMarkup(bool announce) { m_bodyMarkup = announce; }
    // How often a client asked what it can do.
    int capabilityQueries() const { return m_capabilityQueries; }

private:
    static void onMethodCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

    GDBusConnection* m_connection = nullptr;
    guint m_owner = 0;
    guint m_registration = 0;
    bool m_owned = false;
    guint32 m_nextId = 1;
    bool m_bodyMarkup = false;
    int m_capabilityQueries = 0;
    std::vector<Notification> m_shown;
};

} // namespace testsupport
