/*
 * Checks the fixed catalogue of sidebar sections: order, keys, labels, paths, role sets, equality
 * and icon names.
 */
#include "sections/AppSection.hpp"
#include "ui/SymbolIcons.hpp"

#include <gtest/gtest.h>
#include <set>

using sections::AppSection;

TEST(AppSection, CatalogueHoldsTheTenSectionsInSidebarOrder)
{
    const auto& all = sections::AppSection::all();
    ASSERT_EQ(all.size(), 10u);
    const char* keys[] = { "prehled", "ukoly", "zakazky", "nabidky", "zakaznici", "montaze", "reporty", "finance",
        "provoz", "nastaveni" };
    const char* labels[] = { "Přehled", "Úkoly", "Zakázky", "Nabídky", "Zákazníci", "Montáže", "Reporty", "Finance",
        "Provoz", "Nastavení" };
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].key, keys[i]);
        EXPECT_EQ(all[i].label, labels[i]);
        // The first section sits at the root path, every other one at "/" followed by its key.
        EXPECT_EQ(all[i].path, i == 0 ? std::string("/") : "/" + all[i].key);
    }
    // The same address on a second call shows all() returns one shared catalogue.
    EXPECT_EQ(&sections::AppSection::all(), &all); // built once
    EXPECT_EQ(sections::AppSection::find("montaze"), &all[5]);
    // Lookup by key is case sensitive.
    EXPECT_EQ(sections::AppSection::find("Montaze"), nullptr);
}

TEST(AppSection, RoleSetsAsTheCatalogueDefinesThem)
{
    const auto& all = sections::AppSection::all();
    const sections::RoleSet sales { "admin", "office", "sales" };
    // Indices 2, 3, 4 and 6 are zakazky, nabidky, zakaznici and reporty in the key table above.
    for (size_t i : { 2, 3, 4, 6 })
        EXPECT_EQ(all[i].roles, sales) << all[i].key;
    EXPECT_EQ(all[5].roles, (sections::RoleSet { "admin", "office", "sales", "worker" }));
    EXPECT_EQ(all[7].roles, (sections::RoleSet { "admin", "office" }));
    EXPECT_EQ(all[8].roles, all[7].roles);
    for (size_t i : { 0, 1, 9 })
        EXPECT_FALSE(all[i].roles) << all[i].key;
    EXPECT_EQ(sections::salesRoles(), sales);
}

TEST(AppSection, EqualityCoversAllFieldsWithSetSemantics)
{
    sections::AppSection a { "k", "L", "/k", "s", std::nullopt };
    sections::AppSection b = a;
    EXPECT_EQ(a, b);
    b.roles = sections::RoleSet {};
    // An absent role set and an empty one compare unequal, while order inside a set does not
    // matter.
    EXPECT_NE(a, b); // absent against present (even empty)
    a.roles = sections::RoleSet { "sales", "admin" };
    b.roles = sections::RoleSet { "admin", "sales" };
    EXPECT_EQ(a, b);
    b.symbol = "t";
    EXPECT_NE(a, b);
}

TEST(AppSection, EverySectionHasADistinctIcon)
{
    std::set<std::string> icons;
    for (const auto& section : sections::AppSection::all())
        icons.insert(ui::iconNameForSymbol(section.symbol));
    EXPECT_EQ(icons.size(), sections::AppSection::all().size());
    // No section falls back to the missing-image icon name.
    EXPECT_EQ(icons.count("image-missing-symbolic"), 0u);
    EXPECT_NE(ui::iconNameForSymbol("bell"), ui::iconNameForSymbol("bell.badge"));
}
