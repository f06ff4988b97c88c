// The pages' Web Notifications as desktop notifications: hub pages are granted the
// permission and any other page is refused; each notification a page shows goes out through
// GNotification, and a click on it brings its section forward and reaches the page.
#pragma once

#include "base/GRef.hpp"
#include "base/SignalConnection.hpp"
#include "desktop/NotificationRules.hpp"

#include <cstddef>
#include <functional>
#include <gio/gio.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <webkit/webkit.h>

namespace desktop {

class DesktopNotifications {
public:
    // The application action a click on a notification activates, with the target (s key,
    // t id).
    static constexpr const char* kClickAction = "notification-clicked";
    // Bounds of what a page's notification shows, and of how many are kept for their clicks.
    static constexpr std::size_t kMaxTitleCharacters = 120;
    static constexpr std::size_t kMaxBodyCharacters = 500;
    static constexpr std::size_t kMaxShown = 50;
    // The preference listing the sections whose notifications stay in their page.
    static constexpr const char* kMutedSectionsKey = "muted-sections";

    // `hubURL` is the hub's address: pages on its host get the permission when they ask (its
    // origin's pages have it from the start, through the engine). `showSection` raises a
    // window and shows the section with that key.
    DesktopNotifications(GApplication* application, GSettings* settings, const std::string& hubURL,
        std::function<void(const std::string&)> showSection);
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // Takes over the permission and notification questions of a section's new view.
    void watch(const std::string& key, WebKitWebView* view);
    // How many shown notifications are kept for their clicks: at most kMaxShown, and none of
    // a page that has gone (the engine closes a page's notifications with it).
    std::size_t keptCount() const { return m_shown.size(); }

private:
    struct Shown {
        std::string key;
        base::GRef<WebKitNotification> notification;
        base::SignalConnection closed;
    };
    struct ViewWatch {
        DesktopNotifications* owner;
        std::string key;
        std::vector<base::SignalConnection> signals;
    };

    static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer watch);
    static gboolean onShowNotification(WebKitWebView*, WebKitNotification* notification, gpointer watch);
    static void onClicked(GSimpleAction*, GVariant* target, gpointer self);
    void show(const std::string& key, WebKitNotification* notification);
    void showSummary(const std::string& key, std::size_t count, GNotificationPriority priority);
    NotificationChoices choices() const;
    bool desktopShowsBanners() const;
    void clicked(const std::string& key, guint64 id);
    void forget(guint64 id);
    void retire(guint64 id);
    // Asks the session bus which kind of server shows the notifications (see m_bodyIsMarkup).
    void probeServer();
    static void onNameOwner(GObject* bus, GAsyncResult* result, gpointer self);
    static void onCapabilities(GObject* bus, GAsyncResult* result, gpointer self);

    GApplication* m_application;
    base::GRef<GSettings> m_settings;
    std::optional<std::string> m_hubHost;
    std::function<void(const std::string&)> m_showSection;
    std::map<guint64, Shown> m_shown;
    NotificationBursts m_bursts;
    // GNOME's notification settings, for its do-not-disturb: looked up when first needed,
    // none on a desktop without them.
    mutable bool m_desktopSettingsLooked = false;
    mutable base::GRef<GSettings> m_desktopSettings;
    // Whether the server that shows the notifications reads their body as markup, so that a
    // page's "<" or "&" must be escaped to stay text. GLib hands a body over unchanged: to
    // GNOME Shell (org.gtk.Notifications), which shows it as text, or to a freedesktop.org
    // server, which reads it as markup when it announces "body-markup". Until the bus has
    // answered the body is escaped: a stray "&amp;" is better than a page's markup.
    bool m_bodyIsMarkup = true;
    base::GRef<GCancellable> m_probe;
    std::vector<std::unique_ptr<ViewWatch>> m_views;
};

} // namespace desktop
