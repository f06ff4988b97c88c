/*
 * Connects WebKit's notification and permission signals to GNotification. watch hooks each view to
 * static handlers that receive a ViewWatch. show asks NotificationBursts for a verdict, then drops
 * the notification, sends a per-section summary, or sends the page's notification and keeps it in
 * m_shown under WebKit's id. Clicks come back through the application action registered in the
 * constructor and reach the page through webkit_notification_clicked. A bus probe started in the
 * constructor decides whether bodies are escaped, and the destructor cancels that probe and
 * removes the action.
 */
#include "desktop/DesktopNotifications.hpp"

#include "base/AppName.hpp"
#include "base/DecisionLog.hpp"
#include "base/GUnique.hpp"
#include "base/PageText.hpp"
#include "base/Url.hpp"
#include "sections/AppSection.hpp"
#include "web/HubAddress.hpp"
#include "web/PermissionRule.hpp"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

namespace desktop {
namespace {
    // Derives the desktop id from WebKit's id, so 7 gives "page-7". The closed handler and
    // trimming use it to withdraw the same notification again.
    std::string notificationId(guint64 id) { return "page-" + std::to_string(id); }
} // namespace

DesktopNotifications::DesktopNotifications(GApplication* application, GSettings* settings, const std::string& hubURL,
    std::function<void(const std::string&)> showSection)
    : m_application(application)
    , m_settings(base::GRef<GSettings>::retain(settings))
    , m_showSection(std::move(showSection))
{
    // Pages of the hub's origin have the permission from the start through the engine's
    // options (WebEngineOptions::notificationOrigins); other pages on its host ask here.
    if (auto url = base::Url::parse(hubURL))
        m_hubHost = web::hostOf(*url);

    // The "(st)" parameter type must match the (key, id) targets that show and showSummary attach,
    // and this becomes the user data that onClicked receives as self.
    static const GActionEntry entries[] = {
        { kClickAction, &DesktopNotifications::onClicked, "(st)", nullptr, nullptr, {} },
    };
    g_action_map_add_action_entries(G_ACTION_MAP(m_application), entries, G_N_ELEMENTS(entries), this);
    // Until the probe answers, m_bodyIsMarkup keeps its default of true, so bodies sent early are
    // escaped.
    probeServer();
}

DesktopNotifications::~DesktopNotifications()
{
    // Cancelling makes a pending bus call finish with an error, and both callbacks return on an
    // error before they use this.
    g_cancellable_cancel(m_probe.get());
    // The action's user data is this, so the action has to go before the object does.
    g_action_map_remove_action(G_ACTION_MAP(m_application), kClickAction);
    m_views.clear();
    m_shown.clear();
}

void DesktopNotifications::watch(const std::string& key, WebKitWebView* view)
{
    // Views of an earlier sign-in are gone; their watches have nothing left to watch.
    std::erase_if(m_views, [](const auto& watch) {
        // A watch is dropped only when none of its connections is still connected; a live view's
        // watch stays even if the same key is watched again.
        return std::none_of(
            watch->signals.begin(), watch->signals.end(), [](const auto& signal) { return signal.connected(); });
    });
    // The ViewWatch is allocated on the heap so its address stays fixed while m_views grows,
    // because the lambdas capture that raw pointer.
    auto watch = std::make_unique<ViewWatch>(ViewWatch { this, key, {} });
    ViewWatch* watching = watch.get();
    watch->signals.push_back(base::connectSignal<gboolean(WebKitPermissionRequest*)>(view, "permission-request",
        [view, watching](WebKitPermissionRequest* request) { return onPermissionRequest(view, request, watching); }));
    watch->signals.push_back(base::connectSignal<gboolean(WebKitNotification*)>(
        view, "show-notification", [view, watching](WebKitNotification* notification) {
            return onShowNotification(view, notification, watching);
        }));
    m_views.push_back(std::move(watch));
}

gboolean DesktopNotifications::onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data)
{
    // Other permission kinds return FALSE, which leaves them unanswered here.
    if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
        return FALSE;
    auto* watch = static_cast<ViewWatch*>(data);
    const char* page = webkit_web_view_get_uri(view);
    // A view with no URI yet is checked as an empty address, and m_hubHost stays empty when hubURL
    // did not parse.
    if (web::grantsPagePermission(page ? page : "", watch->owner->m_hubHost))
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    // TRUE because the request was answered here, whether it was allowed or denied.
    return TRUE;
}

gboolean DesktopNotifications::onShowNotification(WebKitWebView*, WebKitNotification* notification, gpointer data)
{
    auto* watch = static_cast<ViewWatch*>(data);
    watch->owner->show(watch->key, notification);
    // Handled here in every case: the engine would otherwise show it on its own.
    return TRUE;
}

NotificationChoices DesktopNotifications::choices() const
{
    NotificationChoices choices;
    // Settings are read again for every notification, so a change of preference applies to the
    // next one without any listener.
    choices.enabled = g_settings_get_boolean(m_settings.get(), "notifications") != FALSE;
    // The array is NULL-terminated, and the loop copies each key into mutedSections.
    base::GUnique<gchar*> muted(g_settings_get_strv(m_settings.get(), kMutedSectionsKey));
    for (gchar** key = muted.get(); key && *key; ++key)
        choices.mutedSections.emplace_back(*key);
    return choices;
}

bool DesktopNotifications::desktopShowsBanners() const
{
    // GNOME's do-not-disturb, where the desktop has it; any other desktop shows them.
    if (!std::exchange(m_desktopSettingsLooked, true)) {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema
            = source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.notifications", TRUE) : nullptr;
        if (schema && g_settings_schema_has_key(schema, "show-banners"))
            m_desktopSettings = base::GRef<GSettings>::adopt(g_settings_new_full(schema, nullptr, nullptr));
        if (schema)
            g_settings_schema_unref(schema);
    }
    return !m_desktopSettings || g_settings_get_boolean(m_desktopSettings.get(), "show-banners");
}

void DesktopNotifications::show(const std::string& key, WebKitNotification* notification)
{
    // drop and summarise return early, and any other verdict goes on to show the page's own
    // notification.
    const auto verdict = m_bursts.decide(choices(), key, std::chrono::steady_clock::now());
    if (verdict.kind == NotificationVerdict::Kind::drop) {
        base::logDecision("notifications", key, ": not shown on the desktop, ", verdict.reason);
        return;
    }
    // Under do-not-disturb they still reach the desktop's list, but only as quiet ones.
    const auto priority = desktopShowsBanners() ? G_NOTIFICATION_PRIORITY_NORMAL : G_NOTIFICATION_PRIORITY_LOW;
    if (verdict.kind == NotificationVerdict::Kind::summarise) {
        showSummary(key, verdict.recent, priority);
        return;
    }
    // The same id keys m_shown, the desktop id and the click target.
    const guint64 id = webkit_notification_get_id(notification);
    // Page text, like every other text a page hands the desktop: bounded, without control and
    // bidirectional formatting characters.
    const char* pageTitle = webkit_notification_get_title(notification);
    const char* pageBody = webkit_notification_get_body(notification);
    const std::string title = base::boundedPageText(pageTitle ? pageTitle : "", kMaxTitleCharacters);
    const std::string body
        = base::boundedPageText(pageBody ? pageBody : "", kMaxBodyCharacters, base::PageTextLines::Multiple);

    // An empty title after bounding falls back to the application's name.
    auto desktop = base::GRef<GNotification>::adopt(g_notification_new(title.empty() ? base::kAppName : title.c_str()));
    if (!body.empty()) {
        // Escaping comes after bounding, so the body can grow past kMaxBodyCharacters, for example
        // when each "<" becomes "&lt;". Both branches return a newly allocated string that GUnique
        // frees.
        base::GUnique<char> escaped(m_bodyIsMarkup ? g_markup_escape_text(body.c_str(), -1) : g_strdup(body.c_str()));
        g_notification_set_body(desktop.get(), escaped.get());
    }
    const std::string action = std::string("app.") + kClickAction;
    // The target is (key, id), for example ("mail", 7), and a click hands both to onClicked.
    g_notification_set_default_action_and_target(desktop.get(), action.c_str(), "(st)", key.c_str(), id);
    g_notification_set_priority(desktop.get(), priority);
    g_application_send_notification(m_application, notificationId(id).c_str(), desktop.get());

    // operator[] reuses an existing entry with the same id and replaces its key, reference and
    // closed connection.
    Shown& shown = m_shown[id];
    shown.key = key;
    shown.notification = base::GRef<WebKitNotification>::retain(notification);
    // The page closed it (or it was replaced): it leaves the desktop too.
    shown.closed = base::connectSignal(notification, "closed", [this, id] {
        g_application_withdraw_notification(m_application, notificationId(id).c_str());
        retire(id);
    });
    // The desktop does not say when the user dismisses one: only the newest are kept (ids grow),
    // and the oldest leave the desktop with their entry.
    while (m_shown.size() > kMaxShown) {
        // m_shown is ordered by id and ids grow, so begin() is the oldest. With kMaxShown at 50,
        // showing the 51st withdraws the first.
        const guint64 oldest = m_shown.begin()->first;
        g_application_withdraw_notification(m_application, notificationId(oldest).c_str());
        retire(oldest);
    }
}

void DesktopNotifications::showSummary(const std::string& key, std::size_t count, GNotificationPriority priority)
{
    base::logDecision("notifications", key, ": a burst of ", count, ", told as one");
    // A key that matches no registered section puts the key itself in the title.
    const auto* section = sections::AppSection::find(key);
    const std::string title = burstSummaryTitle(count, section ? section->label : key);
    auto desktop = base::GRef<GNotification>::adopt(g_notification_new(title.c_str()));
    // A click shows the section, whose own list holds them all; the id of no page notification.
    const std::string action = std::string("app.") + kClickAction;
    // With no kept entry under 0, clicked only shows the section.
    g_notification_set_default_action_and_target(desktop.get(), action.c_str(), "(st)", key.c_str(), guint64 { 0 });
    g_notification_set_priority(desktop.get(), priority);
    // One per section, replaced as the burst goes on.
    g_application_send_notification(m_application, ("summary-" + key).c_str(), desktop.get());
}

void DesktopNotifications::probeServer()
{
    // Without a bus connection no probe runs, and bodies stay escaped.
    GDBusConnection* bus = g_application_get_dbus_connection(m_application);
    if (!bus)
        return;
    m_probe = base::GRef<GCancellable>::adopt(g_cancellable_new());
    // First asks whether org.gtk.Notifications has an owner, and onNameOwner continues the chain.
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.gtk.Notifications"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, m_probe.get(),
        &DesktopNotifications::onNameOwner, this);
}

void DesktopNotifications::onNameOwner(GObject* bus, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (error) {
        // Cancelled: the owner is gone. Any other failure leaves the body escaped.
        g_error_free(error);
        return;
    }
    gboolean owned = FALSE;
    // "(b)" matches the reply type that the call requested.
    g_variant_get(answer, "(b)", &owned);
    g_variant_unref(answer);
    auto* self = static_cast<DesktopNotifications*>(data);
    if (owned) {
        base::logDecision("notifications", "shown by the desktop shell: bodies go as text");
        self->m_bodyIsMarkup = false;
        return;
    }
    // NO_AUTO_START means only a server that is already running gets asked; if none is running,
    // the call fails and bodies stay escaped. The same cancellable also covers this second call.
    g_dbus_connection_call(G_DBUS_CONNECTION(bus), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, self->m_probe.get(), &DesktopNotifications::onCapabilities, self);
}

void DesktopNotifications::onCapabilities(GObject* bus, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (error) {
        g_error_free(error);
        return;
    }
    const char** list = nullptr;
    // "^a&s" gives a new array of strings that point into answer, so the array is freed before
    // answer is unreffed.
    g_variant_get(answer, "(^a&s)", &list);
    bool markup = false;
    for (const char** capability = list; capability && *capability; ++capability)
        markup = markup || std::string_view(*capability) == "body-markup";
    g_free(list);
    g_variant_unref(answer);
    base::logDecision("notifications", markup ? "the server reads markup: bodies are escaped" : "bodies go as text");
    // The cast comes only after the error check, and a cancelled call has already returned above.
    static_cast<DesktopNotifications*>(data)->m_bodyIsMarkup = markup;
}

void DesktopNotifications::onClicked(GSimpleAction*, GVariant* target, gpointer self)
{
    const char* key = nullptr;
    guint64 id = 0;
    // "&s" borrows the string from target, which stays alive for the length of this call.
    g_variant_get(target, "(&st)", &key, &id);
    static_cast<DesktopNotifications*>(self)->clicked(key, id);
}

void DesktopNotifications::clicked(const std::string& key, guint64 id)
{
    // The section is shown for every click, even when the page's notification has already been
    // forgotten or trimmed.
    m_showSection(key);
    auto found = m_shown.find(id);
    if (found == m_shown.end())
        return;
    // Copying the reference keeps the WebKit notification alive after forget erases the entry that
    // held it.
    auto notification = found->second.notification;
    // Erasing at once is fine here, unlike in retire, because this code does not run inside the
    // notification's closed handler.
    forget(id);
    webkit_notification_clicked(notification.get());
}

void DesktopNotifications::forget(guint64 id) { m_shown.erase(id); }

void DesktopNotifications::retire(guint64 id)
{
    // Called from the notification's own "closed" handler, which must not go while it runs:
    // the entry goes from the main loop.
    auto found = m_shown.find(id);
    if (found == m_shown.end())
        return;
    // The entry is moved out and erased now, and its remains are deleted in an idle callback. The
    // connection whose handler is running is therefore destroyed only after that handler returns.
    auto gone = std::move(found->second);
    m_shown.erase(found);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            delete static_cast<Shown*>(data);
            return G_SOURCE_REMOVE;
        },
        new Shown(std::move(gone)), nullptr);
}

} // namespace desktop
