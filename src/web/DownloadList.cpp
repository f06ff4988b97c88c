/*
 * Keeps this run's downloads as an observable vector, newest first, and turns engine errors into
 * short Czech sentences. The engine glue reports by id through add, rename, progress, finish and
 * fail. Each change copies the vector, edits one row and sets the whole vector back, so observers
 * always get a complete new list. open, showInFolder and retry act only on rows in the right
 * state, and retry hands the address back through retryRequested. lookOf derives the button's look
 * from the items and the attention flag, which fail raises and markSeen lowers.
 */
#include "web/DownloadList.hpp"

#include "base/Url.hpp"
#include "web/DownloadName.hpp"

#include <algorithm>

namespace web {
namespace {

    namespace code = download_error;

    constexpr const char* kInterrupted = "spojení se přerušilo";
    constexpr const char* kTimedOut = "server neodpověděl včas";
    constexpr const char* kUnreachable = "server není dostupný";
    constexpr const char* kOffline = "počítač není připojen k síti";
    constexpr const char* kInsecure = "zabezpečené spojení se nepodařilo ověřit";
    constexpr const char* kGone = "soubor na serveru není";
    constexpr const char* kNoSpace = "na disku není dost místa";
    constexpr const char* kNotWritable = "soubor nelze uložit";
    constexpr const char* kCancelled = "stahování bylo zrušeno";
    constexpr const char* kUnknown = "došlo k neočekávané chybě";

    // Several GIO codes share one reason; any code not listed gives the generic reason.
    const char* ioReason(int errorCode)
    {
        switch (errorCode) {
        case code::kIoPartialInput:
        case code::kIoConnectionClosed:
        case code::kIoClosed:
        case code::kIoNotConnected:
            return kInterrupted;
        case code::kIoTimedOut:
            return kTimedOut;
        case code::kIoHostNotFound:
        case code::kIoHostUnreachable:
        case code::kIoConnectionRefused:
            return kUnreachable;
        case code::kIoNetworkUnreachable:
            return kOffline;
        case code::kIoNotFound:
            return kGone;
        case code::kIoNoSpace:
            return kNoSpace;
        case code::kIoPermissionDenied:
        case code::kIoReadOnly:
            return kNotWritable;
        case code::kIoCancelled:
            return kCancelled;
        default:
            return kUnknown;
        }
    }

    // In the engine's download domain every code except the two listed counts as an interrupted
    // connection.
    const char* engineReason(const DownloadError& error)
    {
        if (error.domain == code::kEngineDownload) {
            if (error.code == code::kEngineDownloadCancelledByUser)
                return kCancelled;
            if (error.code == code::kEngineDownloadDestination)
                return kNotWritable;
            return kInterrupted;
        }
        switch (error.code) {
        case code::kEngineNetworkTransport:
            return kInterrupted;
        case code::kEngineNetworkCancelled:
            return kCancelled;
        case code::kEngineNetworkFileDoesNotExist:
            return kGone;
        default:
            return kUnknown;
        }
    }

    // A name to show before the engine suggests one: the address's last path segment.
    std::string nameFromAddress(const std::string& address)
    {
        // An address that does not parse is decoded whole, and plainFileName still keeps only what
        // follows its last slash or backslash.
        auto url = base::Url::parse(address);
        std::string path = url ? url->path() : address;
        return plainFileName(base::percentDecode(path));
    }

    // "45 %" with the non-breaking space Czech puts before the sign.
    std::string percentText(int percent) { return std::to_string(percent) + "\u00a0%"; }

} // namespace

// The domain decides first: any resolver error means an unreachable server and any TLS error an
// unverified connection, whatever the code; an unknown or empty domain gives the generic reason.
std::string downloadFailureReason(const DownloadError& error)
{
    if (error.domain == code::kIo)
        return ioReason(error.code);
    if (error.domain == code::kResolver)
        return kUnreachable;
    if (error.domain == code::kTls)
        return kInsecure;
    if (error.domain == code::kEngineDownload || error.domain == code::kEngineNetwork)
        return engineReason(error);
    return kUnknown;
}

std::string DownloadTexts::failure(const std::string& fileName, const DownloadError& error)
{
    return "Soubor „" + fileName + "“ se nepodařilo stáhnout: " + downloadFailureReason(error) + ".";
}

std::string DownloadTexts::status(const DownloadItem& item)
{
    switch (item.state) {
    case DownloadState::running:
        return item.percent ? "Stahuje se… " + percentText(*item.percent) : "Stahuje se…";
    case DownloadState::finished:
        return "Staženo";
    case DownloadState::failed:
        return item.failure;
    }
    // Reached only for a value outside the three states.
    return {};
}

DownloadList::DownloadList(std::shared_ptr<SystemOpener> opener)
    : m_opener(std::move(opener))
{
}

const DownloadItem* DownloadList::find(std::uint64_t id) const
{
    const auto& all = items.get();
    auto found = std::find_if(all.begin(), all.end(), [id](const DownloadItem& item) { return item.id == id; });
    return found == all.end() ? nullptr : &*found;
}

// The copy is set back whole, so observers hear once per change; an unknown id leaves items unset.
template <typename Change> void DownloadList::change(std::uint64_t id, Change change)
{
    auto all = items.get();
    auto found = std::find_if(all.begin(), all.end(), [id](const DownloadItem& item) { return item.id == id; });
    if (found == all.end())
        return;
    change(*found);
    items.set(std::move(all));
}

// Ids start at 1 and only grow, so a trimmed row's id is never given again in this run.
std::uint64_t DownloadList::add(std::string address)
{
    DownloadItem item;
    item.id = m_nextId++;
    item.fileName = nameFromAddress(address);
    item.address = std::move(address);
    auto all = items.get();
    all.insert(all.begin(), std::move(item));
    // The oldest ended downloads go first; one still running stays whatever its age.
    for (auto it = all.end(); all.size() > kKept && it != all.begin();) {
        --it;
        // Erasing returns the next element, and the following pass steps back from it, so the walk
        // goes on toward the front. With 31 rows and the last one running, the newest-but-one
        // ended row at the back goes instead; when every row runs, none goes and the list grows
        // past kKept.
        if (it->state != DownloadState::running)
            it = all.erase(it);
    }
    items.set(std::move(all));
    return m_nextId - 1;
}

void DownloadList::rename(std::uint64_t id, std::string fileName)
{
    const DownloadItem* item = find(id);
    // An unchanged name sets nothing, so observers are not told.
    if (!item || item->fileName == fileName)
        return;
    change(id, [&](DownloadItem& found) { found.fileName = std::move(fileName); });
}

void DownloadList::progress(std::uint64_t id, std::uint64_t received, std::uint64_t total)
{
    // Whole percent, rounded down and capped: 450 of 1000 bytes gives 45, more bytes than
    // announced give 100, and a total of 0 gives none.
    std::optional<int> percent;
    if (total > 0)
        percent = static_cast<int>(std::min<std::uint64_t>(received, total) * 100 / total);
    // The engine reports every block it receives; the list changes only with the whole percent.
    const DownloadItem* item = find(id);
    // Only running rows take progress, so a late report cannot undo finish or fail.
    if (!item || item->state != DownloadState::running || item->percent == percent)
        return;
    change(id, [&](DownloadItem& found) { found.percent = percent; });
}

// Percent becomes 100 so status and lookOf agree with the finished state.
void DownloadList::finish(std::uint64_t id, std::string path)
{
    change(id, [&](DownloadItem& found) {
        found.state = DownloadState::finished;
        found.percent = 100;
        found.path = std::move(path);
        found.failure.clear();
    });
}

void DownloadList::fail(std::uint64_t id, const DownloadError& error)
{
    // An unknown id must not raise attention, so it is checked first.
    if (!find(id))
        return;
    change(id, [&](DownloadItem& found) {
        found.state = DownloadState::failed;
        found.percent.reset();
        // Uses the row's current name, the one rename gave when the engine suggested one.
        found.failure = DownloadTexts::failure(found.fileName, error);
    });
    attention.set(true);
}

// Only a finished row has a path for the opener; other rows ignore the request.
void DownloadList::open(std::uint64_t id)
{
    const DownloadItem* item = find(id);
    if (item && item->state == DownloadState::finished)
        m_opener->openFile(item->path);
}

void DownloadList::showInFolder(std::uint64_t id)
{
    const DownloadItem* item = find(id);
    if (item && item->state == DownloadState::finished)
        m_opener->showFile(item->path);
}

void DownloadList::retry(std::uint64_t id)
{
    const DownloadItem* item = find(id);
    if (!item || item->state != DownloadState::failed || item->address.empty())
        return;
    std::string address = item->address;
    // Percent was reset by fail, so the row shows running without a number until progress arrives.
    change(id, [](DownloadItem& found) {
        found.state = DownloadState::running;
        found.failure.clear();
    });
    retryRequested.emit(id, std::move(address));
}

void DownloadList::markSeen() { attention.set(false); }

DownloadsLook DownloadList::lookOf(const std::vector<DownloadItem>& items, bool attention)
{
    DownloadsLook look;
    look.visible = !items.empty();
    look.attention = attention;
    int running = 0;
    int percentSum = 0;
    bool sizesKnown = true;
    for (const auto& item : items) {
        if (item.state != DownloadState::running)
            continue;
        ++running;
        if (item.percent)
            percentSum += *item.percent;
        else
            sizesKnown = false;
    }
    look.running = running > 0;
    // Each running download counts equally: two at 40 and 80 percent give 120 / 200 = 0.6.
    if (look.running && sizesKnown)
        look.fraction = percentSum / (100.0 * running);
    return look;
}

} // namespace web
