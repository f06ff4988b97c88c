// The commands the header bar's items send, and where a command goes.
#pragma once

#include "sections/AppSection.hpp"
#include "ui/SectionPages.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace ui {

class ToolbarCommand {
public:
    // Where one command goes.
    struct Route {
        enum class Kind {
            // No section is shown: the command is dropped.
            none,
            // An "open" command: the section's web view navigates to `path`.
            loadPath,
            // Any other command: delivered to the section's page.
            send,
        };
        Kind kind = Kind::none;
        std::optional<sections::AppSection> section;
        std::string path;
        web::CommandMap command;

        bool operator==(const Route&) const = default;
    };

    // Nothing without a section; the value of "open" as a path when the command has that key
    // (its other keys are ignored); otherwise the command itself to the section's page.
    static Route route(const std::optional<sections::AppSection>& section, web::CommandMap command);

    // Carries out `route` on `pages`.
    static void deliver(const Route& route, SectionPages& pages);

    // { "type": "search" }, plus "query" = `text` exactly as typed when it is not empty.
    static web::CommandMap search(std::string_view text);
    static web::CommandMap notifications();
    static web::CommandMap newItem(std::string_view kind);
    // { "open": "/napoveda" }.
    static web::CommandMap help();

    static constexpr std::string_view kSearchPlaceholder = "Hledat úkoly, zakázky, zákazníky…";
};

// The search action: with a section, the field is emptied, the section's web view takes the
// focus and the search command goes to its page; without one nothing happens and the typed
// text stays.
class SearchAction {
public:
    struct Decision {
        sections::AppSection section;
        web::CommandMap command;

        bool operator==(const Decision&) const = default;
    };

    static std::optional<Decision> decide(const std::optional<sections::AppSection>& section, std::string_view text);

    // Decides and carries out: returns whether the field must be emptied.
    static bool run(const std::optional<sections::AppSection>& section, std::string_view text, SectionPages& pages);
};

} // namespace ui
