/*
 * Builds the command maps the header bar's items send and turns each command into a Route, which
 * deliver then carries out on SectionPages. Keeping the decision separate from the action lets it
 * be compared without pages. SearchAction joins the search command to focusing the section's view.
 */
#include "ui/ToolbarCommand.hpp"

namespace ui {

ToolbarCommand::Route ToolbarCommand::route(const std::optional<sections::AppSection>& section, web::CommandMap command)
{
    // Without a section the default Route has kind none, so deliver never dereferences an empty
    // section.
    if (!section)
        return {};
    // For example, help()'s {"open": "/napoveda"} becomes loadPath with path "/napoveda".
    if (auto open = command.find("open"); open != command.end())
        return Route { Route::Kind::loadPath, section, open->second, {} };
    return Route { Route::Kind::send, section, {}, std::move(command) };
}

void ToolbarCommand::deliver(const Route& route, SectionPages& pages)
{
    switch (route.kind) {
    case Route::Kind::none:
        return;
    case Route::Kind::loadPath:
        pages.loadSectionPath(*route.section, route.path);
        return;
    case Route::Kind::send:
        pages.sendCommand(route.command, *route.section);
        return;
    }
}

web::CommandMap ToolbarCommand::search(std::string_view text)
{
    web::CommandMap command { { "type", "search" } };
    // Empty text gives just {"type": "search"}, with no "query" key.
    if (!text.empty())
        command.emplace("query", std::string(text));
    return command;
}

web::CommandMap ToolbarCommand::notifications() { return { { "type", "notifications" } }; }

web::CommandMap ToolbarCommand::newItem(std::string_view kind)
{
    return { { "type", "new" }, { "kind", std::string(kind) } };
}

web::CommandMap ToolbarCommand::help() { return { { "open", "/napoveda" } }; }

std::optional<SearchAction::Decision> SearchAction::decide(
    const std::optional<sections::AppSection>& section, std::string_view text)
{
    if (!section)
        return std::nullopt;
    return Decision { *section, ToolbarCommand::search(text) };
}

bool SearchAction::run(const std::optional<sections::AppSection>& section, std::string_view text, SectionPages& pages)
{
    auto decision = decide(section, text);
    // No section: false, so the caller keeps the typed text.
    if (!decision)
        return false;
    pages.focusSection(decision->section);
    pages.sendCommand(std::move(decision->command), decision->section);
    return true;
}

} // namespace ui
