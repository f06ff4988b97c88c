#include "ui/AppSection.hpp"
#include "ui/SymbolIcons.hpp"

#include <gtest/gtest.h>
#include <set>

using ui::AppSection;

TEST(AppSection, CatalogueHoldsTheTenSectionsInSidebarOrder)
{
    const auto& all = AppSection::all();
    ASSERT_EQ(all.size(), 10u);
    const char* keys[] = { "prehled", "ukoly", "zakazky", "nabidky", "zakaznici", "montaze", "reporty", "finance",
        "provoz", "nastaveni" };
    const char* labels[] = { "Přehled", "Úkoly", "Zakázky", "Nabídky", "Zákazníci", "Montáže", "Reporty", "Finance",
        "Provoz", "Nastavení" };
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].key, keys[i]);
        EXPECT_EQ(all[i].label, labels[i]);
        EXPECT_EQ(all[i].path, i == 0 ? std::string("/") : "/" + all[i].key);
    }
    EXPECT_EQ(&AppSection::all(), &all); // built once
    EXPECT_EQ(AppSection::find("montaze"), &all[5]);
    EXPECT_EQ(AppSection::find("Montaze"), nullptr);
}

TEST(AppSection, RoleSetsAsTheCatalogueDefinesThem)
{
    const auto& all = AppSection::all();
    const ui::RoleSet sales { "admin", "office", "sales" };
    for (size_t i : { 2, 3, 4, 6 })
        EXPECT_EQ(all[i].roles, sales) << all[i].key;
    EXPECT_EQ(all[5].roles, (ui::RoleSet { "admin", "office", "sales", "worker" }));
    EXPECT_EQ(all[7].roles, (ui::RoleSet { "admin", "office" }));
    EXPECT_EQ(all[8].roles, all[7].roles);
    for (size_t i : { 0, 1, 9 })
        EXPECT_FALSE(all[i].roles) << all[i].key;
    EXPECT_EQ(ui::salesRoles(), sales);
}

TEST(AppSection, EqualityCoversAllFieldsWithSetSemantics)
{
    AppSection a { "k", "L", "/k", "s", std::nullopt };
    AppSection b = a;
    EXPECT_EQ(a, b);
    b.roles = ui::RoleSet {};
    EXPECT_NE(a, b); // absent against present (even empty)
    a.roles = ui::RoleSet { "sales", "admin" };
    b.roles = ui::RoleSet { "admin", "sales" };
    EXPECT_EQ(a, b);
    b.symbol = "t";
    EXPECT_NE(a, b);
}

TEST(AppSection, EverySectionHasADistinctIcon)
{
    std::set<std::string> icons;
    for (const auto& section : AppSection::all())
        icons.insert(ui::iconNameForSymbol(section.symbol));
    EXPECT_EQ(icons.size(), AppSection::all().size());
    EXPECT_EQ(icons.count("image-missing-symbolic"), 0u);
    EXPECT_NE(ui::iconNameForSymbol("bell"), ui::iconNameForSymbol("bell.badge"));
}
