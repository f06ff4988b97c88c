// The sidebar of the signed-in window: its rows, its selection, the shown section, the window
// title and the page loads a selection change asks for.
#pragma once

#include "base/Observable.hpp"
#include "sections/AppSection.hpp"
#include "ui/SectionPages.hpp"
#include "web/HubProject.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A project as the pages reported it.
struct SidebarRow {
    enum class Kind { section, project, allProjects };

    Kind kind = Kind::section;
    // The selection value the row stands for.
    std::string tag;
    std::string text;
    // Section rows: the section's symbol.
    std::string symbol;
    // Project rows: the project's colour text, for its dot.
    std::optional<std::string> color;
    // Leading indent in logical pixels.
    int indent = 0;
    // Drawn in the secondary (dimmed) style.
    bool dimmed = false;

    bool operator==(const SidebarRow&) const = default;
};

// What a screen reader says of a row besides its text: a project row's dot colour in words
// ("Projekt, barva fialová"); empty for the other rows.
std::string accessibleDescription(const SidebarRow& row);

// A page load that a selection change asks of the tasks section's web view.
struct SidebarLoad {
    enum class Kind {
        none,
        // Load `path` in `section`'s web view, creating it when needed.
        path,
        // Load `section`'s own path again in its existing web view.
        home,
    };
    Kind kind = Kind::none;
    std::optional<sections::AppSection> section;
    std::string path;

    bool operator==(const SidebarLoad&) const = default;
};

class SidebarModel {
public:
    static constexpr std::string_view kTasksKey = "ukoly";
    static constexpr std::string_view kSettingsKey = "nastaveni";
    static constexpr std::string_view kProjectTagPrefix = "projekt:";
    static constexpr std::string_view kAllProjectsTag = "projekt:*";
    static constexpr std::size_t kMaxProjectRows = 12;
    static constexpr int kProjectIndent = 12;
    static constexpr int kMinWidth = 200;
    static constexpr int kIdealWidth = 230;
    static constexpr std::string_view kProjectsTitle = "Projekty";
    static constexpr std::string_view kSignOutQuestion = "Odhlásit se z VELTAN Hub?";
    static constexpr std::string_view kSignOutButton = "Odhlásit";

    // The rules, as pure functions.

    // One row per visible section in order; directly after "ukoly" (and only when it is
    // visible) the first 12 projects, then "Všechny projekty (N)" when there are more.
    // With `projectLimit` below 12, that many project rows, and the all-projects row as soon
    // as any project is left out.
    static std::vector<SidebarRow> rowsFor(const std::vector<sections::AppSection>& visible,
        const std::vector<web::HubProject>& projects, std::size_t projectLimit = kMaxProjectRows);
    // How many project rows to show when `capacity` rows fit into the sidebar's height (none:
    // unknown): 12, unless the sections after them would fall out of sight; then as many as
    // leave room for every section and the all-projects row, which leads to the rest.
    static std::size_t projectLimitFor(
        std::optional<std::size_t> capacity, std::size_t sectionCount, std::size_t projectCount);
    // The visible section the selection shows: "ukoly" for project tags, else the section
    // whose key is the selection.
    static std::optional<sections::AppSection> sectionFor(
        const std::optional<std::string>& selection, const std::vector<sections::AppSection>& visible);
    // The window title while a section is shown: the selected project's name, "Projekty" when
    // there is no such project (the all-projects row included), else the section's label.
    static std::optional<std::string> titleFor(const std::optional<std::string>& selection,
        const std::vector<sections::AppSection>& visible, const std::vector<web::HubProject>& projects);
    // The selection when the layout is first shown: the current one, else the first visible
    // section's key, else none.
    static std::optional<std::string> initialSelection(
        const std::optional<std::string>& selection, const std::vector<sections::AppSection>& visible);
    // What a change of the selection from `previous` to `next` loads.
    static SidebarLoad loadFor(const std::optional<std::string>& previous, const std::optional<std::string>& next,
        const std::vector<sections::AppSection>& visible);

    // The layout's state, for a view to bind to.

    // `signOut` starts the store's sign-out once the user confirms it.
    SidebarModel(SectionPages& pages, std::function<void()> signOut);
    SidebarModel(const SidebarModel&) = delete;
    SidebarModel& operator=(const SidebarModel&) = delete;

    base::Observable<std::optional<std::string>> selection;
    base::Observable<bool> confirmSignOut { false };
    // Derived from the inputs and the selection; written only by the model.
    base::Observable<std::vector<SidebarRow>> rows;
    base::Observable<std::optional<sections::AppSection>> currentSection;
    base::Observable<std::optional<std::string>> title;

    // The inputs: the store's visible sections and the pages' projects.
    void setVisibleSections(std::vector<sections::AppSection> visible);
    void setProjects(std::vector<web::HubProject> projects);
    // How many rows fit into the sidebar's height now, as its view measures it.
    void setRowCapacity(std::size_t capacity);

    // The layout is shown for the first time: selects the first visible section when nothing
    // is selected.
    void show();
    // The user (or an action) selected `tag`; runs the selection-change rule.
    void select(std::optional<std::string> tag);
    // The page of section `key` now shows the hub `path` by its own doing (a link, history,
    // going back): when that section is shown, the selection and title follow the address
    // without loading anything. Other sections' pages do not move the sidebar.
    void followPage(const std::string& key, const std::string& path);
    // The profile menu's "Nastavení".
    void openSettings();
    // The profile menu's "Odhlásit se": asks for confirmation.
    void requestSignOut();
    // The confirmation was answered (true: "Odhlásit").
    void answerSignOut(bool confirmed);

    const std::vector<sections::AppSection>& visibleSections() const { return m_visible; }
    const std::vector<web::HubProject>& projects() const { return m_projects; }

private:
    void refresh();

    SectionPages& m_pages;
    std::function<void()> m_signOut;
    std::vector<sections::AppSection> m_visible;
    std::vector<web::HubProject> m_projects;
    std::optional<std::size_t> m_capacity;
};

} // namespace ui
