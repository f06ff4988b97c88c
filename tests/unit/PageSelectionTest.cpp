#include "ui/PageSelection.hpp"
#include "support/core/CatalogueSections.hpp"

#include <gtest/gtest.h>

namespace {

const std::vector<sections::AppSection> kWorker
    = testsupport::sectionsWith({ "prehled", "ukoly", "montaze", "nastaveni" });
const std::vector<sections::AppSection> kNoTasks = testsupport::sectionsWith({ "prehled", "montaze" });

} // namespace

TEST(PageSelection, TheAddressChoosesTheRow)
{
    using Tag = std::optional<std::string>;
    struct Case {
        const char* name;
        const char* path;
        std::vector<sections::AppSection> visible;
        Tag selection;
    } cases[] = {
        { "overview", "/", kWorker, "prehled" },
        { "a section", "/montaze", kWorker, "montaze" },
        { "a page inside a section", "/montaze/12/detail", kWorker, "montaze" },
        { "the tasks section", "/ukoly", kWorker, "ukoly" },
        { "the project list", "/ukoly/projekty", kWorker, "projekt:*" },
        { "the project list with a trailing slash", "/ukoly/projekty/", kWorker, "projekt:*" },
        { "a project", "/ukoly/projekty/skola-brno", kWorker, "projekt:skola-brno" },
        { "a project with a query and a fragment", "/ukoly/projekty/p1?tab=2#top", kWorker, "projekt:p1" },
        { "an escaped project id", "/ukoly/projekty/a/b%20c", kWorker, "projekt:a/b c" },
        { "a malformed escape stays", "/ukoly/projekty/50%zz", kWorker, "projekt:50%zz" },
        { "a path that only begins like a section", "/ukolyx", kWorker, std::nullopt },
        { "a path that only begins like the project list", "/ukoly/projektyx", kWorker, "ukoly" },
        { "a section the user may not see", "/zakazky", kWorker, std::nullopt },
        { "projects without the tasks section", "/ukoly/projekty/p1", kNoTasks, std::nullopt },
        { "an address no section claims", "/napoveda", kWorker, std::nullopt },
        { "the overview does not lead other paths", "/neznama/stranka", kWorker, std::nullopt },
        { "an empty path", "", kWorker, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::selectionForPath(c.path, c.visible), c.selection);
    }
}
