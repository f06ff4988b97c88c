#include "ui/PageSelection.hpp"

#include "base/Url.hpp"
#include "ui/SidebarModel.hpp"
#include "web/CommandMap.hpp"

namespace ui {
namespace {

    bool leads(std::string_view sectionPath, std::string_view path)
    {
        if (path == sectionPath)
            return true;
        // The overview's "/" would lead every address; it stands only for itself.
        return sectionPath != "/" && path.starts_with(sectionPath) && path[sectionPath.size()] == '/';
    }

} // namespace

std::optional<std::string> selectionForPath(std::string_view path, const std::vector<sections::AppSection>& visible)
{
    path = path.substr(0, path.find_first_of("?#"));
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);

    const std::string projects = web::projectPath(std::nullopt);
    if (leads(projects, path)) {
        bool tasksVisible = false;
        for (const auto& section : visible)
            tasksVisible = tasksVisible || section.key == SidebarModel::kTasksKey;
        if (!tasksVisible)
            return std::nullopt;
        if (path.size() == projects.size())
            return std::string(SidebarModel::kAllProjectsTag);
        return std::string(SidebarModel::kProjectTagPrefix) + base::percentDecode(path.substr(projects.size() + 1));
    }

    const sections::AppSection* best = nullptr;
    for (const auto& section : visible) {
        if (leads(section.path, path) && (!best || section.path.size() > best->path.size()))
            best = &section;
    }
    if (!best)
        return std::nullopt;
    return best->key;
}

} // namespace ui
