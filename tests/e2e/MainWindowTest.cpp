// The signed-in window of the real client as a worker uses it: the sidebar with the sections
// of the role and the projects, the first page signed in, a project page, the unread badge
// and the search field.
#include "e2e/HubClientTest.hpp"
#include "e2e/Polling.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;

namespace e2e {
namespace {

    struct Project {
        std::string id;
        std::string name;
    };

    // The first twelve of the fourteen projects the hub pages report, in their order.
    const std::vector<Project> kFirstTwelveProjects {
        { "skola-brno", "Rekonstrukce školy Brno" },
        { "bytovy-dum-olomouc", "Bytový dům Olomouc" },
        { "hala-zlin", "Výrobní hala Zlín" },
        { "kancelare-praha", "Kanceláře Praha 4" },
        { "zahrada-jihlava", "Zimní zahrada Jihlava" },
        { "fasada-ostrava", "Fasáda Ostrava-Poruba" },
        { "okna-plzen", "Výměna oken Plzeň" },
        { "pergola-tabor", "Pergola Tábor" },
        { "sklad-kladno", "Sklad Kladno" },
        { "skolka-liberec", "Mateřská škola Liberec" },
        { "hotel-krumlov", "Hotel Český Krumlov" },
        { "vila-karlovy-vary", "Vila Karlovy Vary" },
    };

    // The dot of the first project ("#3B82F6").
    constexpr Pixel kFirstProjectColour { 0x3B, 0x82, 0xF6 };
    constexpr int kSidebarWidth = 200;

    std::set<std::string> pagesRequested(const json& log)
    {
        std::set<std::string> paths;
        for (const auto& entry : log) {
            if (textOf(entry, "host") == "hub" && textOf(entry, "method") == "GET")
                paths.insert(textOf(entry, "path"));
        }
        return paths;
    }

    bool sidebarShowsProjects(const ScreenImage& image)
    {
        const Area sidebar { 0, looks::kHeaderBarHeight, kSidebarWidth, image.height() };
        return image.count(sidebar, [](Pixel p) { return near(p, kFirstProjectColour, 8); }) > 10;
    }

    class MainWindow : public HubClientTest {
    protected:
        void SetUp() override
        {
            HubClientTest::SetUp();
            if (IsSkipped() || HasFatalFailure())
                return;
            ASSERT_NO_FATAL_FAILURE(launchSignedIn(kWorker));
            // The first page reports the projects once it has loaded; then the sidebar lists
            // them under "Úkoly".
            ASSERT_TRUE(waitForLook("the projects in the sidebar", sidebarShowsProjects));
        }

        // The window's settings as the client keeps them (a key file in its private home).
        std::string settingsText() const
        {
            std::ifstream file(m_installation->root() / "home/.config/cz.veltan.Hub/settings.ini");
            std::stringstream text;
            text << file.rdbuf();
            return text.str();
        }

        testing::AssertionResult waitForSize(int width, int height)
        {
            if (pollUntil(
                    [&] {
                        auto window = mainWindow();
                        return window && window->width == width && window->height == height;
                    },
                    kStepTimeoutMs))
                return testing::AssertionSuccess();
            auto window = mainWindow();
            return testing::AssertionFailure() << "the window is " << (window ? window->width : 0) << " × "
                                               << (window ? window->height : 0) << ", not " << width << " × " << height;
        }

        // The unread count the page reports after one of its buttons was pressed.
        static std::function<bool(const json&)> unread(int count)
        {
            return [count](const json& report) {
                return textOf(report, "event") == "posted" && report.contains("message")
                    && textOf(report["message"], "type") == "unread" && report["message"].contains("count")
                    && report["message"]["count"] == count;
            };
        }
    };

    TEST_F(MainWindow, AWorkerSeesOverviewTasksInstallationsAndSettings)
    {
        // The sidebar has the keyboard. Walking it row by row titles the window after each row
        // and loads the row's page: the worker's four sections, and under "Úkoly" twelve
        // projects and the all-projects row. Each step waits for its page, as a person reading
        // the pages would.
        struct Row {
            std::string title;
            std::string path;
        };
        std::vector<Row> rows { { "Přehled", "/" }, { "Úkoly", "/ukoly" } };
        for (const auto& project : kFirstTwelveProjects)
            rows.push_back({ project.name, "/ukoly/projekty/" + project.id });
        rows.insert(rows.end(),
            { { "Projekty", "/ukoly/projekty" }, { "Montáže", "/montaze" }, { "Nastavení", "/nastaveni" } });

        ASSERT_NO_FATAL_FAILURE(focusMain());
        ASSERT_NO_FATAL_FAILURE(press({ "Home" }));
        ASSERT_TRUE(waitForTitle(rows.front().title));
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const auto reported = markReports();
            ASSERT_NO_FATAL_FAILURE(press({ "Down" }));
            ASSERT_TRUE(waitForTitle(rows[i].title)) << "row " << i;
            ASSERT_TRUE(waitForReport([&](const json& report) { return isLoaded(report, rows[i].path); }, reported))
                << "the page " << rows[i].path << " did not load";
        }

        // No section outside the role was asked for.
        const auto seen = pagesRequested(requests());
        for (const char* hidden : { "/zakazky", "/nabidky", "/zakaznici", "/reporty", "/finance", "/provoz" })
            EXPECT_EQ(seen.count(hidden), 0u) << hidden;
    }

    TEST_F(MainWindow, QuickStepsThroughTheSidebarEndOnTheLastRowsPage)
    {
        // Keys faster than pages load: sections are shown and hidden while their first pages
        // are still starting. The client keeps running and the row the keys end on is shown.
        ASSERT_NO_FATAL_FAILURE(focusMain());
        const auto steps = markReports();
        ASSERT_NO_FATAL_FAILURE(press({ "Home", "Down", "End", "Up", "Up", "Down", "Down", "Up" }));
        ASSERT_TRUE(waitForTitle("Montáže"));
        ASSERT_TRUE(waitForReport([](const json& report) { return isLoaded(report, "/montaze"); }, steps))
            << "the page /montaze did not load";
        // The keyboard is still in the sidebar after all the switching. The settings page may
        // have loaded already while End passed over it: its section keeps that view.
        ASSERT_NO_FATAL_FAILURE(press({ "Down" }));
        ASSERT_TRUE(waitForTitle("Nastavení"));
        ASSERT_TRUE(waitForReport([](const json& report) { return isLoaded(report, "/nastaveni"); }, steps));
    }

    TEST_F(MainWindow, TheFirstPageStartsSignedIn)
    {
        auto loaded = waitForReport([](const json& report) { return isLoaded(report, "/"); }, launchMark());
        ASSERT_TRUE(loaded) << "the first page did not report its load";
        EXPECT_EQ((*loaded)["signedIn"], true);
        EXPECT_EQ((*loaded)["email"], kWorker);
        EXPECT_EQ((*loaded)["bridge"], true);

        // From the first page request on, nobody asked the backend to sign in or to refresh:
        // the page found its session already in place.
        const json log = requests();
        auto first = std::find_if(log.begin(), log.end(),
            [](const json& entry) { return textOf(entry, "host") == "hub" && textOf(entry, "path") == "/"; });
        ASSERT_NE(first, log.end());
        for (auto entry = first; entry != log.end(); ++entry) {
            EXPECT_FALSE(textOf(*entry, "host") == "backend" && textOf(*entry, "path").rfind("/auth/", 0) == 0)
                << entry->dump();
        }
    }

    TEST_F(MainWindow, AProjectRowOpensTheProjectPage)
    {
        ASSERT_NO_FATAL_FAILURE(focusMain());
        const auto from = markReports();
        ASSERT_NO_FATAL_FAILURE(press({ "Home", "Down", "Down" }));
        ASSERT_TRUE(waitForTitle(kFirstTwelveProjects.front().name));
        auto loaded
            = waitForReport([](const json& report) { return isLoaded(report, "/ukoly/projekty/skola-brno"); }, from);
        ASSERT_TRUE(loaded) << "the project page did not load";
        EXPECT_EQ((*loaded)["signedIn"], true);
    }

    TEST_F(MainWindow, TheProjectPagesLinkOpensInTheBrowser)
    {
        // The desktop's browser for http(s) in the client's private home: one that only notes
        // the address it was given.
        const auto home = m_installation->root() / "home";
        const auto opened = m_installation->root() / "browser-opened";
        std::filesystem::create_directories(home / ".local/share/applications");
        std::filesystem::create_directories(home / ".config");
        std::ofstream(home / ".local/share/applications/test-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test browser\n"
            << "Exec=sh -c 'printf %s \"$1\" > " << opened.string() << ".part && mv " << opened.string() << ".part "
            << opened.string() << "' sh %u\n"
            << "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
        std::ofstream(home / ".config/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n"
            << "x-scheme-handler/https=test-browser.desktop\n";

        ASSERT_NO_FATAL_FAILURE(focusMain());
        ASSERT_NO_FATAL_FAILURE(press({ "Home", "Down", "Down" }));
        ASSERT_TRUE(waitForTitle(kFirstTwelveProjects.front().name));
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+shift+o" }));
        ASSERT_TRUE(pollUntil([&] { return std::filesystem::exists(opened); }, kStepTimeoutMs))
            << "no browser was asked to open the page" << clientFailure();
        std::ifstream file(opened);
        std::stringstream address;
        address << file.rdbuf();
        EXPECT_EQ(address.str(), hubAddress("/ukoly/projekty/skola-brno"));
    }

    TEST_F(MainWindow, TheUnreadBadgeFollowsThePage)
    {
        // Every page reports three unread notifications when it loads.
        ASSERT_TRUE(waitForReport([](const json& report) { return isLoaded(report, "/"); }, launchMark()));
        ASSERT_TRUE(
            waitForLook("the red badge", [](const ScreenImage& image) { return looks::badgePixels(image) > 20; }));

        // Clicking into the search field hands the keyboard to the page (with an empty search,
        // which the page reports). There the first two buttons are "Přidat nepřečtené" and
        // "Označit vše jako přečtené".
        auto window = mainWindow();
        ASSERT_TRUE(window);
        ASSERT_NO_FATAL_FAILURE(focusMain());
        auto from = markReports();
        ASSERT_NO_FATAL_FAILURE(clickInMain(window->width / 2, looks::kHeaderBarHeight / 2));
        ASSERT_TRUE(waitForReport([](const json& report) { return isCommand(report, "/"); }, from));
        from = markReports();
        ASSERT_NO_FATAL_FAILURE(press({ "Tab", "Tab", "Return" }));
        auto unread = [](int count) {
            return [count](const json& report) {
                return textOf(report, "event") == "posted" && report.contains("message")
                    && textOf(report["message"], "type") == "unread" && report["message"].contains("count")
                    && report["message"]["count"] == count;
            };
        };
        ASSERT_TRUE(waitForReport(unread(0), from)) << "the page did not clear its unread count";
        EXPECT_TRUE(waitForLook("no badge", [](const ScreenImage& image) { return looks::badgePixels(image) == 0; }));

        from = markReports();
        ASSERT_NO_FATAL_FAILURE(press({ "shift+Tab", "Return" }));
        ASSERT_TRUE(waitForReport(unread(1), from)) << "the page did not raise its unread count";
        EXPECT_TRUE(
            waitForLook("the red badge", [](const ScreenImage& image) { return looks::badgePixels(image) > 20; }));
    }

    TEST_F(MainWindow, ClickingIntoTheSearchFieldSendsASearchToThePage)
    {
        ASSERT_TRUE(waitForReport([](const json& report) { return isLoaded(report, "/"); }, launchMark()));
        auto window = mainWindow();
        ASSERT_TRUE(window);
        ASSERT_NO_FATAL_FAILURE(focusMain());
        // The search field sits in the middle of the header bar.
        const auto from = markReports();
        ASSERT_NO_FATAL_FAILURE(clickInMain(window->width / 2, looks::kHeaderBarHeight / 2));
        auto command = waitForReport([](const json& report) { return isCommand(report, "/"); }, from);
        ASSERT_TRUE(command) << "the page received no command";
        EXPECT_EQ((*command)["command"], (json { { "type", "search" } }));
    }

    TEST_F(MainWindow, ThePagesOwnLinkToTheProjectListMovesTheSelectionAndTitle)
    {
        ASSERT_NO_FATAL_FAILURE(focusMain());
        const auto opened = markReports();
        ASSERT_NO_FATAL_FAILURE(press({ "Home", "Down", "Down" }));
        ASSERT_TRUE(waitForTitle(kFirstTwelveProjects.front().name));
        ASSERT_TRUE(
            waitForReport([](const json& report) { return isLoaded(report, "/ukoly/projekty/skola-brno"); }, opened));

        // The project page's "Zpět na všechny projekty" is the first link on it.
        std::optional<std::pair<int, int>> link;
        ASSERT_TRUE(waitForLook("the page's link back to all projects", [&](const ScreenImage& image) {
            link = looks::firstLinkCentre(image,
                { kSidebarWidth + 20, looks::kHeaderBarHeight, image.width() - kSidebarWidth - 20,
                    image.height() - looks::kHeaderBarHeight });
            return link.has_value();
        }));
        const auto reported = markReports();
        ASSERT_NO_FATAL_FAILURE(clickInMain(link->first, link->second));
        ASSERT_TRUE(waitForReport([](const json& report) { return isLoaded(report, "/ukoly/projekty"); }, reported))
            << "the link did not lead to the project list";
        EXPECT_TRUE(waitForTitle("Projekty"));

        // The sidebar followed without loading the page a second time.
        int listLoads = 0;
        for (const auto& entry : requests())
            listLoads += textOf(entry, "host") == "hub" && textOf(entry, "path") == "/ukoly/projekty";
        EXPECT_EQ(listLoads, 1);

        // The selected row is now "Všechny projekty (14)": F6 takes the keyboard back to it, and
        // the next row down is "Montáže".
        ASSERT_NO_FATAL_FAILURE(press({ "F6" }));
        ASSERT_NO_FATAL_FAILURE(press({ "Down" }));
        EXPECT_TRUE(waitForTitle("Montáže"));
    }

    TEST_F(MainWindow, TheSidebarIsOneTabStopAndF6CyclesSidebarHeaderAndPage)
    {
        ASSERT_TRUE(waitForReport([](const json& report) { return isLoaded(report, "/"); }, launchMark()));
        ASSERT_NO_FATAL_FAILURE(focusMain());

        // Tab leaves the sidebar for the page at once, without selecting another row, and the
        // next Tab is the page's own: its first control on the overview is "Přidat nepřečtené"
        // (three unread become four).
        const auto from = markReports();
        ASSERT_NO_FATAL_FAILURE(press({ "Tab", "Tab", "Return" }));
        ASSERT_TRUE(waitForReport(unread(4), from)) << "Tab did not reach the page";
        EXPECT_EQ(title(), "Přehled");

        // F6 from the page goes round to the sidebar, whose arrows walk the rows.
        ASSERT_NO_FATAL_FAILURE(press({ "F6", "Down" }));
        ASSERT_TRUE(waitForTitle("Úkoly"));

        // From the sidebar, F6 reaches the header bar: its new-item menu opens with Return.
        ASSERT_NO_FATAL_FAILURE(press({ "F6", "Return" }));
        ASSERT_TRUE(waitForMenu()) << "F6 did not reach the header bar";
        ASSERT_NO_FATAL_FAILURE(press({ "Escape" }));
        ASSERT_TRUE(waitForMenu(false));

        // Shift+Tab from the sidebar reaches the header bar's last item, the main menu.
        ASSERT_NO_FATAL_FAILURE(press({ "shift+F6", "Up" }));
        ASSERT_TRUE(waitForTitle("Přehled")) << "shift+F6 from the header bar did not reach the sidebar";
        ASSERT_NO_FATAL_FAILURE(press({ "shift+Tab", "Return" }));
        ASSERT_TRUE(waitForMenu()) << "shift+Tab from the sidebar did not reach the header bar";
        ASSERT_NO_FATAL_FAILURE(press({ "Escape" }));
        ASSERT_TRUE(waitForMenu(false));
    }

    TEST_F(MainWindow, TwoWindowsEachShowTheirOwnPage)
    {
        // The client's windows, without its popovers and tooltips.
        auto windows = [&] {
            auto all = desktop::windowsOf(m_client.pid());
            std::erase_if(all, [](const ScreenWindow& window) { return window.isMenu() || window.isTooltip(); });
            return all;
        };
        auto titleOf = [&](unsigned long id) {
            for (const auto& window : windows())
                if (window.id == id)
                    return window.title;
            return std::string();
        };
        // A page is on screen when the detail column shows the hub page's links.
        auto showsPage = [&](const ScreenWindow& window) {
            return pollUntil(
                [&] {
                    auto image = desktop::capture(window);
                    return image
                        && looks::firstLinkCentre(*image,
                            { kSidebarWidth + 20, looks::kHeaderBarHeight, image->width() - kSidebarWidth - 20,
                                image->height() - looks::kHeaderBarHeight })
                               .has_value();
                },
                kStepTimeoutMs);
        };

        auto first = mainWindow();
        ASSERT_TRUE(first);
        ASSERT_NO_FATAL_FAILURE(focusMain());
        ASSERT_NO_FATAL_FAILURE(press({ "ctrl+n" }));
        ASSERT_TRUE(pollUntil([&] { return windows().size() == 2; }, kStepTimeoutMs));
        std::optional<ScreenWindow> second;
        for (const auto& window : windows())
            if (window.id != first->id)
                second = window;
        ASSERT_TRUE(second);
        // Side by side: without a window manager the new window would lie over the first.
        ASSERT_TRUE(desktop::resize(*first, 940, 800) && desktop::move(*first, 0, 0));
        ASSERT_TRUE(desktop::resize(*second, 940, 800) && desktop::move(*second, 970, 0));
        EXPECT_TRUE(showsPage(*first)) << "the first window lost its page to the second";
        EXPECT_TRUE(showsPage(*second));

        // The same section in both windows: each loads and shows its own page of it.
        const std::size_t from = reports().size();
        for (const auto* window : { &*second, &*first }) {
            ASSERT_TRUE(desktop::focus(*window));
            ASSERT_TRUE(desktop::press({ "ctrl+2" }));
            ASSERT_TRUE(pollUntil([&] { return titleOf(window->id) == "Úkoly"; }, kStepTimeoutMs));
        }
        ASSERT_TRUE(pollUntil(
            [&] {
                const auto log = reports();
                return std::count_if(log.begin() + static_cast<std::ptrdiff_t>(from), log.end(),
                           [](const json& report) { return isLoaded(report, "/ukoly"); })
                    == 2;
            },
            kStepTimeoutMs))
            << "the section was not loaded once in each window";
        EXPECT_TRUE(showsPage(*first));
        EXPECT_TRUE(showsPage(*second));

        // Closing the second window leaves the first as it was, its page on screen.
        ASSERT_TRUE(desktop::focus(*second));
        ASSERT_TRUE(desktop::press({ "ctrl+w" }));
        ASSERT_TRUE(pollUntil([&] { return windows().size() == 1; }, kStepTimeoutMs));
        EXPECT_EQ(titleOf(first->id), "Úkoly");
        EXPECT_TRUE(showsPage(*first)) << "the first window stayed blank";
    }

    TEST_F(MainWindow, ANarrowWindowFoldsTheSidebarBehindTheHeaderButton)
    {
        auto window = mainWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(desktop::resize(*window, 400, 700));
        ASSERT_TRUE(waitForSize(400, 700));
        ASSERT_TRUE(waitForLook("the sidebar folded away",
            [](const ScreenImage& image) { return image.width() == 400 && !sidebarShowsProjects(image); }));

        // The header bar's first button opens it over the page.
        ASSERT_NO_FATAL_FAILURE(focusMain());
        ASSERT_NO_FATAL_FAILURE(clickInMain(24, looks::kHeaderBarHeight / 2));
        ASSERT_TRUE(waitForLook("the sidebar over the page", sidebarShowsProjects));

        // Every row is in reach: the last section at the end of the list; choosing it shows its
        // page and folds the sidebar away again.
        const auto from = markReports();
        ASSERT_NO_FATAL_FAILURE(press({ "shift+F6", "End" }));
        ASSERT_TRUE(waitForTitle("Nastavení"));
        ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
        ASSERT_TRUE(waitForLook(
            "the sidebar folded away", [](const ScreenImage& image) { return !sidebarShowsProjects(image); }));
        ASSERT_TRUE(waitForReport([](const json& report) { return isLoaded(report, "/nastaveni"); }, from));

        // Wide again, side by side.
        window = mainWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(desktop::resize(*window, 1000, 700));
        ASSERT_TRUE(waitForLook("the sidebar beside the page", sidebarShowsProjects));
    }

    TEST_F(MainWindow, TheWindowSizeIsRememberedAcrossARestart)
    {
        auto window = mainWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->width, 1400);
        EXPECT_EQ(window->height, 900);
        ASSERT_TRUE(desktop::resize(*window, 1000, 640));
        ASSERT_TRUE(waitForSize(1000, 640));
        ASSERT_TRUE(pollUntil(
            [&] {
                const std::string text = settingsText();
                return text.find("window-width=1000") != std::string::npos
                    && text.find("window-height=640") != std::string::npos;
            },
            kStepTimeoutMs))
            << settingsText();

        ASSERT_NO_FATAL_FAILURE(quit());
        ASSERT_NO_FATAL_FAILURE(launch());
        EXPECT_TRUE(waitForSize(1000, 640));
        // Still signed in: the overview is back.
        EXPECT_TRUE(waitForTitle("Přehled"));
    }

} // namespace
} // namespace e2e
