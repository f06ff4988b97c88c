/*
 * Maps a page's hub address to a sidebar selection tag, trying the project list first and then the
 * visible sections, once the query, the fragment and trailing slashes are stripped.
 */
#include "ui/PageSelection.hpp"

#include "base/Url.hpp"
#include "ui/SidebarModel.hpp"
#include "web/AddressRoute.hpp"
#include "web/CommandMap.hpp"

namespace ui {
namespace {

    // The project list is no section of the catalogue, but leads its pages as one does.
    const sections::AppSection& projectList()
    {
        static const sections::AppSection list { .key = "projekty", .path = web::projectPath(std::nullopt) };
        return list;
    }

} // namespace
std::optional<std::string> selectionForPath(std::string_view path, const std::vector<sections::AppSection>& visible)
{
    // Example: "/montaze/12/?x#y" becomes "/montaze/12"; the root "/" keeps its single slash.
    path = path.substr(0, path.find_first_of("?#"));
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);

    const std::string& projects = projectList().path;
    if (web::sectionForPath(path, { projectList() }, web::RootPath::onlyItself)) {
        // A project address yields nothing unless the tasks section is visible, and it is never
        // matched against the other sections.
        bool tasksVisible = false;
        for (const auto& section : visible)
            tasksVisible = tasksVisible || section.key == SidebarModel::kTasksKey;
        if (!tasksVisible)
            return std::nullopt;
        if (path.size() == projects.size())
            return std::string(SidebarModel::kAllProjectsTag);
        // Skips the list path and the slash after it; the rest is the project id.
        return std::string(SidebarModel::kProjectTagPrefix) + base::percentDecode(path.substr(projects.size() + 1));
    }

    const sections::AppSection* best = web::sectionForPath(path, visible, web::RootPath::onlyItself);
    if (!best)
        return std::nullopt;
    return best->key;
}

} // namespace ui
