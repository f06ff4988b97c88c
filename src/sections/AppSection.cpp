/*
 * Defines the fixed section catalogue and the role sets that restrict sections. Each is built once
 * as a function-local static, so the references handed out stay valid for the program's life.
 */
#include "sections/AppSection.hpp"

namespace sections {

const RoleSet& salesRoles()
{
    static const RoleSet roles { "admin", "office", "sales" };
    return roles;
}

namespace {
    const RoleSet& installationRoles()
    {
        // The installation section adds worker to the sales roles.
        static const RoleSet roles { "admin", "office", "sales", "worker" };
        return roles;
    }
    const RoleSet& officeRoles()
    {
        static const RoleSet roles { "admin", "office" };
        return roles;
    }
} // namespace

const std::vector<AppSection>& AppSection::all()
{
    // std::nullopt leaves a section open to every signed-in user; each role set is copied into its
    // entry.
    static const std::vector<AppSection> catalogue {
        { "prehled", "Přehled", "/", "square.grid.2x2", std::nullopt },
        { "ukoly", "Úkoly", "/ukoly", "checklist", std::nullopt },
        { "zakazky", "Zakázky", "/zakazky", "doc.text", salesRoles() },
        { "nabidky", "Nabídky", "/nabidky", "signature", salesRoles() },
        { "zakaznici", "Zákazníci", "/zakaznici", "person.2", salesRoles() },
        { "montaze", "Montáže", "/montaze", "hammer", installationRoles() },
        { "reporty", "Reporty", "/reporty", "chart.bar", salesRoles() },
        { "finance", "Finance", "/finance", "banknote", officeRoles() },
        { "provoz", "Provoz", "/provoz", "shippingbox", officeRoles() },
        { "nastaveni", "Nastavení", "/nastaveni", "gearshape", std::nullopt },
    };
    return catalogue;
}

const AppSection* AppSection::find(const std::string& key)
{
    // A linear scan in catalogue order; an unknown key gives nullptr.
    for (const auto& section : all()) {
        if (section.key == key)
            return &section;
    }
    return nullptr;
}

} // namespace sections
