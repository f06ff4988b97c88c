#include "ui/NewAction.hpp"

#include <gtest/gtest.h>

using ui::NewAction;

namespace {
std::vector<std::string> kinds(const std::vector<NewAction>& actions)
{
    std::vector<std::string> out;
    for (const auto& action : actions)
        out.push_back(action.kind);
    return out;
}
} // namespace

TEST(NewAction, EntriesFollowRoleAndVisibleSections)
{
    using Keys = std::set<std::string>;
    const Keys all { "prehled", "ukoly", "zakazky", "nabidky", "zakaznici", "nastaveni" };
    struct Case {
        const char* role;
        Keys keys;
        std::vector<std::string> kinds;
    } cases[] = {
        { "", all, { "task" } }, // no profile
        { "guest", all, { "task" } },
        { "worker", all, { "task", "project" } },
        { "sales", all, { "task", "project", "order", "customer" } },
        { "office", all, { "task", "project", "order", "customer" } },
        { "admin", all, { "task", "project", "order", "customer" } },
        { "superadmin", { "ukoly", "zakaznici" }, { "task", "project", "customer" } },
        { "admin", { "zakazky", "zakaznici" }, { "order", "customer" } },
        { "admin", { "prehled", "nastaveni" }, {} },
        { "Admin", all, { "task" } }, // roles compare exactly
        { "worker", { "zakazky", "zakaznici" }, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(kinds(NewAction::actions(c.role, c.keys)), c.kinds) << c.role;
}

TEST(NewAction, EntriesCarryTheirLabelsAndSymbols)
{
    const auto actions = NewAction::actions("sales", { "ukoly", "zakazky", "zakaznici" });
    const std::vector<NewAction> expected {
        { "task", "Úkol", "checklist" },
        { "project", "Projekt", "folder.badge.plus" },
        { "order", "Zakázka", "doc.text" },
        { "customer", "Zákazník", "person.badge.plus" },
    };
    EXPECT_EQ(actions, expected);
}
