// The downloads of this run as the window lists them: each one's state and progress, where the
// finished file went or, in Czech, why it failed, and what the user can do with it.
#pragma once

#include "base/Observable.hpp"
#include "web/SystemOpener.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <sigc++/signal.h>
#include <string>
#include <string_view>
#include <vector>

namespace web {

enum class DownloadState { running, finished, failed };

// An engine or system error as plain data: the name of its error domain (what GLib calls the
// quark's string) and its code in that domain.
struct DownloadError {
    std::string domain;
    int code = 0;
};

// Names and codes of the error domains downloads fail with. The engine glue checks the codes
// against the libraries' own headers.
namespace download_error {
    inline constexpr std::string_view kIo = "g-io-error-quark";
    inline constexpr std::string_view kResolver = "g-resolver-error-quark";
    inline constexpr std::string_view kTls = "g-tls-error-quark";
    inline constexpr std::string_view kEngineDownload = "WebKitDownloadError";
    inline constexpr std::string_view kEngineNetwork = "WebKitNetworkError";

    inline constexpr int kIoNotFound = 1;
    inline constexpr int kIoNoSpace = 12;
    inline constexpr int kIoPermissionDenied = 14;
    inline constexpr int kIoClosed = 18;
    inline constexpr int kIoCancelled = 19;
    inline constexpr int kIoReadOnly = 21;
    inline constexpr int kIoTimedOut = 24;
    inline constexpr int kIoHostNotFound = 28;
    inline constexpr int kIoPartialInput = 34;
    inline constexpr int kIoHostUnreachable = 37;
    inline constexpr int kIoNetworkUnreachable = 38;
    inline constexpr int kIoConnectionRefused = 39;
    inline constexpr int kIoConnectionClosed = 44;
    inline constexpr int kIoNotConnected = 45;

    inline constexpr int kEngineNetworkTransport = 300;
    inline constexpr int kEngineNetworkCancelled = 302;
    inline constexpr int kEngineNetworkFileDoesNotExist = 303;
    inline constexpr int kEngineDownloadCancelledByUser = 400;
    inline constexpr int kEngineDownloadDestination = 401;
} // namespace download_error

// The short Czech reason for `error`, to follow a colon: never the engine's own English text.
std::string downloadFailureReason(const DownloadError& error);

struct DownloadItem {
    std::uint64_t id = 0;
    // The name the file is saved under (before a free name is found in the Downloads folder).
    std::string fileName;
    // Where the download came from; a retry starts there again.
    std::string address;
    DownloadState state = DownloadState::running;
    // How much has arrived, in whole percent; none while the size is unknown.
    std::optional<int> percent;
    // Where the finished file is.
    std::string path;
    // Why it failed, as the Czech sentence shown in its row.
    std::string failure;

    bool operator==(const DownloadItem&) const = default;
};

// What the header bar's downloads button shows.
struct DownloadsLook {
    // Only once this run has a download.
    bool visible = false;
    // Some download still runs.
    bool running = false;
    // How far the running downloads are together (0 to 1, each counting the same), none while
    // the size of one of them is unknown.
    std::optional<double> fraction;
    // A download failed since the user last opened the list.
    bool attention = false;

    bool operator==(const DownloadsLook&) const = default;
};

// The Czech texts of the downloads button and its list.
struct DownloadTexts {
    static constexpr std::string_view kTitle = "Stahování";
    static constexpr std::string_view kOpen = "Otevřít";
    static constexpr std::string_view kShowInFolder = "Zobrazit ve složce";
    static constexpr std::string_view kRetry = "Zkusit znovu";

    // The line under a row's file name: progress while it runs, "Staženo" when it finished,
    // the failure sentence when it failed.
    static std::string status(const DownloadItem& item);
    // "Soubor „name“ se nepodařilo stáhnout: reason."
    static std::string failure(const std::string& fileName, const DownloadError& error);
};

class DownloadList {
public:
    // `opener` opens and shows finished files when the user asks.
    explicit DownloadList(std::shared_ptr<SystemOpener> opener);
    DownloadList(const DownloadList&) = delete;
    DownloadList& operator=(const DownloadList&) = delete;

    // A client left open all week would otherwise keep a row for every download it ever made:
    // beyond this many, the oldest that no longer run leave the list (their files stay).
    static constexpr std::size_t kKept = 30;

    // The downloads of this run, the newest first: every running one, and the newest finished
    // or failed ones up to kKept in all.
    base::Observable<std::vector<DownloadItem>> items;
    // A download failed since the user last looked at the list.
    base::Observable<bool> attention { false };

    // What the engine glue reports. An id the list does not know is ignored.
    // A download started from `address`; until `rename`, it is named after the address.
    std::uint64_t add(std::string address);
    void rename(std::uint64_t id, std::string fileName);
    // `total` is 0 when the size is unknown.
    void progress(std::uint64_t id, std::uint64_t received, std::uint64_t total);
    void finish(std::uint64_t id, std::string path);
    void fail(std::uint64_t id, const DownloadError& error);

    // What the user asks of a row.
    void open(std::uint64_t id);
    void showInFolder(std::uint64_t id);
    // A failed download with an address runs again from it: the row goes back to running and
    // `retryRequested` asks the engine glue to start it.
    void retry(std::uint64_t id);
    // The user opened the list and saw what it holds.
    void markSeen();

    sigc::signal<void(std::uint64_t id, std::string address)> retryRequested;

    // The button's look for these items (and the attention flag).
    static DownloadsLook lookOf(const std::vector<DownloadItem>& items, bool attention);

private:
    const DownloadItem* find(std::uint64_t id) const;
    template <typename Change> void change(std::uint64_t id, Change change);

    std::shared_ptr<SystemOpener> m_opener;
    std::uint64_t m_nextId = 1;
};

} // namespace web
