// Downloads as a worker meets them: files the hub offers land in the Downloads folder, a
// download whose connection drops is marked on the header bar's downloads button, and its row
// in the button's list fetches it again; the client's temporary folder keeps nothing of either.
#include "e2e/HubClientTest.hpp"
#include "e2e/Polling.hpp"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;
namespace fs = std::filesystem;

namespace e2e {
namespace {

    // Adwaita's warning colour in the light appearance: the downloads symbol's tint after a
    // failure the user has not looked at.
    constexpr Pixel kWarningColour { 0x9C, 0x6E, 0x03 };

    Area headerBar(const ScreenImage& image) { return { 0, 0, image.width(), looks::kHeaderBarHeight }; }

    bool isWarning(Pixel p) { return near(p, kWarningColour, 40); }

    std::string readFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The folders the client made for downloads in its temporary folder (named by a UUID).
    std::vector<std::string> downloadFolders(const fs::path& temporary)
    {
        static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
        std::vector<std::string> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(temporary, error)) {
            const std::string name = entry.path().filename().string();
            if (std::regex_match(name, uuid))
                found.push_back(name);
        }
        return found;
    }

    class Downloads : public HubClientTest {
    protected:
        void SetUp() override
        {
            HubClientTest::SetUp();
            if (IsSkipped() || HasFatalFailure())
                return;
            ASSERT_NO_FATAL_FAILURE(launchSignedIn(kWorker));
        }

        int hubRequests(const std::string& path)
        {
            int count = 0;
            for (const auto& entry : requests())
                count += textOf(entry, "host") == "hub" && textOf(entry, "path") == path;
            return count;
        }

        testing::AssertionResult waitForFile(const fs::path& file)
        {
            if (pollUntil([&] { return fs::exists(file); }, kStepTimeoutMs))
                return testing::AssertionSuccess();
            return testing::AssertionFailure() << file << " never appeared";
        }
    };

    TEST_F(Downloads, AFailedDownloadIsMarkedAndItsRowFetchesItAgain)
    {
        const fs::path saved = m_installation->downloadsFolder();
        const fs::path temporary = m_installation->temporaryFolder();

        // A file of a type no page can show: it is saved as it is.
        ASSERT_NO_FATAL_FAILURE(openAddress(hubAddress("/files/data.veltan")));
        ASSERT_TRUE(waitForFile(saved / "data.veltan"));
        EXPECT_EQ(readFile(saved / "data.veltan").rfind("VELTAN data", 0), 0u);

        // The connection of the next one drops halfway through the file.
        ASSERT_EQ(
            m_hub.post("fault", { { "path", "/files/priloha.pdf" }, { "cut_body", true }, { "times", 1 } }).status,
            204);
        ASSERT_NO_FATAL_FAILURE(openAddress(hubAddress("/files/priloha.pdf")));
        std::optional<std::pair<int, int>> button;
        ASSERT_TRUE(waitForLook("the downloads button marked by the failure", [&](const ScreenImage& image) {
            return (button = image.centreOf(headerBar(image), isWarning)).has_value();
        }));
        EXPECT_EQ(hubRequests("/files/priloha.pdf"), 1);
        EXPECT_FALSE(fs::exists(saved / "Nabídka 1.pdf"));
        EXPECT_EQ(downloadFolders(temporary), std::vector<std::string> {})
            << "the temporary folders of the finished and the failed download are gone";

        // The list opens from the button with the keyboard on its first button: the newest row
        // is the failed download, and that button is its "Zkusit znovu".
        ASSERT_NO_FATAL_FAILURE(focusMain());
        ASSERT_NO_FATAL_FAILURE(clickInMain(button->first, button->second));
        ASSERT_TRUE(waitForMenu()) << "the downloads list did not open";
        ASSERT_TRUE(waitForLook("the button without its mark once the list is open",
            [](const ScreenImage& image) { return image.count(headerBar(image), isWarning) == 0; }));
        ASSERT_NO_FATAL_FAILURE(press({ "Return" }));

        ASSERT_TRUE(pollUntil([&] { return hubRequests("/files/priloha.pdf") == 2; }, kStepTimeoutMs))
            << "the retry did not ask the hub again";
        ASSERT_TRUE(waitForFile(saved / "Nabídka 1.pdf"));
        ASSERT_TRUE(pollUntil(
            [&] { return readFile(saved / "Nabídka 1.pdf").find("%%EOF") != std::string::npos; }, kStepTimeoutMs))
            << "the whole file arrived";
        EXPECT_TRUE(pollUntil([&] { return downloadFolders(temporary).empty(); }, kStepTimeoutMs));
        EXPECT_FALSE(fs::exists(saved / "Nabídka 1 (2).pdf")) << "one file, saved once";
    }

} // namespace
} // namespace e2e
