/*
 * Turns the visible sections, the projects and the measured row capacity into the sidebar's rows,
 * shown section and title, and decides which page load a selection change needs. The static rules
 * are pure functions over their arguments. The instance keeps the inputs, and every setter and
 * selection change ends in refresh(), which recomputes rows, currentSection and title from the
 * same inputs. select() then asks the SectionPages for a load, while followPage() moves the
 * selection without any load.
 */
#include "ui/SidebarModel.hpp"

#include "ui/Avatar.hpp"
#include "ui/HexColor.hpp"
#include "ui/PageSelection.hpp"
#include "web/CommandMap.hpp"

#include <algorithm>

namespace ui {
namespace {

    // Also true for the all-projects tag, since it starts with the same prefix, so that row counts
    // as a project tag everywhere below.
    bool isProjectTag(const std::optional<std::string>& tag)
    {
        return tag && tag->starts_with(SidebarModel::kProjectTagPrefix);
    }

    // Linear search that returns a copy of the first section with a matching key; none when the
    // key is not among the visible sections.
    std::optional<sections::AppSection> visibleSection(
        std::string_view key, const std::vector<sections::AppSection>& visible)
    {
        for (const auto& section : visible) {
            if (section.key == key)
                return section;
        }
        return std::nullopt;
    }

} // namespace

std::vector<SidebarRow> SidebarModel::rowsFor(const std::vector<sections::AppSection>& visible,
    const std::vector<web::HubProject>& projects, std::size_t projectLimit)
{
    // Project rows are capped by the list, by the caller's limit and by the fixed maximum. For
    // example, 20 projects with a limit of 4 give 4 rows.
    const std::size_t shown = std::min({ projects.size(), projectLimit, kMaxProjectRows });
    std::vector<SidebarRow> rows;
    for (const auto& section : visible) {
        rows.push_back(SidebarRow { .tag = section.key, .text = section.label, .symbol = section.symbol });
        // Project rows only ever follow the tasks row, so without a visible tasks section no
        // project rows appear, whatever the limit.
        if (section.key != kTasksKey)
            continue;
        for (std::size_t i = 0; i < shown; ++i) {
            rows.push_back(SidebarRow { .kind = SidebarRow::Kind::project,
                .tag = std::string(kProjectTagPrefix) + projects[i].id,
                .text = projects[i].name,
                .color = projects[i].color,
                .indent = kProjectIndent });
        }
        // The all-projects row appears whenever a project was left out, whether by the limit or by
        // the maximum. Its count shows the full list size, not the shown part.
        if (projects.size() > shown) {
            rows.push_back(SidebarRow { .kind = SidebarRow::Kind::allProjects,
                .tag = std::string(kAllProjectsTag),
                .text = "Všechny projekty (" + std::to_string(projects.size()) + ")",
                .indent = kProjectIndent,
                .dimmed = true });
        }
    }
    return rows;
}

std::size_t SidebarModel::projectLimitFor(
    std::optional<std::size_t> capacity, std::size_t sectionCount, std::size_t projectCount)
{
    // All rows as they would be with no capacity limit: each section, up to 12 projects, and the
    // all-projects row if any project is beyond the 12.
    const std::size_t all = std::min(projectCount, kMaxProjectRows);
    const std::size_t allRows = sectionCount + all + (projectCount > all ? 1 : 0);
    // An unknown capacity, or a list that fits entirely, leaves the full maximum. rowsFor then
    // caps it at the list size.
    if (!capacity || allRows <= *capacity)
        return kMaxProjectRows;
    // The sections and the all-projects row first; the projects get what is left.
    const std::size_t reserved = sectionCount + 1;
    // With capacity 10, 5 sections and 20 projects: 18 rows don't fit, 6 are reserved, and min(12,
    // 4) gives 4 projects, so 5 + 4 + 1 = 10 rows. A capacity at or below the reservation gives 0
    // projects, and then only the all-projects row remains.
    return std::min(all, *capacity > reserved ? *capacity - reserved : 0);
}

std::optional<sections::AppSection> SidebarModel::sectionFor(
    const std::optional<std::string>& selection, const std::vector<sections::AppSection>& visible)
{
    if (!selection)
        return std::nullopt;
    // Every project tag, the all-projects one included, resolves to the tasks section. A selection
    // naming a hidden section yields none.
    return visibleSection(isProjectTag(selection) ? kTasksKey : std::string_view(*selection), visible);
}

std::optional<std::string> SidebarModel::titleFor(const std::optional<std::string>& selection,
    const std::vector<sections::AppSection>& visible, const std::vector<web::HubProject>& projects)
{
    const auto section = sectionFor(selection, visible);
    if (!section)
        return std::nullopt;
    if (isProjectTag(selection)) {
        // The id is everything after the prefix; for the all-projects tag it is "*", which matches
        // no project and so falls through to the projects title.
        const std::string id = selection->substr(kProjectTagPrefix.size());
        for (const auto& project : projects) {
            if (project.id == id)
                return project.name;
        }
        return std::string(kProjectsTitle);
    }
    return section->label;
}

std::optional<std::string> SidebarModel::initialSelection(
    const std::optional<std::string>& selection, const std::vector<sections::AppSection>& visible)
{
    // A present selection is kept even if it names a section that is no longer visible.
    if (selection)
        return selection;
    if (visible.empty())
        return std::nullopt;
    return visible.front().key;
}

SidebarLoad SidebarModel::loadFor(const std::optional<std::string>& previous, const std::optional<std::string>& next,
    const std::vector<sections::AppSection>& visible)
{
    if (!next)
        return {};
    const auto tasks = visibleSection(kTasksKey, visible);
    // Every load targets the tasks section's web view, so nothing loads while that section is
    // hidden.
    if (!tasks)
        return {};
    if (isProjectTag(next)) {
        std::optional<std::string> id = next->substr(kProjectTagPrefix.size());
        // The all-projects tag loads the project path with no id rather than a project named "*".
        if (*id == "*")
            id.reset();
        return SidebarLoad { SidebarLoad::Kind::path, tasks, web::projectPath(id) };
    }
    // Going from a project back to the plain tasks row reloads the tasks home in its existing
    // view. Any other change loads nothing here.
    if (*next == kTasksKey && isProjectTag(previous))
        return SidebarLoad { SidebarLoad::Kind::home, tasks, {} };
    return {};
}

SidebarModel::SidebarModel(SectionPages& pages, std::function<void()> signOut)
    : m_pages(pages)
    , m_signOut(std::move(signOut))
{
}

void SidebarModel::setVisibleSections(std::vector<sections::AppSection> visible)
{
    m_visible = std::move(visible);
    refresh();
}

void SidebarModel::setProjects(std::vector<web::HubProject> projects)
{
    m_projects = std::move(projects);
    refresh();
}

void SidebarModel::setRowCapacity(std::size_t capacity)
{
    // m_capacity starts empty, so the first measurement always refreshes; repeated equal
    // measurements cost nothing.
    if (m_capacity == capacity)
        return;
    m_capacity = capacity;
    refresh();
}

void SidebarModel::show() { select(initialSelection(selection.get(), m_visible)); }

void SidebarModel::select(std::optional<std::string> tag)
{
    // Re-selecting the current tag returns before refresh and loadFor, so it never asks for the
    // same page load twice.
    if (tag == selection.get())
        return;
    // The old value is needed by loadFor to tell a return from a project to the tasks row.
    std::optional<std::string> previous = selection.get();
    selection.set(tag);
    // The observables reflect the new selection before the page load is requested.
    refresh();
    const SidebarLoad load = loadFor(previous, tag, m_visible);
    switch (load.kind) {
    case SidebarLoad::Kind::none:
        break;
    case SidebarLoad::Kind::path:
        m_pages.loadSectionPath(*load.section, load.path);
        break;
    case SidebarLoad::Kind::home:
        m_pages.loadSectionHome(*load.section);
        break;
    }
}

void SidebarModel::followPage(const std::string& key, const std::string& path)
{
    const auto& shown = currentSection.get();
    // Only the page of the section currently shown may move the selection. A page of a section in
    // the background is ignored.
    if (!shown || shown->key != key)
        return;
    const auto followed = selectionForPath(path, m_visible);
    // No selection for the path, or the same one, leaves the selection, rows and title untouched.
    if (!followed || followed == selection.get())
        return;
    // The page is already where the row leads: selecting it must not load it again.
    selection.set(followed);
    refresh();
}

void SidebarModel::openSettings() { select(std::string(kSettingsKey)); }

void SidebarModel::requestSignOut() { confirmSignOut.set(true); }

void SidebarModel::answerSignOut(bool confirmed)
{
    // The confirmation is closed whether or not the user confirmed. The sign-out callback is
    // skipped when none was given.
    confirmSignOut.set(false);
    if (confirmed && m_signOut)
        m_signOut();
}

void SidebarModel::refresh()
{
    const bool tasksVisible
        = std::any_of(m_visible.begin(), m_visible.end(), [](const auto& section) { return section.key == kTasksKey; });
    // The capacity limit applies only when the tasks section is visible; otherwise no project rows
    // are built and the maximum is passed.
    rows.set(rowsFor(m_visible, m_projects,
        tasksVisible ? projectLimitFor(m_capacity, m_visible.size(), m_projects.size()) : kMaxProjectRows));
    currentSection.set(sectionFor(selection.get(), m_visible));
    title.set(titleFor(selection.get(), m_visible, m_projects));
}

std::string accessibleDescription(const SidebarRow& row)
{
    // Section and all-projects rows get an empty description.
    if (row.kind != SidebarRow::Kind::project)
        return {};
    return "Projekt, barva " + colourName(projectDotColor(row.color));
}

} // namespace ui
