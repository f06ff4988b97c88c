#include "web/Downloads.hpp"

#include "base/GUnique.hpp"
#include "web/DownloadName.hpp"
#include "web/PageDialogs.hpp"

#include <glib/gstdio.h>

namespace web {
namespace {

    // A name can be taken by someone else between the check and the move; the next free
    // name is tried then, a few times at most.
    constexpr int kMoveAttempts = 8;

    bool pathTaken(const std::filesystem::path& path)
    {
        std::error_code error;
        // A dangling symbolic link is taken, too: moving onto it would replace it.
        return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
    }

} // namespace

Downloads::Downloads(WebKitNetworkSession* session, std::shared_ptr<SystemOpener> opener)
    : m_opener(std::move(opener))
    , m_started(session, "download-started", G_CALLBACK(&Downloads::onStarted), this)
{
}

Downloads::~Downloads() = default;

std::filesystem::path Downloads::downloadsFolder()
{
    if (const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
        // The folder the user configured, made again if it has gone.
        if (g_mkdir_with_parents(special, 0755) == 0)
            return special;
    }
    std::filesystem::path home = std::filesystem::path(g_get_home_dir()) / "Downloads";
    if (g_mkdir_with_parents(home.c_str(), 0755) == 0)
        return home;
    return g_get_tmp_dir();
}

void Downloads::onStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self)
{
    auto* downloads = static_cast<Downloads*>(self);
    Tracked tracked;
    tracked.download = base::GRef<WebKitDownload>::retain(download);
    tracked.signals.emplace_back(download, "decide-destination", G_CALLBACK(&Downloads::onDecideDestination), self);
    tracked.signals.emplace_back(download, "failed", G_CALLBACK(&Downloads::onFailed), self);
    tracked.signals.emplace_back(download, "finished", G_CALLBACK(&Downloads::onFinished), self);
    downloads->m_tracked[download] = std::move(tracked);
}

gboolean Downloads::onDecideDestination(WebKitDownload* download, const char* suggested, gpointer self)
{
    auto* downloads = static_cast<Downloads*>(self);
    base::GUnique<gchar> uuid(g_uuid_string_random());
    std::filesystem::path folder = std::filesystem::path(g_get_tmp_dir()) / uuid.get();
    // When the folder cannot be made the engine fails to write the file and reports that.
    g_mkdir_with_parents(folder.c_str(), 0700);
    std::filesystem::path destination = folder / plainFileName(suggested ? suggested : "");
    downloads->m_pendingDownloads[download] = destination;
    webkit_download_set_destination(download, destination.c_str());
    return TRUE;
}

void Downloads::onFailed(WebKitDownload* download, GError* error, gpointer self)
{
    auto* downloads = static_cast<Downloads*>(self);
    // The partly written file stays where it is; "finished" follows and finds no entry.
    downloads->m_pendingDownloads.erase(download);
    std::string reason = error && error->message ? error->message : "";
    auto* view = reinterpret_cast<GtkWidget*>(webkit_download_get_web_view(download));
    showMessage(view, "Soubor se nepodařilo stáhnout: " + reason);
}

void Downloads::onFinished(WebKitDownload* download, gpointer self)
{
    auto* downloads = static_cast<Downloads*>(self);
    auto entry = downloads->m_pendingDownloads.find(download);
    std::optional<std::filesystem::path> source;
    if (entry != downloads->m_pendingDownloads.end()) {
        source = entry->second;
        downloads->m_pendingDownloads.erase(entry);
    }
    downloads->m_tracked.erase(download);
    if (source)
        base::spawn(deliverDownload(*source, downloadsFolder(), downloads->m_opener, downloads->m_cancel.ref()));
}

base::Task<void> Downloads::deliverDownload(std::filesystem::path source, std::filesystem::path folder,
    std::shared_ptr<SystemOpener> opener, base::GRef<GCancellable> cancellable)
{
    std::string name = source.filename().string();
    auto from = base::GRef<GFile>::adopt(g_file_new_for_path(source.c_str()));
    for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
        std::filesystem::path target = folder
            / freeDownloadName(name, [&](const std::string& candidate) { return pathTaken(folder / candidate); });
        auto to = base::GRef<GFile>::adopt(g_file_new_for_path(target.c_str()));
        base::GioCompletion done = co_await base::gioAsync([&](GAsyncReadyCallback callback, gpointer data) {
            g_file_move_async(from.get(), to.get(), G_FILE_COPY_NONE, G_PRIORITY_DEFAULT, cancellable.get(), nullptr,
                nullptr, callback, data);
        });
        base::GErrorOut error;
        bool moved = g_file_move_finish(from.get(), done.result.get(), error.out());
        if (g_cancellable_is_cancelled(cancellable.get()))
            co_return;
        if (moved) {
            opener->showFile(target.string());
            co_return;
        }
        if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_EXISTS))
            break;
    }
    // The file stays in its temporary folder. It is shown there, never opened: opening
    // would run downloaded content with whatever application claims its type.
    opener->showFile(source.string());
}

} // namespace web
