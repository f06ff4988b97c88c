/*
 * Connects the network session's downloads to a DownloadList and carries each file from the engine
 * to the downloads folder. Every started download is tracked by its engine object together with
 * its signal handlers. The engine writes into a new folder of its own under the temporary
 * directory, under the name plainFileName gives. On finished the entry is dropped and a task moves
 * the file under a free name into the target folder and then marks the row finished; a failure
 * removes the temporary folder and marks the row failed. m_folders holds each temporary folder
 * made here until it is removed or the object is destroyed.
 */
#include "web/Downloads.hpp"

#include "base/GUnique.hpp"
#include "web/DownloadName.hpp"

#include <glib/gstdio.h>

namespace web {
namespace {

    namespace code = download_error;

    // The list reads errors by the libraries' numbers without their headers; these are the
    // numbers it expects.
    static_assert(code::kIoNotFound == G_IO_ERROR_NOT_FOUND);
    static_assert(code::kIoNoSpace == G_IO_ERROR_NO_SPACE);
    static_assert(code::kIoPermissionDenied == G_IO_ERROR_PERMISSION_DENIED);
    static_assert(code::kIoClosed == G_IO_ERROR_CLOSED);
    static_assert(code::kIoCancelled == G_IO_ERROR_CANCELLED);
    static_assert(code::kIoReadOnly == G_IO_ERROR_READ_ONLY);
    static_assert(code::kIoTimedOut == G_IO_ERROR_TIMED_OUT);
    static_assert(code::kIoHostNotFound == G_IO_ERROR_HOST_NOT_FOUND);
    static_assert(code::kIoPartialInput == G_IO_ERROR_PARTIAL_INPUT);
    static_assert(code::kIoHostUnreachable == G_IO_ERROR_HOST_UNREACHABLE);
    static_assert(code::kIoNetworkUnreachable == G_IO_ERROR_NETWORK_UNREACHABLE);
    static_assert(code::kIoConnectionRefused == G_IO_ERROR_CONNECTION_REFUSED);
    static_assert(code::kIoConnectionClosed == G_IO_ERROR_CONNECTION_CLOSED);
    static_assert(code::kIoNotConnected == G_IO_ERROR_NOT_CONNECTED);
    static_assert(code::kEngineNetworkTransport == WEBKIT_NETWORK_ERROR_TRANSPORT);
    static_assert(code::kEngineNetworkCancelled == WEBKIT_NETWORK_ERROR_CANCELLED);
    static_assert(code::kEngineNetworkFileDoesNotExist == WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST);
    static_assert(code::kEngineDownloadCancelledByUser == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    static_assert(code::kEngineDownloadDestination == WEBKIT_DOWNLOAD_ERROR_DESTINATION);

    // A name can be taken by someone else between the check and the move; the next free
    // name is tried then, a few times at most.
    constexpr int kMoveAttempts = 8;

    // Any other stat failure counts as taken as well, since the type is then none rather than
    // not_found.
    bool pathTaken(const std::filesystem::path& path)
    {
        std::error_code error;
        // A dangling symbolic link is taken, too: moving onto it would replace it.
        return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
    }

    // An empty address leaves the row without a retry, because DownloadList::retry refuses rows
    // with no address.
    std::string addressOf(WebKitDownload* download)
    {
        WebKitURIRequest* request = webkit_download_get_request(download);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        return uri ? uri : "";
    }

} // namespace

// A null error gives an empty domain and code 0, which downloadFailureReason turns into the
// generic reason.
DownloadError downloadErrorOf(const GError* error)
{
    if (!error)
        return {};
    const char* domain = g_quark_to_string(error->domain);
    return { domain ? domain : "", error->code };
}

// Retries asked of the list come back to retry, and each download the session starts goes to
// onStarted.
Downloads::Downloads(WebKitNetworkSession* session, std::shared_ptr<SystemOpener> opener, std::filesystem::path folder)
    : m_session(session)
    , m_folder(std::move(folder))
    , m_list(std::move(opener))
    , m_retryRequests(
          m_list.retryRequested.connect([this](std::uint64_t id, const std::string& address) { retry(id, address); }))
    , m_started(base::connectSignal<WebKitDownload*>(session, "download-started",
          [this, session](WebKitDownload* download) { onStarted(session, download, this); }))
{
}

// Both connections are cut before anything else, so no handler runs on an object being torn down;
// clearing m_tracked drops the engine references and the handlers the entries hold.
Downloads::~Downloads()
{
    m_started.disconnect();
    m_retryRequests.disconnect();
    m_tracked.clear();
    // Files still being written or moved are given up with their folders: nobody is left to
    // finish them.
    for (const auto& folder : m_folders) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
}

// Tries the user's configured folder, then a Downloads folder in the home directory, then the
// temporary directory; each is used only if it exists or can be made.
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

// An empty m_folder means the user's downloads folder. A configured folder is made if missing;
// when that fails the move fails too and the file stays in its temporary folder.
std::filesystem::path Downloads::targetFolder() const
{
    if (m_folder.empty())
        return downloadsFolder();
    g_mkdir_with_parents(m_folder.c_str(), 0755);
    return m_folder;
}

// Counts downloads given a destination and not failed. A finished one leaves m_tracked before its
// file is moved, so it no longer counts while the move runs.
std::size_t Downloads::pendingCount() const
{
    std::size_t pending = 0;
    for (const auto& [download, tracked] : m_tracked)
        pending += !tracked.destination.empty() && !tracked.failed;
    return pending;
}

// The map keeps its own reference to the engine object, and the row's id comes from the list.
void Downloads::onStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self)
{
    auto* downloads = static_cast<Downloads*>(self);
    // A retry is tracked from the moment it was asked for.
    if (downloads->m_tracked.count(download))
        return;
    downloads->track(base::GRef<WebKitDownload>::retain(download), downloads->m_list.add(addressOf(download)));
}

// The raw pointer is the map key and is captured by every handler; tracking the same object again
// replaces its earlier entry.
void Downloads::track(base::GRef<WebKitDownload> download, std::uint64_t id)
{
    WebKitDownload* key = download.get();
    Tracked tracked;
    tracked.download = std::move(download);
    tracked.id = id;
    tracked.signals.push_back(base::connectSignal<gboolean(const char*)>(key, "decide-destination",
        [this, key](const char* suggested) { return onDecideDestination(key, suggested, this); }));
    tracked.signals.push_back(base::connectSignal<guint64>(
        key, "received-data", [this, key](guint64 length) { onReceivedData(key, length, this); }));
    tracked.signals.push_back(
        base::connectSignal<GError*>(key, "failed", [this, key](GError* error) { onFailed(key, error, this); }));
    tracked.signals.push_back(base::connectSignal(key, "finished", [this, key] { onFinished(key, this); }));
    m_tracked[key] = std::move(tracked);
}

// A random folder name per download keeps two downloads with the same name apart. The folder is
// recorded only when it was made, so removeFolder deletes only folders made here. Returning TRUE
// tells the engine the destination is decided.
gboolean Downloads::onDecideDestination(WebKitDownload* download, const char* suggested, gpointer self)
{
    auto* downloads = static_cast<Downloads*>(self);
    auto entry = downloads->m_tracked.find(download);
    if (entry == downloads->m_tracked.end())
        return FALSE;
    base::GUnique<gchar> uuid(g_uuid_string_random());
    std::filesystem::path folder = std::filesystem::path(g_get_tmp_dir()) / uuid.get();
    // When the folder cannot be made the engine fails to write the file and reports that.
    if (g_mkdir_with_parents(folder.c_str(), 0700) == 0)
        downloads->m_folders.insert(folder);
    // A null suggestion is treated as empty and so becomes kNeutralDownloadName.
    std::string name = plainFileName(suggested ? suggested : "");
    entry->second.destination = folder / name;
    downloads->m_list.rename(entry->second.id, name);
    webkit_download_set_destination(download, entry->second.destination.c_str());
    return TRUE;
}

// The chunk length is ignored: the totals come from the download, and an unknown content length
// arrives as 0, which leaves the row without a percent.
void Downloads::onReceivedData(WebKitDownload* download, guint64, gpointer self)
{
    auto* downloads = static_cast<Downloads*>(self);
    auto entry = downloads->m_tracked.find(download);
    if (entry == downloads->m_tracked.end())
        return;
    WebKitURIResponse* response = webkit_download_get_response(download);
    guint64 total = response ? webkit_uri_response_get_content_length(response) : 0;
    downloads->m_list.progress(entry->second.id, webkit_download_get_received_data_length(download), total);
}

void Downloads::onFailed(WebKitDownload* download, GError* error, gpointer self)
{
    auto* downloads = static_cast<Downloads*>(self);
    auto entry = downloads->m_tracked.find(download);
    if (entry == downloads->m_tracked.end())
        return;
    // "finished" follows and only forgets the download.
    entry->second.failed = true;
    if (!entry->second.destination.empty())
        downloads->removeFolder(entry->second.destination.parent_path());
    downloads->m_list.fail(entry->second.id, downloadErrorOf(error));
}

void Downloads::onFinished(WebKitDownload* download, gpointer self)
{
    auto* downloads = static_cast<Downloads*>(self);
    auto entry = downloads->m_tracked.find(download);
    if (entry == downloads->m_tracked.end())
        return;
    // The entry is moved out and erased before the task starts, so deliver works only with the id
    // and path it was given.
    Tracked tracked = std::move(entry->second);
    downloads->m_tracked.erase(entry);
    if (!tracked.failed && !tracked.destination.empty())
        base::spawn(downloads->deliver(tracked.id, tracked.destination));
}

// The new engine object is adopted, not retained, since the session hands back a reference the
// caller owns.
void Downloads::retry(std::uint64_t id, const std::string& address)
{
    // The engine reports the new download as started later; it is followed from now on, so
    // that a failure before that reaches its row, too.
    track(base::GRef<WebKitDownload>::adopt(webkit_network_session_download_uri(m_session, address.c_str())), id);
}

base::Task<void> Downloads::deliver(std::uint64_t id, std::filesystem::path source)
{
    auto alive = m_lifetime.token();
    auto cancellable = m_cancel.ref();
    // targetFolder is read before the move starts, so a missing target folder is made first.
    std::filesystem::path saved = co_await deliverDownload(source, targetFolder(), cancellable);
    if (!alive || g_cancellable_is_cancelled(cancellable.get()))
        co_return; // the folder went with the owner
    // A file that could not be moved stays in its temporary folder, which then goes only when
    // the client quits: the row still opens it until then.
    if (saved != source)
        removeFolder(source.parent_path());
    m_list.finish(id, saved.string());
}

// Only folders recorded in m_folders are deleted, and erasing first makes a second call a no-op; a
// failed deletion is ignored.
void Downloads::removeFolder(const std::filesystem::path& folder)
{
    if (!m_folders.erase(folder))
        return;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

// Each attempt picks the first free name, for example "zprava (2).pdf" when "zprava.pdf" is taken,
// and moves without overwriting. When someone else takes that name first, the move fails with
// EXISTS and the next attempt picks again. Any other error, or kMoveAttempts such failures, gives
// back `source`, so the file stays where the engine wrote it.
base::Task<std::filesystem::path> Downloads::deliverDownload(
    std::filesystem::path source, std::filesystem::path folder, base::GRef<GCancellable> cancellable)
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
        if (moved)
            co_return target;
        if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_EXISTS))
            break;
    }
    co_return source;
}

} // namespace web
