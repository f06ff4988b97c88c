#include "web/DownloadList.hpp"
#include "support/core/RecordingOpener.hpp"
#include <algorithm>

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using web::DownloadError;
using web::DownloadItem;
using web::DownloadList;
using web::DownloadsLook;
using web::DownloadState;
using web::DownloadTexts;
namespace code = web::download_error;

namespace {

struct ListWithOpener {
    std::shared_ptr<testsupport::RecordingOpener> opener = std::make_shared<testsupport::RecordingOpener>();
    DownloadList list { opener };

    const DownloadItem& item(std::uint64_t id) const
    {
        for (const auto& item : list.items())
            if (item.id == id)
                return item;
        throw std::logic_error("no such item");
    }
};

const DownloadError kDropped { std::string(code::kIo), code::kIoPartialInput };

} // namespace

TEST(DownloadList, EngineAndSystemErrorsReadAsShortCzechReasons)
{
    struct Case {
        const char* name;
        DownloadError error;
        const char* reason;
    } cases[] = {
        { "body cut short", kDropped, "spojení se přerušilo" },
        { "peer closed", { std::string(code::kIo), code::kIoConnectionClosed }, "spojení se přerušilo" },
        { "engine transport failure", { std::string(code::kEngineNetwork), code::kEngineNetworkTransport },
            "spojení se přerušilo" },
        { "engine's own network failure", { std::string(code::kEngineDownload), 499 }, "spojení se přerušilo" },
        { "no answer in time", { std::string(code::kIo), code::kIoTimedOut }, "server neodpověděl včas" },
        { "refused", { std::string(code::kIo), code::kIoConnectionRefused }, "server není dostupný" },
        { "host unknown to the resolver", { std::string(code::kResolver), 0 }, "server není dostupný" },
        { "host not found", { std::string(code::kIo), code::kIoHostNotFound }, "server není dostupný" },
        { "offline", { std::string(code::kIo), code::kIoNetworkUnreachable }, "počítač není připojen k síti" },
        { "bad certificate", { std::string(code::kTls), 3 }, "zabezpečené spojení se nepodařilo ověřit" },
        { "file gone on the server", { std::string(code::kEngineNetwork), code::kEngineNetworkFileDoesNotExist },
            "soubor na serveru není" },
        { "disk full", { std::string(code::kIo), code::kIoNoSpace }, "na disku není dost místa" },
        { "folder not writable", { std::string(code::kIo), code::kIoPermissionDenied }, "soubor nelze uložit" },
        { "engine cannot write", { std::string(code::kEngineDownload), code::kEngineDownloadDestination },
            "soubor nelze uložit" },
        { "cancelled by the engine", { std::string(code::kEngineDownload), code::kEngineDownloadCancelledByUser },
            "stahování bylo zrušeno" },
        { "cancelled operation", { std::string(code::kIo), code::kIoCancelled }, "stahování bylo zrušeno" },
        { "other input/output error", { std::string(code::kIo), 0 }, "došlo k neočekávané chybě" },
        { "unknown domain", { "soup-session-error-quark", code::kIoPartialInput }, "došlo k neočekávané chybě" },
        { "no error at all", {}, "došlo k neočekávané chybě" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(web::downloadFailureReason(c.error), c.reason) << c.name;
    EXPECT_EQ(DownloadTexts::failure("zpráva.pdf", kDropped),
        "Soubor „zpráva.pdf“ se nepodařilo stáhnout: spojení se přerušilo.");
}

TEST(DownloadList, ARowGoesFromItsAddressToTheFinishedFileAndOpensOnlyThen)
{
    ListWithOpener fixture;
    auto& list = fixture.list;
    const auto id = list.add("http://localhost:8788/files/Nab%C3%ADdka%201.pdf?v=2");
    EXPECT_EQ(fixture.item(id).fileName, "Nabídka 1.pdf") << "named after the address until the engine names it";
    EXPECT_EQ(DownloadTexts::status(fixture.item(id)), "Stahuje se…");

    list.open(id);
    list.showInFolder(id);
    EXPECT_TRUE(fixture.opener->openedFiles.empty()) << "nothing to open while it runs";
    EXPECT_TRUE(fixture.opener->shown.empty());

    list.rename(id, "nabidka.pdf");
    list.progress(id, 450, 1000);
    EXPECT_EQ(fixture.item(id).percent, 45);
    EXPECT_EQ(DownloadTexts::status(fixture.item(id)), "Stahuje se… 45\u00a0%");

    list.finish(id, "/home/u/Stažené/nabidka (2).pdf");
    EXPECT_EQ(fixture.item(id).state, DownloadState::finished);
    EXPECT_EQ(DownloadTexts::status(fixture.item(id)), "Staženo");
    list.open(id);
    list.showInFolder(id);
    EXPECT_EQ(fixture.opener->openedFiles, std::vector<std::string> { "/home/u/Stažené/nabidka (2).pdf" });
    EXPECT_EQ(fixture.opener->shown, std::vector<std::string> { "/home/u/Stažené/nabidka (2).pdf" });
    EXPECT_FALSE(list.attention());
}

TEST(DownloadList, ProgressChangesTheListOnlyWithTheWholePercent)
{
    ListWithOpener fixture;
    auto& list = fixture.list;
    const auto id = list.add("http://hub/files/a.bin");
    int notices = 0;
    auto subscription = list.items.observe([&](const auto&) { ++notices; });
    for (std::uint64_t received : { 100, 200, 999, 1000, 1999, 2000 })
        list.progress(id, received, 100000);
    EXPECT_EQ(notices, 3) << "0 %, 1 % and 2 %";
    list.progress(id, 5000, 0);
    EXPECT_EQ(fixture.item(id).percent, std::nullopt) << "a size the server did not give";
    list.progress(42, 1, 2);
    EXPECT_EQ(notices, 4) << "an unknown download changes nothing";
}

TEST(DownloadList, AFailedRowNamesTheFileAndRetriesFromItsAddress)
{
    ListWithOpener fixture;
    auto& list = fixture.list;
    std::vector<std::pair<std::uint64_t, std::string>> retries;
    auto connection = list.retryRequested.connect(
        [&](std::uint64_t id, std::string address) { retries.emplace_back(id, address); });

    const auto id = list.add("http://hub/files/zprava");
    list.rename(id, "zpráva.pdf");
    list.progress(id, 10, 100);
    list.fail(id, kDropped);
    EXPECT_EQ(fixture.item(id).state, DownloadState::failed);
    EXPECT_EQ(
        DownloadTexts::status(fixture.item(id)), "Soubor „zpráva.pdf“ se nepodařilo stáhnout: spojení se přerušilo.");
    EXPECT_TRUE(list.attention());
    list.markSeen();
    EXPECT_FALSE(list.attention());

    list.open(id);
    EXPECT_TRUE(fixture.opener->openedFiles.empty()) << "a failed download has no file";

    list.retry(id);
    EXPECT_EQ(retries, (std::vector<std::pair<std::uint64_t, std::string>> { { id, "http://hub/files/zprava" } }));
    EXPECT_EQ(fixture.item(id).state, DownloadState::running);
    EXPECT_EQ(fixture.item(id).failure, "");
    list.retry(id);
    EXPECT_EQ(retries.size(), 1u) << "a running download is not started twice";

    list.finish(id, "/dl/zpráva.pdf");
    EXPECT_EQ(list.items().size(), 1u) << "the retry keeps its row";
    list.retry(id);
    EXPECT_EQ(retries.size(), 1u) << "nor is a finished one";
    connection.disconnect();
}

TEST(DownloadList, RowsAreListedNewestFirst)
{
    ListWithOpener fixture;
    auto& list = fixture.list;
    const auto first = list.add("http://hub/files/a.pdf");
    const auto second = list.add("http://hub/files/b.pdf");
    list.finish(first, "/dl/a.pdf");
    ASSERT_EQ(list.items().size(), 2u);
    EXPECT_EQ(list.items()[0].id, second);
    EXPECT_EQ(list.items()[1].id, first);
}

TEST(DownloadList, PastTheKeptNumberTheOldestEndedDownloadsLeaveAndARunningOneStays)
{
    ListWithOpener fixture;
    auto& list = fixture.list;
    const auto running = list.add("http://hub/files/bezi.pdf");
    const auto failed = list.add("http://hub/files/selhalo.pdf");
    list.fail(failed, kDropped);
    std::vector<std::uint64_t> finished;
    for (std::size_t i = 0; i < DownloadList::kKept; ++i) {
        finished.push_back(list.add("http://hub/files/" + std::to_string(i) + ".pdf"));
        list.finish(finished.back(), "/dl/" + std::to_string(i) + ".pdf");
    }
    const auto& items = list.items();
    ASSERT_EQ(items.size(), DownloadList::kKept);
    EXPECT_EQ(items.front().id, finished.back());
    EXPECT_EQ(items.back().id, running) << "still running, so kept whatever its age";
    auto listed = [&](std::uint64_t id) {
        return std::any_of(items.begin(), items.end(), [&](const DownloadItem& item) { return item.id == id; });
    };
    EXPECT_FALSE(listed(failed)) << "the oldest ended download leaves first";
    EXPECT_FALSE(listed(finished[0]));
    EXPECT_TRUE(listed(finished[1]));
}

TEST(DownloadList, TheButtonAppearsWithTheFirstDownloadAndShowsRunningProgress)
{
    auto item = [](DownloadState state, std::optional<int> percent) {
        DownloadItem made;
        made.state = state;
        made.percent = percent;
        return made;
    };
    using S = DownloadState;
    struct Case {
        const char* name;
        std::vector<DownloadItem> items;
        bool attention;
        DownloadsLook look;
    } cases[] = {
        { "no download yet", {}, false, { false, false, std::nullopt, false } },
        { "one running", { item(S::running, 40) }, false, { true, true, 0.4, false } },
        { "finished ones do not count", { item(S::running, 20), item(S::finished, 100), item(S::running, 60) }, false,
            { true, true, 0.4, false } },
        { "one size unknown", { item(S::running, 50), item(S::running, std::nullopt) }, false,
            { true, true, std::nullopt, false } },
        { "all ended, one failed unseen", { item(S::finished, 100), item(S::failed, std::nullopt) }, true,
            { true, false, std::nullopt, true } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadList::lookOf(c.items, c.attention), c.look) << c.name;
}
