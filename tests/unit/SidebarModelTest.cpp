/*
 * Checks SidebarModel: the rows it builds from visible sections and projects, the titles and
 * sections a selection maps to, and which page load a selection change triggers. The static
 * helpers rowsFor, titleFor, sectionFor, loadFor and projectLimitFor are tested as pure functions.
 * The Sidebar fixture then drives a live model through show, select, followPage and
 * setRowCapacity, reading its observable values and the log of page loads recorded by
 * RecordingPages. Project rows sit under the tasks section ("ukoly"), capped at twelve or at what
 * the row capacity allows, with an all-projects row when some are left out.
 */
#include "ui/SidebarModel.hpp"
#include "support/core/CatalogueSections.hpp"
#include "unit/UiRecordingPages.hpp"
#include "web/BridgeMessage.hpp"

#include <gtest/gtest.h>

using sections::AppSection;
using ui::SidebarLoad;
using ui::SidebarModel;
using ui::SidebarRow;
using web::HubProject;
using Tag = std::optional<std::string>;

namespace {

// Builds projects p1..pN named "Projekt N". Odd ids get the teal colour and even ids an empty one,
// so rows can be checked for both.
std::vector<web::HubProject> projects(int count)
{
    std::vector<web::HubProject> out;
    for (int i = 1; i <= count; ++i)
        out.push_back({ "p" + std::to_string(i), "Projekt " + std::to_string(i), i % 2 ? "#14b8a6" : "" });
    return out;
}

// Reduces rows to their tags so whole row orders can be compared at once.
std::vector<std::string> tags(const std::vector<SidebarRow>& rows)
{
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.tag);
    return out;
}

// A four-section visible set with the tasks section second, shared by most tests.
const std::vector<sections::AppSection> kWorker
    = testsupport::sectionsWith({ "prehled", "ukoly", "montaze", "nastaveni" });

} // namespace

// Exactly twelve projects all fit, so no all-projects row is added; the project rows come straight
// after "ukoly", indented by 12.
TEST(SidebarRows, TwelveProjectsFollowTasksWithoutTheAllProjectsRow)
{
    const auto rows = SidebarModel::rowsFor(kWorker, projects(12));
    ASSERT_EQ(rows.size(), 4u + 12u);
    EXPECT_EQ(rows[0], (SidebarRow { .tag = "prehled", .text = "Přehled", .symbol = "square.grid.2x2" }));
    EXPECT_EQ(rows[1].tag, "ukoly");
    for (int i = 0; i < 12; ++i) {
        const auto& row = rows[2 + i];
        EXPECT_EQ(row.kind, SidebarRow::Kind::project);
        EXPECT_EQ(row.tag, "projekt:p" + std::to_string(i + 1));
        EXPECT_EQ(row.text, "Projekt " + std::to_string(i + 1));
        // Row i shows project i + 1, so even i is an odd id and carries the colour.
        EXPECT_EQ(row.color, i % 2 ? "" : "#14b8a6");
        EXPECT_EQ(row.indent, 12);
        EXPECT_FALSE(row.dimmed);
    }
    EXPECT_EQ(rows[14].tag, "montaze");
    EXPECT_EQ(rows[15].tag, "nastaveni");
}

// Thirteen projects exceed the cap of twelve: p13 is dropped and a dimmed all-projects row, with
// the full count in its text, takes index 14.
TEST(SidebarRows, ThirteenProjectsShowTwelveAndTheAllProjectsRowWithTheCount)
{
    const auto rows = SidebarModel::rowsFor(kWorker, projects(13));
    ASSERT_EQ(rows.size(), 4u + 12u + 1u);
    EXPECT_EQ(rows[13].tag, "projekt:p12");
    EXPECT_EQ(rows[14],
        (SidebarRow { .kind = SidebarRow::Kind::allProjects,
            .tag = "projekt:*",
            .text = "Všechny projekty (13)",
            .indent = 12,
            .dimmed = true }));
    EXPECT_EQ(rows[15].tag, "montaze");
}

// With no projects only the sections show. Without a visible tasks section the projects are
// dropped entirely, and with no sections nothing at all.
TEST(SidebarRows, ProjectRowsOnlyUnderAVisibleTasksSection)
{
    EXPECT_EQ(tags(SidebarModel::rowsFor(kWorker, {})),
        (std::vector<std::string> { "prehled", "ukoly", "montaze", "nastaveni" }));
    EXPECT_EQ(tags(SidebarModel::rowsFor(testsupport::sectionsWith({ "prehled", "nastaveni" }), projects(3))),
        (std::vector<std::string> { "prehled", "nastaveni" }));
    EXPECT_TRUE(SidebarModel::rowsFor({}, projects(3)).empty());
}

// Rows 2 and 3 are p1 (coloured) and p2 (no colour); an empty colour is described as the default
// dot.
TEST(SidebarRows, OnlyProjectRowsDescribeTheirDotsColour)
{
    const auto rows = SidebarModel::rowsFor(kWorker, projects(13));
    EXPECT_EQ(ui::accessibleDescription(rows[0]), "") << "a section row";
    EXPECT_EQ(ui::accessibleDescription(rows[2]), "Projekt, barva tyrkysová");
    EXPECT_EQ(ui::accessibleDescription(rows[3]), "Projekt, barva šedá") << "no colour: the blue-gray dot";
    EXPECT_EQ(ui::accessibleDescription(rows[14]), "") << "the all-projects row";
}

TEST(SidebarTitle, FollowsTheSelectionAndTheProjectList)
{
    auto list = projects(3);
    // A second entry reusing id p2 checks that titleFor takes the first match.
    list.push_back({ "p2", "Duplicate", std::nullopt });
    struct Case {
        Tag selection;
        std::vector<sections::AppSection> visible;
        std::optional<std::string> title;
        std::optional<std::string> section;
    } cases[] = {
        { std::nullopt, kWorker, std::nullopt, std::nullopt },
        { "prehled", kWorker, "Přehled", "prehled" },
        { "projekt:p2", kWorker, "Projekt 2", "ukoly" }, // the first project with the id
        { "projekt:*", kWorker, "Projekty", "ukoly" },
        { "projekt:gone", kWorker, "Projekty", "ukoly" },
        { "projekt:", kWorker, "Projekty", "ukoly" },
        { "zakazky", kWorker, std::nullopt, std::nullopt }, // not visible
        { "projekt:p1", testsupport::sectionsWith({ "prehled" }), std::nullopt, std::nullopt },
        { "Prehled", kWorker, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection.value_or("<none>"));
        EXPECT_EQ(SidebarModel::titleFor(c.selection, c.visible, list), c.title);
        const auto section = SidebarModel::sectionFor(c.selection, c.visible);
        EXPECT_EQ(section ? std::optional(section->key) : std::nullopt, c.section);
    }
}

// A parsed project name is bounded before it reaches rows and titles: 500,000 letters wrapped in a
// bidi override and a newline come out as exactly kMaxProjectNameCharacters letters.
TEST(SidebarTitle, AnOversizedProjectReachesRowAndTitleBounded)
{
    // A page reports a project whose name is far longer than any row or title can show,
    // wrapped in bidi overrides and line breaks.
    const std::string body
        = R"({"type":"projects","items":[{"id":"p","name":"\u202e)" + std::string(500'000, 'A') + R"(\n"}]})";
    const auto message = web::parseBridgeMessage(body);
    ASSERT_TRUE(message);
    std::vector<web::HubProject> list;
    for (const auto& project : std::get<web::ProjectsMessage>(*message).items)
        list.push_back({ project.id, project.name, project.color });
    const std::string bounded(web::kMaxProjectNameCharacters, 'A');

    const auto rows = SidebarModel::rowsFor(kWorker, list);
    // One project adds one row to the four sections.
    ASSERT_EQ(rows.size(), kWorker.size() + 1);
    EXPECT_EQ(rows[2].tag, "projekt:p");
    EXPECT_EQ(rows[2].text, bounded);
    EXPECT_EQ(SidebarModel::titleFor(Tag("projekt:p"), kWorker, list), bounded);
}

// Moving to any project tag loads its page under tasks, with the id put into the path as given.
// Moving from a project row back to "ukoly" asks for the tasks home. Any other change, or tasks
// being hidden, yields the default SidebarLoad meaning no load.
TEST(SidebarSelection, ChangesLoadProjectPagesAndTasksAfterAProject)
{
    const auto tasks = *sections::AppSection::find("ukoly");
    struct Case {
        Tag previous;
        Tag next;
        std::vector<sections::AppSection> visible;
        SidebarLoad load;
    } cases[] = {
        { "prehled", "projekt:p1", kWorker, { SidebarLoad::Kind::path, tasks, "/ukoly/projekty/p1" } },
        { "prehled", "projekt:*", kWorker, { SidebarLoad::Kind::path, tasks, "/ukoly/projekty" } },
        { "ukoly", "projekt:a/b c", kWorker, { SidebarLoad::Kind::path, tasks, "/ukoly/projekty/a/b c" } },
        { "projekt:p1", "projekt:p2", kWorker, { SidebarLoad::Kind::path, tasks, "/ukoly/projekty/p2" } },
        { "projekt:p1", "ukoly", kWorker, { SidebarLoad::Kind::home, tasks, "" } },
        { "projekt:*", "ukoly", kWorker, { SidebarLoad::Kind::home, tasks, "" } }, { "montaze", "ukoly", kWorker, {} },
        { std::nullopt, "ukoly", kWorker, {} }, { "projekt:p1", "montaze", kWorker, {} },
        { "projekt:p1", std::nullopt, kWorker, {} },
        { "prehled", "projekt:p1", testsupport::sectionsWith({ "prehled" }), {} }, // tasks not visible
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.previous.value_or("<none>") + " -> " + c.next.value_or("<none>"));
        EXPECT_EQ(SidebarModel::loadFor(c.previous, c.next, c.visible), c.load);
    }
}

// Members are built in declaration order, so pages and signOuts exist before model takes a
// reference to pages and a callback counting sign-outs.
class Sidebar : public testing::Test {
protected:
    Sidebar()
    {
        model.setVisibleSections(kWorker);
        model.setProjects(projects(3));
    }
    uitest::RecordingPages pages;
    int signOuts = 0;
    SidebarModel model { pages, [this] { ++signOuts; } };
};

// Showing picks the first visible section without loading a page. With no sections set, show
// leaves everything empty.
TEST_F(Sidebar, SelectsTheFirstVisibleSectionWhenShown)
{
    EXPECT_FALSE(model.selection.get());
    model.show();
    EXPECT_EQ(model.selection.get(), "prehled");
    EXPECT_EQ(model.title.get(), "Přehled");
    EXPECT_TRUE(pages.log.empty());

    uitest::RecordingPages otherPages;
    SidebarModel empty(otherPages, {});
    empty.show();
    EXPECT_FALSE(empty.selection.get());
    EXPECT_FALSE(empty.currentSection.get());
    EXPECT_FALSE(empty.title.get());
}

// Only the project pages and the return from a project to tasks reach the log. Moving from
// "montaze" to tasks and reselecting the current row add nothing.
TEST_F(Sidebar, ProjectThenTasksReloadsButNotAfterAnotherSection)
{
    model.show();
    model.select("projekt:p2");
    EXPECT_EQ(model.currentSection.get()->key, "ukoly");
    EXPECT_EQ(model.title.get(), "Projekt 2");
    model.select("ukoly");
    EXPECT_EQ(model.title.get(), "Úkoly");
    model.select("projekt:p1");
    model.select("montaze");
    model.select("ukoly");
    model.select("ukoly"); // selecting the selected row again changes nothing
    EXPECT_EQ(pages.log,
        (std::vector<std::string> { "load ukoly /ukoly/projekty/p2", "home ukoly", "load ukoly /ukoly/projekty/p1" }));
}

// With 13 projects the all-projects row exists, and selecting it loads the project list page.
TEST_F(Sidebar, AllProjectsLoadsTheOverviewAndTitlesProjekty)
{
    model.setProjects(projects(13));
    model.show();
    model.select("projekt:*");
    EXPECT_EQ(model.title.get(), "Projekty");
    EXPECT_EQ(pages.log, (std::vector<std::string> { "load ukoly /ukoly/projekty" }));
}

// Hiding the selected section clears the detail and title but keeps the selection, so showing the
// section again restores it.
TEST_F(Sidebar, AVanishedSectionKeepsTheSelectionAndEmptiesTheDetail)
{
    model.setVisibleSections(testsupport::sectionsWith({ "prehled", "ukoly", "montaze", "zakazky", "nastaveni" }));
    model.show();
    model.select("zakazky");
    EXPECT_EQ(model.currentSection.get()->key, "zakazky");

    model.setVisibleSections(kWorker);
    EXPECT_EQ(model.selection.get(), "zakazky");
    EXPECT_FALSE(model.currentSection.get());
    EXPECT_FALSE(model.title.get());

    model.setVisibleSections(testsupport::sectionsWith({ "zakazky" }));
    EXPECT_EQ(model.currentSection.get()->key, "zakazky");

    // A project selected while tasks are hidden changes the selection but loads nothing and shows
    // no section.
    model.select("projekt:p1");
    EXPECT_TRUE(pages.log.empty()); // tasks are not visible: nothing loads
    EXPECT_FALSE(model.currentSection.get());
}

// Shrinking the list under a selected project keeps the tag and section, changes only the title,
// and triggers no second load.
TEST_F(Sidebar, AProjectLeavingTheListKeepsTheSelectionAndFallsBackToProjekty)
{
    model.show();
    model.select("projekt:p3");
    EXPECT_EQ(model.title.get(), "Projekt 3");
    model.setProjects(projects(2));
    EXPECT_EQ(model.selection.get(), "projekt:p3");
    EXPECT_EQ(model.title.get(), "Projekty");
    EXPECT_EQ(model.currentSection.get()->key, "ukoly");
    EXPECT_EQ(pages.log.size(), 1u); // the tasks view stays on its page
}

// Settings is selectable even when not among the visible sections, in which case no current
// section is shown.
TEST_F(Sidebar, SettingsSelectsNastaveniEvenWhenSwitchedOff)
{
    model.show();
    model.openSettings();
    EXPECT_EQ(model.selection.get(), "nastaveni");
    EXPECT_EQ(model.title.get(), "Nastavení");

    model.setVisibleSections(testsupport::sectionsWith({ "prehled", "ukoly" }));
    model.select("prehled");
    model.openSettings();
    EXPECT_EQ(model.selection.get(), "nastaveni");
    EXPECT_FALSE(model.currentSection.get());
}

// requestSignOut only raises the confirmation; the callback runs on a true answer only, and either
// answer lowers the confirmation again.
TEST_F(Sidebar, SignOutRunsOnlyAfterConfirmation)
{
    model.requestSignOut();
    EXPECT_TRUE(model.confirmSignOut.get());
    model.answerSignOut(false);
    EXPECT_FALSE(model.confirmSignOut.get());
    EXPECT_EQ(signOuts, 0);
    model.requestSignOut();
    model.answerSignOut(true);
    EXPECT_EQ(signOuts, 1);
    EXPECT_FALSE(model.confirmSignOut.get());
}

// followPage moves the selection to match the page's own address and never records a load. Paths
// map to the all-projects row, a project row, the tasks row or another section.
TEST_F(Sidebar, ThePageLeadsAndTheSelectionFollowsWithoutALoad)
{
    model.show();
    model.select("projekt:p2");
    pages.log.clear();

    // The project page's own link to the project list.
    model.followPage("ukoly", "/ukoly/projekty");
    EXPECT_EQ(model.selection.get(), "projekt:*");
    EXPECT_EQ(model.title.get(), "Projekty");
    // A project picked on that list, then back to the tasks page.
    model.followPage("ukoly", "/ukoly/projekty/p3");
    EXPECT_EQ(model.selection.get(), "projekt:p3");
    EXPECT_EQ(model.title.get(), "Projekt 3");
    model.followPage("ukoly", "/ukoly");
    EXPECT_EQ(model.selection.get(), "ukoly");
    EXPECT_EQ(model.title.get(), "Úkoly");
    // A page of another section shows that section.
    model.followPage("ukoly", "/montaze");
    EXPECT_EQ(model.selection.get(), "montaze");
    EXPECT_EQ(model.currentSection.get()->key, "montaze");
    EXPECT_TRUE(pages.log.empty()) << pages.log.front();
}

// followPage is ignored when the reporting section is not the one shown, or when the address
// matches no visible row.
TEST_F(Sidebar, PagesOfHiddenSectionsAndUnknownAddressesLeaveTheSelection)
{
    model.show();
    model.followPage("ukoly", "/ukoly/projekty/p1"); // the tasks page is not shown
    EXPECT_EQ(model.selection.get(), "prehled");
    model.followPage("prehled", "/napoveda");
    EXPECT_EQ(model.selection.get(), "prehled");
    EXPECT_EQ(model.title.get(), "Přehled");
    EXPECT_TRUE(pages.log.empty());
}

// The limit reserves rows for every section first. Twelve is the cap when the height is unknown or
// everything fits, and one row goes to the all-projects link once projects are cut: 17 rows with
// 10 sections leave 17 - 10 - 1 = 6 projects. When the sections alone fill the height, no projects
// are listed.
TEST(SidebarRows, ProjectsGiveWayWhenTheSectionsWouldFallOutOfSight)
{
    using Capacity = std::optional<std::size_t>;
    struct Case {
        const char* name;
        Capacity capacity;
        std::size_t sections;
        std::size_t projects;
        std::size_t limit;
    } cases[] = {
        { "height unknown", std::nullopt, 10, 14, 12 },
        { "everything fits", 40, 10, 14, 12 },
        { "everything fits exactly", 23, 10, 14, 12 },
        { "an admin at 700 pixels: room for 17 rows", 17, 10, 14, 6 },
        { "twelve projects need no all-projects row when they fit", 16, 4, 12, 12 },
        { "twelve projects that do not fit make room for the all-projects row", 15, 4, 12, 10 },
        { "sections alone fill the height", 10, 10, 14, 0 },
        { "not even the sections fit", 4, 10, 14, 0 },
        { "few projects", 8, 4, 3, 12 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called with the total row capacity, the number of section rows and the number of
        // projects.
        EXPECT_EQ(SidebarModel::projectLimitFor(c.capacity, c.sections, c.projects), c.limit);
    }

    // Six of twelve projects: the all-projects row leads to the others.
    const auto rows = SidebarModel::rowsFor(kWorker, projects(12), 6);
    // A limit of 6 shows p1..p6 and then the all-projects row, which counts all twelve.
    EXPECT_EQ(tags(rows),
        (std::vector<std::string> { "prehled", "ukoly", "projekt:p1", "projekt:p2", "projekt:p3", "projekt:p4",
            "projekt:p5", "projekt:p6", "projekt:*", "montaze", "nastaveni" }));
    EXPECT_EQ(rows[8].text, "Všechny projekty (12)");
}

TEST_F(Sidebar, ALowSidebarListsFewerProjectsAndKeepsEverySection)
{
    model.setProjects(projects(14));
    // 10 rows minus 4 sections minus the all-projects row leave 5 projects.
    model.setRowCapacity(10);
    EXPECT_EQ(tags(model.rows.get()),
        (std::vector<std::string> { "prehled", "ukoly", "projekt:p1", "projekt:p2", "projekt:p3", "projekt:p4",
            "projekt:p5", "projekt:*", "montaze", "nastaveni" }));
    // With room to spare, the usual cap applies again: 4 sections, 12 projects and the
    // all-projects row.
    model.setRowCapacity(30);
    EXPECT_EQ(model.rows.get().size(), 4u + 12u + 1u);
}
