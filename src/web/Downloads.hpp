// Saves what pages download into the user's Downloads folder: each file is written into a
// private temporary folder of its own, then moved under the first free name; the temporary
// folder goes when the download ends. What happens is told to the download list.
#pragma once

#include "base/GRef.hpp"
#include "base/GioAwait.hpp"
#include "base/Lifetime.hpp"
#include "base/SignalConnection.hpp"
#include "base/Task.hpp"
#include "web/DownloadList.hpp"
#include "web/SystemOpener.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sigc++/connection.h>
#include <vector>
#include <webkit/webkit.h>

namespace web {

// The plain form of an engine or system error, for the list's Czech reasons.
DownloadError downloadErrorOf(const GError* error);

class Downloads {
public:
    // Takes every download that starts in `session`; retries start there, too. Finished files
    // go into `folder`, or into the user's Downloads folder when it is empty.
    Downloads(WebKitNetworkSession* session, std::shared_ptr<SystemOpener> opener, std::filesystem::path folder = {});
    // Removes the temporary folders of downloads still under way.
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // The user's Downloads folder: the XDG download directory, else ~/Downloads (made when
    // missing), else the temporary directory.
    static std::filesystem::path downloadsFolder();

    DownloadList& list() { return m_list; }
    const DownloadList& list() const { return m_list; }

    // Downloads whose destination is chosen and that have neither finished nor failed.
    std::size_t pendingCount() const;

    // Moves the finished file at `source` into `folder` under the first free name. Gives where
    // the file is then: in `folder`, or still at `source` when it could not be moved.
    static base::Task<std::filesystem::path> deliverDownload(
        std::filesystem::path source, std::filesystem::path folder, base::GRef<GCancellable> cancellable);

private:
    struct Tracked {
        base::GRef<WebKitDownload> download;
        std::uint64_t id = 0;
        // The file the engine writes; empty until the destination is chosen.
        std::filesystem::path destination;
        bool failed = false;
        std::vector<base::SignalConnection> signals;
    };

    static void onStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self);
    static gboolean onDecideDestination(WebKitDownload* download, const char* suggested, gpointer self);
    static void onReceivedData(WebKitDownload* download, guint64, gpointer self);
    static void onFailed(WebKitDownload* download, GError* error, gpointer self);
    static void onFinished(WebKitDownload* download, gpointer self);

    void track(base::GRef<WebKitDownload> download, std::uint64_t id);
    void retry(std::uint64_t id, const std::string& address);
    base::Task<void> deliver(std::uint64_t id, std::filesystem::path source);
    void removeFolder(const std::filesystem::path& folder);
    std::filesystem::path targetFolder() const;

    WebKitNetworkSession* m_session;
    std::filesystem::path m_folder;
    DownloadList m_list;
    std::map<WebKitDownload*, Tracked> m_tracked;
    // Temporary folders not removed yet.
    std::set<std::filesystem::path> m_folders;
    base::CancelScope m_cancel;
    base::Lifetime m_lifetime;
    sigc::connection m_retryRequests;
    base::SignalConnection m_started;
};

} // namespace web
