// Saves what pages download into the user's Downloads folder: each file is written into a
// private temporary folder of its own, then moved under the first free name and shown in
// the file manager.
#pragma once

#include "base/GRef.hpp"
#include "base/GioAwait.hpp"
#include "base/SignalConnection.hpp"
#include "base/Task.hpp"
#include "web/SystemOpener.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <vector>
#include <webkit/webkit.h>

namespace web {

class Downloads {
public:
    // Takes every download that starts in `session`.
    Downloads(WebKitNetworkSession* session, std::shared_ptr<SystemOpener> opener);
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // The user's Downloads folder: the XDG download directory, else ~/Downloads (made when
    // missing), else the temporary directory.
    static std::filesystem::path downloadsFolder();

    // Downloads whose destination is chosen and that have neither finished nor failed.
    std::size_t pendingCount() const { return m_pendingDownloads.size(); }

    // Moves the finished file at `source` into `folder` under the first free name and shows it
    // there. When it cannot be moved, shows it where it is; it is never opened.
    static base::Task<void> deliverDownload(std::filesystem::path source, std::filesystem::path folder,
        std::shared_ptr<SystemOpener> opener, base::GRef<GCancellable> cancellable);

private:
    struct Tracked {
        base::GRef<WebKitDownload> download;
        std::vector<base::SignalConnection> signals;
    };

    static void onStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self);
    static gboolean onDecideDestination(WebKitDownload* download, const char* suggested, gpointer self);
    static void onFailed(WebKitDownload* download, GError* error, gpointer self);
    static void onFinished(WebKitDownload* download, gpointer self);

    std::shared_ptr<SystemOpener> m_opener;
    // From a download to the file it is being written to.
    std::map<WebKitDownload*, std::filesystem::path> m_pendingDownloads;
    std::map<WebKitDownload*, Tracked> m_tracked;
    base::CancelScope m_cancel;
    base::SignalConnection m_started;
};

} // namespace web
