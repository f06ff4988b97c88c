/*
 * Decides which new-item entries a user is offered, from their role and the section keys they see;
 * sales roles come from the section catalogue, with superadmin counted as one of them.
 */
#include "ui/NewAction.hpp"

#include "sections/AppSection.hpp"

namespace ui {
namespace {

    bool isSalesRole(std::string_view role)
    {
        return role == "superadmin" || sections::salesRoles().count(std::string(role)) > 0;
    }

    bool mayCreateProjects(std::string_view role) { return isSalesRole(role) || role == "worker"; }

} // namespace

std::vector<NewAction> NewAction::actions(std::string_view role, const std::set<std::string>& visibleKeys)
{
    std::vector<NewAction> out;
    // Without the "ukoly" section visible, neither tasks nor projects are offered, whatever the
    // role.
    if (visibleKeys.count("ukoly")) {
        out.push_back({ "task", "Úkol", "checklist" });
        if (mayCreateProjects(role))
            out.push_back({ "project", "Projekt", "folder.badge.plus" });
    }
    if (isSalesRole(role) && visibleKeys.count("zakazky"))
        out.push_back({ "order", "Zakázka", "doc.text" });
    if (isSalesRole(role) && visibleKeys.count("zakaznici"))
        out.push_back({ "customer", "Zákazník", "person.badge.plus" });
    return out;
}

} // namespace ui
