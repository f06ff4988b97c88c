// What the window's views ask of the web view pool.
#pragma once

#include "sections/AppSection.hpp"
#include "web/CommandMap.hpp"

#include <string>

namespace ui {

// The web view pool satisfies this (directly or through a small adapter).
class SectionPages {
public:
    virtual ~SectionPages() = default;

    // Loads the hub `path` in the section's web view, creating the view first when needed.
    virtual void loadSectionPath(const sections::AppSection& section, std::string path) = 0;
    // Loads the section's own path again in its existing web view; nothing without a view.
    virtual void loadSectionHome(const sections::AppSection& section) = 0;
    // Delivers `command` to the page of the section's existing web view; nothing without one.
    virtual void sendCommand(web::CommandMap command, const sections::AppSection& section) = 0;
    // Gives the keyboard focus to the section's web view when it exists and sits in a window.
    virtual void focusSection(const sections::AppSection& section) = 0;
};

} // namespace ui
