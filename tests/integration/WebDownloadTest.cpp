/*
 * Checks how downloads started from pages in the fixture's views are saved, named, listed and
 * cleaned up. SetUp serves attachments with various Content-Disposition headers, a content type
 * the view cannot show, and a path the server breaks off. It also attaches EngineDestinations to
 * the engine's network session. Each test drives the view by setting location.href or clicking,
 * then waits on how many web::DownloadList items are in a given state. Results are checked through
 * saved paths, file contents, the system opener's records and the engine's temporary folders. The
 * last tests build a ui::DownloadsButton over the same list and drive its rows by widget name.
 */
#include "support/gtk/AwaitTask.hpp"
#include "support/gtk/WebPoolFixture.hpp"
#include "support/gtk/WidgetTree.hpp"
#include "ui/DownloadsButton.hpp"
#include "web/Downloads.hpp"

#include <adwaita.h>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a missing file gives an empty string.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary folders the engine was told to write into, as the engine reports them.
class EngineDestinations {
public:
    // For each download the session starts, a second handler records the parent folder of its
    // temporary destination. All connections are kept for the object's lifetime.
    explicit EngineDestinations(WebKitNetworkSession* session)
        : m_started(base::connectSignal<WebKitDownload*>(session, "download-started", [this](WebKitDownload* download) {
            m_created.push_back(base::connectSignal<const char*>(download, "created-destination",
                [this](const char* destination) { m_folders.insert(fs::path(destination).parent_path()); }));
        }))
    {
    }
    // A set, so two downloads that wrote into the same folder count once.
    const std::set<fs::path>& folders() const { return m_folders; }
    // Those still on disk.
    std::vector<fs::path> left() const
    {
        std::vector<fs::path> left;
        for (const auto& folder : m_folders) {
            // The error_code overload makes a failing check count as "gone" instead of throwing.
            std::error_code error;
            if (fs::exists(folder, error))
                left.push_back(folder);
        }
        return left;
    }

private:
    std::set<fs::path> m_folders;
    std::vector<base::SignalConnection> m_created;
    base::SignalConnection m_started;
};

class WebDownload : public WebPoolFixture {
protected:
    void SetUp() override
    {
        WebPoolFixture::SetUp();
        if (IsSkipped())
            return;
        folder = downloadsFolder();
        server->serveHtml("/page", "<p>downloads</p><a id='save' download='poznamky.html' href='/notes'>save</a>");
        server->serveHtml("/notes", "<p>notes</p>");
        server->serve("/files/zprava", attachment("%PDF-1.4 zprava", "attachment; filename=\"zprava-priloha.pdf\""));
        // The header carries both a plain filename and an encoded filename*. The tests expect the
        // decoded "Nabídka 1.pdf", so filename* is the one used.
        server->serve("/files/nabidka",
            attachment(
                "%PDF-1.4 nabidka", "attachment; filename=\"Nabidka 1.pdf\"; filename*=UTF-8''Nab%C3%ADdka%201.pdf"));
        // The suggested name climbs out with "../", yet the test expects only "vetrelec.txt"
        // inside the Downloads folder.
        server->serve("/files/escape", attachment("escape", "attachment; filename=\"../../vetrelec.txt\""));
        // With no Content-Disposition and a type the view cannot show, the file is named after the
        // last path segment, here "data.veltan".
        WebTestResponse unknown;
        unknown.contentType = "application/x-veltan-unknown";
        unknown.body = "veltan data";
        server->serve("/files/data.veltan", unknown);
        server->breakOff("/files/broken", 100000);
        // Attached after the base SetUp has built the pool and before any test starts a download,
        // so every destination is seen.
        destinations = std::make_unique<EngineDestinations>(pool->engine().networkSession());
    }

    void TearDown() override
    {
        // Released before the base TearDown, so its handlers are gone before the pool and its
        // session are torn down.
        destinations.reset();
        WebPoolFixture::TearDown();
    }

    static WebTestResponse attachment(std::string body, std::string disposition)
    {
        WebTestResponse response;
        response.contentType = "application/pdf";
        response.body = std::move(body);
        response.headers.emplace_back("Content-Disposition", std::move(disposition));
        return response;
    }

    web::DownloadList& list() { return pool->downloadList(); }

    std::size_t countIn(web::DownloadState state)
    {
        const auto& items = list().items();
        return std::count_if(
            items.begin(), items.end(), [&](const web::DownloadItem& item) { return item.state == state; });
    }

    // Where the finished downloads were saved, in the order they started.
    std::vector<std::string> savedPaths()
    {
        // The list holds items newest first, so inserting at the front reverses them. For example,
        // items [second, first] give paths [first, second], and only finished items are taken.
        std::vector<std::string> paths;
        for (const auto& item : list().items())
            if (item.state == web::DownloadState::finished)
                paths.insert(paths.begin(), item.path);
        return paths;
    }

    // Sends the view to `path` and waits until `count` downloads in all have finished.
    bool download(WebKitWebView* view, const std::string& path, std::size_t count)
    {
        // ", true" keeps the evaluation from waiting on the navigation.
        evaluate(view, "location.href = '" + path + "', true");
        // The count covers every finished item in the list, so a second download in the same test
        // passes 2, not 1.
        return pumpUntil([&] { return countIn(web::DownloadState::finished) >= count; });
    }

    // Starts the download at `path`, which the server breaks off, and waits until it failed.
    bool failedDownload(WebKitWebView* view, const std::string& path)
    {
        // This baseline makes the wait below end only on a new failure, not one left over from an
        // earlier call.
        const std::size_t failed = countIn(web::DownloadState::failed);
        evaluate(view, "location.href = '" + path + "', true");
        // The connection breaks once the download is under way.
        if (!pumpUntil([&] { return pool->downloads().pendingCount() == 1; }))
            return false;
        // The connection is cut only once the engine holds exactly one pending download, so the
        // break falls on a running download.
        server->resetBrokenConnections();
        return pumpUntil([&] { return countIn(web::DownloadState::failed) > failed; });
    }

    fs::path folder;
    std::unique_ptr<EngineDestinations> destinations;
};

GtkWidget* child(GtkWidget* row, const char* name) { return findByName(row, name); }

// Assumes the named child is a GtkLabel.
std::string text(GtkWidget* row, const char* name) { return gtk_label_get_text(GTK_LABEL(child(row, name))); }

// gtk_widget_is_visible also needs every ancestor to be visible, not just the child.
bool shown(GtkWidget* row, const char* name) { return gtk_widget_is_visible(child(row, name)); }

} // namespace

TEST_F(WebDownload, AttachmentsLandInTheDownloadsFolderUnderFreeNames)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    ASSERT_TRUE(download(view, "/files/zprava", 1));
    ASSERT_TRUE(download(view, "/files/zprava", 2));
    EXPECT_EQ(
        savedPaths(), (std::vector<std::string> { folder / "zprava-priloha.pdf", folder / "zprava-priloha (2).pdf" }));
    EXPECT_EQ(readFile(folder / "zprava-priloha.pdf"), "%PDF-1.4 zprava");
    EXPECT_EQ(readFile(folder / "zprava-priloha (2).pdf"), "%PDF-1.4 zprava");
    EXPECT_EQ(webkit_web_view_get_uri(view), server->hubURL("/page")) << "a download does not leave the page";
    // fileName holds the suggested name, so the newest item still reads "zprava-priloha.pdf"
    // although it was saved as "zprava-priloha (2).pdf".
    EXPECT_EQ(list().items().front().fileName, "zprava-priloha.pdf");
    // The list is where the user finds the files: nothing is opened or shown by itself.
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_TRUE(opener->openedFiles.empty());
    EXPECT_TRUE(opener->shown.empty());
    EXPECT_EQ(pool->downloads().pendingCount(), 0u);
    // Two downloads give two temporary folders, and after each finished file moved out, its folder
    // was removed.
    EXPECT_EQ(destinations->folders().size(), 2u) << "each download had a folder of its own";
    EXPECT_EQ(destinations->left(), std::vector<fs::path> {}) << "and it went once the file was moved";
}

TEST_F(WebDownload, ATypeTheViewCannotShowIsDownloaded)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    ASSERT_TRUE(download(view, "/files/data.veltan", 1));
    EXPECT_EQ(savedPaths(), std::vector<std::string> { folder / "data.veltan" });
    EXPECT_EQ(readFile(folder / "data.veltan"), "veltan data");
}

TEST_F(WebDownload, ALinkThatAsksForADownloadSavesEvenAPageTheViewCouldShow)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    evaluate(view, "document.getElementById('save').click(), true");
    ASSERT_TRUE(pumpUntil([&] { return countIn(web::DownloadState::finished) == 1; }));
    // The link's download attribute forces saving the HTML page and supplies the name
    // "poznamky.html".
    EXPECT_EQ(savedPaths(), std::vector<std::string> { folder / "poznamky.html" });
    EXPECT_EQ(webkit_web_view_get_uri(view), server->hubURL("/page"));
}

TEST_F(WebDownload, SuggestedNamesStayInsideTheDownloadsFolder)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    ASSERT_TRUE(download(view, "/files/escape", 1));
    EXPECT_EQ(savedPaths(), std::vector<std::string> { folder / "vetrelec.txt" });
}

TEST_F(WebDownload, TwoDownloadsAtOnceGetSeparateNames)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    // Frames that receive an attachment turn it into a download; both run at the same time.
    evaluate(view,
        "for (var i = 0; i < 2; ++i) { var f = document.createElement('iframe'); "
        "f.src = '/files/nabidka'; document.body.appendChild(f); } true");
    // Waits for both because the two frames finish in no fixed order.
    ASSERT_TRUE(pumpUntil([&] { return countIn(web::DownloadState::finished) == 2; }));
    std::vector<std::string> saved = savedPaths();
    // Sorting fixes the order: after the shared "Nabídka 1", ' ' sorts before '.', so the " (2)"
    // name comes first.
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, (std::vector<std::string> { folder / "Nabídka 1 (2).pdf", folder / "Nabídka 1.pdf" }));
    EXPECT_EQ(destinations->folders().size(), 2u);
    EXPECT_EQ(destinations->left(), std::vector<fs::path> {});
}

TEST_F(WebDownload, AFailedDownloadIsListedWithItsCzechReasonAndLeavesNothing)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    ASSERT_TRUE(failedDownload(view, "/files/broken"));
    const web::DownloadItem& failed = list().items().front();
    EXPECT_EQ(failed.failure, "Soubor „prerusene.bin“ se nepodařilo stáhnout: spojení se přerušilo.");
    EXPECT_EQ(failed.address, server->hubURL("/files/broken"));
    // An unseen failure raises the list's attention flag, which the button shows as a warning.
    EXPECT_TRUE(list().attention());
    EXPECT_EQ(findMessageDialog(), nullptr) << "the list tells of it, no alert";
    EXPECT_FALSE(fs::exists(folder / "prerusene.bin"));
    EXPECT_EQ(destinations->folders().size(), 1u);
    // Neither the partly written file nor its temporary folder may remain.
    EXPECT_EQ(destinations->left(), std::vector<fs::path> {}) << "the partly written file went with its folder";
    EXPECT_TRUE(opener->shown.empty());
    EXPECT_EQ(pool->downloads().pendingCount(), 0u);
}

TEST_F(WebDownload, ADownloadStillUnderWayWhenTheClientQuitsLeavesNoFolder)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    evaluate(view, "location.href = '/files/broken', true");
    // Waits until the download is pending and its temporary folder exists on disk, so the teardown
    // below has something to remove.
    ASSERT_TRUE(pumpUntil([&] { return pool->downloads().pendingCount() == 1 && !destinations->left().empty(); }));
    // The pool goes with the application's shared state when the last window has closed.
    for (GtkWindow* shown : windows)
        gtk_window_destroy(shown);
    windows.clear();
    // Destroying the pool with the download still running must remove that download's temporary
    // folder.
    pool.reset();
    EXPECT_EQ(destinations->folders().size(), 1u);
    EXPECT_EQ(destinations->left(), std::vector<fs::path> {});
    server->resetBrokenConnections();
}

TEST_F(WebDownload, TheListOpensTheFinishedFileAndRetriesTheFailedOneInTheSameSession)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    ASSERT_TRUE(download(view, "/files/zprava", 1));
    server->breakOff("/files/kolisave", 100000);
    ASSERT_TRUE(failedDownload(view, "/files/kolisave"));
    const auto& items = list().items();
    ASSERT_EQ(items.size(), 2u);
    // Newest first: index 0 is the failed download and index 1 the earlier finished one.
    const std::uint64_t failedId = items[0].id;
    const std::uint64_t finishedId = items[1].id;

    ui::DownloadsButton button(list());
    // The button is put in a window so it can be mapped and its popover can open.
    window(button.widget());
    EXPECT_TRUE(gtk_widget_get_visible(button.widget()));
    GtkWidget* icon = findByType(button.widget(), GTK_TYPE_IMAGE);
    EXPECT_TRUE(gtk_widget_has_css_class(icon, "warning")) << "a failure the user has not seen";
    gtk_menu_button_popup(GTK_MENU_BUTTON(button.widget()));
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(button.popover()); }));
    // Mapping the popover counts as the user having seen the failure, which clears the warning.
    EXPECT_FALSE(gtk_widget_has_css_class(icon, "warning"));

    // Newest first: the failed download, then the finished one.
    GtkWidget* failedRow = button.rowOf(failedId);
    GtkWidget* finishedRow = button.rowOf(finishedId);
    ASSERT_TRUE(failedRow && finishedRow);
    EXPECT_EQ(gtk_list_box_row_get_index(GTK_LIST_BOX_ROW(failedRow)), 0);
    EXPECT_EQ(gtk_list_box_row_get_index(GTK_LIST_BOX_ROW(finishedRow)), 1);
    EXPECT_EQ(text(failedRow, "download-name"), "prerusene.bin");
    EXPECT_EQ(
        text(failedRow, "download-status"), "Soubor „prerusene.bin“ se nepodařilo stáhnout: spojení se přerušilo.");
    EXPECT_TRUE(shown(failedRow, "download-retry"));
    EXPECT_FALSE(shown(failedRow, "download-open"));
    EXPECT_EQ(text(finishedRow, "download-name"), "zprava-priloha.pdf");
    EXPECT_EQ(text(finishedRow, "download-status"), "Staženo");
    EXPECT_FALSE(shown(finishedRow, "download-retry"));
    EXPECT_FALSE(shown(finishedRow, "download-progress"));

    // The buttons are triggered by emitting "clicked" directly; the opener records the calls
    // instead of launching anything.
    g_signal_emit_by_name(child(finishedRow, "download-open"), "clicked");
    g_signal_emit_by_name(child(finishedRow, "download-show"), "clicked");
    EXPECT_EQ(opener->openedFiles, std::vector<std::string> { folder / "zprava-priloha.pdf" });
    EXPECT_EQ(opener->shown, std::vector<std::string> { folder / "zprava-priloha.pdf" });

    // The server answers again; the retry asks the same address once more, from the session
    // that keeps the pages' cookies, and the row follows it to the end.
    server->serve("/files/kolisave", attachment("%PDF-1.4 kolisave", "attachment; filename=\"kolisave.pdf\""));
    g_signal_emit_by_name(child(failedRow, "download-retry"), "clicked");
    // The retry button hides as soon as the retry starts.
    EXPECT_FALSE(shown(failedRow, "download-retry"));
    ASSERT_TRUE(pumpUntil([&] { return countIn(web::DownloadState::finished) == 2; }));
    EXPECT_EQ(list().items().size(), 2u) << "the retry keeps its row";
    // The retried download reuses the failed item's id and row, and it is updated in place with
    // the new name and path.
    EXPECT_EQ(list().items()[0].id, failedId);
    EXPECT_EQ(list().items()[0].path, folder / "kolisave.pdf");
    EXPECT_EQ(readFile(folder / "kolisave.pdf"), "%PDF-1.4 kolisave");
    EXPECT_EQ(text(failedRow, "download-name"), "kolisave.pdf");
    EXPECT_EQ(text(failedRow, "download-status"), "Staženo");
    EXPECT_TRUE(shown(failedRow, "download-open"));
    EXPECT_EQ(server->requestCount("/files/kolisave"), 2);
    // Three temporary folders: the first download, the failed one and the retry.
    EXPECT_EQ(destinations->folders().size(), 3u);
    EXPECT_EQ(destinations->left(), std::vector<fs::path> {});

    // A week's downloads later the two oldest rows have left the popover, the newest stay.
    for (std::size_t i = 0; i + 1 < web::DownloadList::kKept; ++i) {
        const auto id = list().add("http://hub/files/" + std::to_string(i) + ".pdf");
        list().finish(id, "/dl/" + std::to_string(i) + ".pdf");
    }
    const auto newest = list().add("http://hub/files/nejnovejsi.pdf");
    EXPECT_EQ(button.rowOf(finishedId), nullptr);
    EXPECT_EQ(button.rowOf(failedId), nullptr);
    ASSERT_TRUE(button.rowOf(newest));
    EXPECT_EQ(gtk_list_box_row_get_index(GTK_LIST_BOX_ROW(button.rowOf(newest))), 0);
    EXPECT_EQ(gtk_list_box_row_get_index(GTK_LIST_BOX_ROW(button.rowOf(list().items().back().id))),
        static_cast<int>(web::DownloadList::kKept) - 1);
}

TEST_F(WebDownload, EngineAndSystemErrorsReachTheListByTheirDomains)
{
    struct Case {
        GQuark domain;
        int code;
        const char* reason;
    } cases[] = {
        { G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "spojení se přerušilo" },
        { WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, "spojení se přerušilo" },
        { WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION, "soubor nelze uložit" },
        { WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER, "stahování bylo zrušeno" },
        { G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "server není dostupný" },
        { G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, "zabezpečené spojení se nepodařilo ověřit" },
    };
    for (const auto& c : cases) {
        // The English message is never consulted; only the domain and code choose the Czech
        // reason.
        GError* error = g_error_new_literal(c.domain, c.code, "English text never shown");
        EXPECT_EQ(web::downloadFailureReason(web::downloadErrorOf(error)), c.reason) << g_quark_to_string(c.domain);
        g_error_free(error);
    }
}

TEST_F(WebDownload, AFileThatCannotBeMovedStaysWhereItIsAndIsNeverOpened)
{
    // The Downloads "folder" is a plain file: nothing can be moved into it.
    std::error_code error;
    fs::remove_all(folder, error);
    // A regular file takes the Downloads folder's place, so moving a finished download into it
    // must fail.
    std::ofstream(folder) << "";
    WebKitWebView* view = show(section("ukoly", "/page"));
    ASSERT_TRUE(download(view, "/files/zprava", 1));

    // The finished row has the file where the engine wrote it, which stays until the client
    // quits; nothing was opened or shown by itself.
    const auto saved = savedPaths();
    ASSERT_EQ(saved.size(), 1u);
    // The file stays in the engine's temporary location under its suggested name, and the list
    // points there.
    EXPECT_NE(fs::path(saved.front()).parent_path(), folder);
    EXPECT_EQ(fs::path(saved.front()).filename(), "zprava-priloha.pdf");
    EXPECT_EQ(readFile(saved.front()), "%PDF-1.4 zprava");
    EXPECT_TRUE(fs::is_regular_file(folder)) << "the plain file was left as it was";
    EXPECT_TRUE(opener->openedFiles.empty());
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_TRUE(opener->shown.empty());
}
