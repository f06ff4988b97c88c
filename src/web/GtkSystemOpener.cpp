/*
 * Hands addresses and files to the desktop. openURI and openFile both end in launchDefault, which
 * asks GIO for the default application of a URI and never waits for the outcome. showFile runs
 * revealFile as a detached task: it first tries the file manager over the session bus, then falls
 * back to opening the file's parent folder.
 */
#include "web/GtkSystemOpener.hpp"

#include "base/GRef.hpp"
#include "base/GUnique.hpp"
#include "base/GioAwait.hpp"
#include "base/Task.hpp"
#include "base/Url.hpp"
#include "web/NavigationPolicy.hpp"

#include <gtk/gtk.h>

namespace web {
namespace {

    constexpr int kFileManagerTimeoutMs = 2000;

    void launchDefault(const std::string& uri)
    {
        // Without a default display no launch context is made, and the launch goes ahead with a
        // null context.
        GdkDisplay* display = gdk_display_get_default();
        auto context = display ? base::GRef<GdkAppLaunchContext>::adopt(gdk_display_get_app_launch_context(display))
                               : base::GRef<GdkAppLaunchContext>();
        // Nobody waits for the answer: an address no application takes is not reported.
        g_app_info_launch_default_for_uri_async(
            uri.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), nullptr,
            +[](GObject*, GAsyncResult* result, gpointer) {
                // Finishing with a null error pointer drops any failure; the call only completes
                // the asynchronous operation.
                g_app_info_launch_default_for_uri_finish(result, nullptr);
            },
            nullptr);
    }

    base::Task<void> revealFile(std::string path)
    {
        auto file = base::GRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
        base::GUnique<gchar> uri(g_file_get_uri(file.get()));

        base::GioCompletion busDone = co_await base::gioAsync([&](GAsyncReadyCallback callback, gpointer data) {
            g_bus_get(G_BUS_TYPE_SESSION, nullptr, callback, data);
        });
        // A failed bus connection leaves bus empty, which skips straight to the folder fallback.
        auto bus = base::GRef<GDBusConnection>::adopt(g_bus_get_finish(busDone.result.get(), nullptr));
        if (bus) {
            const char* uris[] = { uri.get(), nullptr };
            base::GioCompletion callDone = co_await base::gioAsync([&](GAsyncReadyCallback callback, gpointer data) {
                g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                    "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                    G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, callback, data);
            });
            base::GUnique<GVariant> reply(g_dbus_connection_call_finish(bus.get(), callDone.result.get(), nullptr));
            // Only a reply ends the task; an error, or a call that runs past
            // kFileManagerTimeoutMs, falls through to opening the folder.
            if (reply)
                co_return;
        }
        auto folder = base::GRef<GFile>::adopt(g_file_get_parent(file.get()));
        // A path with no parent, such as the root, is neither shown nor opened.
        if (!folder)
            co_return;
        base::GUnique<gchar> folderURI(g_file_get_uri(folder.get()));
        launchDefault(folderURI.get());
    }

} // namespace

void GtkSystemOpener::openURI(std::string uri)
{
    auto url = base::Url::parse(uri);
    if (!url || !mayOpenExternally(url->scheme()))
        return;
    launchDefault(uri);
}

void GtkSystemOpener::showFile(std::string path) { base::spawn(revealFile(std::move(path))); }

// Paths go through GFile to become file URIs; unlike openURI, no scheme check applies here.
void GtkSystemOpener::openFile(std::string path)
{
    auto file = base::GRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
    base::GUnique<gchar> uri(g_file_get_uri(file.get()));
    launchDefault(uri.get());
}

} // namespace web
