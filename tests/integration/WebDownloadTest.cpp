#include "support/gtk/WebPoolFixture.hpp"
#include "web/Downloads.hpp"

#include <adwaita.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Names only these tests use: the Downloads folder of the test HOME is shared by every test.
const std::vector<std::string> kOurNames = { "zprava-priloha.pdf", "zprava-priloha (2).pdf", "zprava-priloha (3).pdf",
    "Nabídka 1.pdf", "Nabídka 1 (2).pdf", "data.veltan", "vetrelec.txt", "prerusene.bin", "poznamky.html" };

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WebDownload : public WebPoolFixture {
protected:
    void SetUp() override
    {
        WebPoolFixture::SetUp();
        if (IsSkipped())
            return;
        folder = web::Downloads::downloadsFolder();
        removeOurFiles();
        server->serveHtml("/page", "<p>downloads</p><a id='save' download='poznamky.html' href='/notes'>save</a>");
        server->serveHtml("/notes", "<p>notes</p>");
        server->serve("/files/zprava", attachment("%PDF-1.4 zprava", "attachment; filename=\"zprava-priloha.pdf\""));
        server->serve("/files/nabidka",
            attachment(
                "%PDF-1.4 nabidka", "attachment; filename=\"Nabidka 1.pdf\"; filename*=UTF-8''Nab%C3%ADdka%201.pdf"));
        server->serve("/files/escape", attachment("escape", "attachment; filename=\"../../vetrelec.txt\""));
        WebTestResponse unknown;
        unknown.contentType = "application/x-veltan-unknown";
        unknown.body = "veltan data";
        server->serve("/files/data.veltan", unknown);
        server->breakOff("/files/broken", 100000);
    }

    void TearDown() override
    {
        if (!folder.empty())
            removeOurFiles();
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

    void removeOurFiles()
    {
        for (const auto& name : kOurNames) {
            std::error_code error;
            fs::remove(folder / name, error);
        }
    }

    // Sends the view to `path` and waits until `count` files in all have been delivered.
    bool download(WebKitWebView* view, const std::string& path, std::size_t count)
    {
        evaluate(view, "location.href = '" + path + "', true");
        return pumpUntil([&] { return opener->shown.size() >= count; });
    }

    fs::path folder;
};

} // namespace

TEST_F(WebDownload, AttachmentsLandInTheDownloadsFolderUnderFreeNames)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    ASSERT_TRUE(download(view, "/files/zprava", 1));
    ASSERT_TRUE(download(view, "/files/zprava", 2));
    EXPECT_EQ(
        opener->shown, (std::vector<std::string> { folder / "zprava-priloha.pdf", folder / "zprava-priloha (2).pdf" }));
    EXPECT_EQ(readFile(folder / "zprava-priloha.pdf"), "%PDF-1.4 zprava");
    EXPECT_EQ(readFile(folder / "zprava-priloha (2).pdf"), "%PDF-1.4 zprava");
    EXPECT_EQ(webkit_web_view_get_uri(view), server->hubURL("/page")) << "a download does not leave the page";
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_EQ(pool->downloads().pendingCount(), 0u);
}

TEST_F(WebDownload, ATypeTheViewCannotShowIsDownloaded)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    ASSERT_TRUE(download(view, "/files/data.veltan", 1));
    EXPECT_EQ(opener->shown, std::vector<std::string> { folder / "data.veltan" });
    EXPECT_EQ(readFile(folder / "data.veltan"), "veltan data");
}

TEST_F(WebDownload, ALinkThatAsksForADownloadSavesEvenAPageTheViewCouldShow)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    evaluate(view, "document.getElementById('save').click(), true");
    ASSERT_TRUE(pumpUntil([&] { return opener->shown.size() == 1; }));
    EXPECT_EQ(opener->shown, std::vector<std::string> { folder / "poznamky.html" });
    EXPECT_EQ(webkit_web_view_get_uri(view), server->hubURL("/page"));
}

TEST_F(WebDownload, SuggestedNamesStayInsideTheDownloadsFolder)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    ASSERT_TRUE(download(view, "/files/escape", 1));
    EXPECT_EQ(opener->shown, std::vector<std::string> { folder / "vetrelec.txt" });
}

TEST_F(WebDownload, TwoDownloadsAtOnceGetSeparateNames)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    // Frames that receive an attachment turn it into a download; both run at the same time.
    evaluate(view,
        "for (var i = 0; i < 2; ++i) { var f = document.createElement('iframe'); "
        "f.src = '/files/nabidka'; document.body.appendChild(f); } true");
    ASSERT_TRUE(pumpUntil([&] { return opener->shown.size() == 2; }));
    std::vector<std::string> shown = opener->shown;
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string> { folder / "Nabídka 1 (2).pdf", folder / "Nabídka 1.pdf" }));
}

TEST_F(WebDownload, AFailedDownloadShowsTheAlertAndLeavesNothing)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    evaluate(view, "location.href = '/files/broken', true");
    // The connection breaks once the download is under way.
    ASSERT_TRUE(pumpUntil([&] { return pool->downloads().pendingCount() == 1; }));
    server->resetBrokenConnections();
    AdwMessageDialog* alert = waitForMessageDialog("Soubor se nepodařilo stáhnout: ");
    ASSERT_TRUE(alert);
    EXPECT_GT(std::string(adw_message_dialog_get_heading(alert)).size(),
        std::string("Soubor se nepodařilo stáhnout: ").size())
        << "the reason follows";
    EXPECT_TRUE(adw_message_dialog_has_response(alert, "ok"));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(alert)), windows.front());
    adw_message_dialog_response(alert, "ok");
    EXPECT_FALSE(fs::exists(folder / "prerusene.bin"));
    EXPECT_TRUE(opener->shown.empty());
    EXPECT_EQ(pool->downloads().pendingCount(), 0u);
}

TEST_F(WebDownload, AFileThatCannotBeMovedIsShownWhereItIsAndNeverOpened)
{
    TempDir temporary;
    fs::path source = temporary.path() / "zprava.pdf";
    std::ofstream(source) << "%PDF-1.4";
    // A "folder" that is a plain file: nothing can be moved into it.
    fs::path notAFolder = temporary.path() / "not-a-folder";
    std::ofstream(notAFolder) << "";

    auto cancellable = base::GRef<GCancellable>::adopt(g_cancellable_new());
    base::spawn(web::Downloads::deliverDownload(source, notAFolder, opener, cancellable));
    ASSERT_TRUE(pumpUntil([&] { return !opener->shown.empty(); }));
    EXPECT_EQ(opener->shown, std::vector<std::string> { source.string() });
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_TRUE(fs::exists(source));
}
