/*
 * Checks that header bar commands turn into routes for the shown section and that delivering those
 * routes to a RecordingPages pool produces the expected requests. It also checks how search
 * commands are built and run, and how the notifications button looks for a given unread count.
 * RecordingPages writes each request it receives as one text line, so each test compares a single
 * log vector.
 */
#include "ui/NotificationsLook.hpp"
#include "ui/SymbolIcons.hpp"
#include "ui/ToolbarCommand.hpp"
#include "unit/UiRecordingPages.hpp"

#include <gtest/gtest.h>

using sections::AppSection;
using Command = web::CommandMap;
using ui::NotificationsLook;
using ui::ToolbarCommand;
using Route = ToolbarCommand::Route;

namespace {

using uitest::RecordingPages;

// Callers must pass keys that exist, because the pointer from find is dereferenced without a
// check.
const sections::AppSection& section(const char* key) { return *sections::AppSection::find(key); }

} // namespace

// With no section every command routes to an empty Route. A command holding an "open" key loads
// that path, and its other keys are dropped. Any other command is sent to the section as it is.
TEST(UiHeaderBar, CommandsGoToTheShownSectionAndOpenNavigatesInstead)
{
    const auto tasks = section("ukoly");
    struct Case {
        const char* name;
        // std::nullopt stands for no section being shown.
        std::optional<sections::AppSection> section;
        Command command;
        Route route;
    } cases[] = {
        { "no section", std::nullopt, ToolbarCommand::notifications(), Route {} },
        { "no section, open", std::nullopt, ToolbarCommand::help(), Route {} },
        { "help", tasks, ToolbarCommand::help(), Route { Route::Kind::loadPath, tasks, "/napoveda", {} } },
        { "open with other keys", tasks, Command { { "open", "/x" }, { "type", "search" } },
            Route { Route::Kind::loadPath, tasks, "/x", {} } },
        { "notifications", tasks, ToolbarCommand::notifications(),
            Route { Route::Kind::send, tasks, "", { { "type", "notifications" } } } },
        { "new project", tasks, ToolbarCommand::newItem("project"),
            Route { Route::Kind::send, tasks, "", { { "type", "new" }, { "kind", "project" } } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolbarCommand::route(c.section, c.command), c.route) << c.name;

    // Delivering an empty Route records nothing, so the six cases yield four log lines.
    RecordingPages pages;
    for (const auto& c : cases)
        ToolbarCommand::deliver(ToolbarCommand::route(c.section, c.command), pages);
    // The send line lists keys in the order the CommandMap iterates them, so kind=project comes
    // before type=new even though the command was built with type first.
    EXPECT_EQ(pages.log,
        (std::vector<std::string> {
            "load ukoly /napoveda",
            "load ukoly /x",
            "send ukoly type=notifications",
            "send ukoly kind=project type=new",
        }));
}

TEST(UiHeaderBar, SearchCarriesTheQueryOnlyWhenTextWasTyped)
{
    // Only empty text leaves out the query. Whitespace is not trimmed, so "  " and " Novák " are
    // carried verbatim.
    EXPECT_EQ(ToolbarCommand::search(""), (Command { { "type", "search" } }));
    EXPECT_EQ(ToolbarCommand::search("  "), (Command { { "type", "search" }, { "query", "  " } }));
    EXPECT_EQ(ToolbarCommand::search(" Novák "), (Command { { "type", "search" }, { "query", " Novák " } }));

    RecordingPages pages;
    // With no section, run returns false and makes no request. With a section it focuses the
    // section and then sends the search, and returns true even for empty text.
    EXPECT_FALSE(ui::SearchAction::run(std::nullopt, "Novák", pages)); // the text stays
    EXPECT_TRUE(pages.log.empty());
    EXPECT_TRUE(ui::SearchAction::run(section("zakazky"), "", pages));
    EXPECT_TRUE(ui::SearchAction::run(section("zakazky"), "Z-12", pages));
    EXPECT_EQ(pages.log,
        (std::vector<std::string> {
            "focus zakazky", "send zakazky type=search", "focus zakazky", "send zakazky query=Z-12 type=search" }));
}

// Zero and negative counts both give the plain bell with no badge. Positive counts switch to
// bell.badge and put the number in both texts, while the badge text for 100 reads "99+".
TEST(UiHeaderBar, NotificationsButtonTextsFollowTheUnreadCount)
{
    struct Case {
        long long unread;
        NotificationsLook look;
    } cases[] = {
        { 0, { "bell", "Notifikace", "Notifikace", false, "" } },
        { -4, { "bell", "Notifikace", "Notifikace", false, "" } },
        { 1, { "bell.badge", "Notifikace – 1 nepřečtených", "Notifikace, 1 nepřečtených", true, "1" } },
        { 3, { "bell.badge", "Notifikace – 3 nepřečtených", "Notifikace, 3 nepřečtených", true, "3" } },
        { 100, { "bell.badge", "Notifikace – 100 nepřečtených", "Notifikace, 100 nepřečtených", true, "99+" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotificationsLook::forUnread(c.unread), c.look) << c.unread;
    // The two states keep distinct icons.
    EXPECT_NE(ui::iconNameForSymbol("bell"), ui::iconNameForSymbol("bell.badge"));
    // bell.badge has to map to a real icon name and not to image-missing-symbolic.
    EXPECT_NE(ui::iconNameForSymbol("bell.badge"), "image-missing-symbolic");
}
