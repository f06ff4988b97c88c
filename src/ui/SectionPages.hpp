// What the window's views ask of the web view pool, and the command map they send.
#pragma once

#include "ui/AppSection.hpp"

#include <map>
#include <string>

namespace ui {

// A command for a section's page: flat string keys and values. "type" names the command;
// the key "open" asks for a native navigation instead.
using Command = std::map<std::string, std::string>;

// The web view pool satisfies this (directly or through a small adapter).
class SectionPages {
public:
    virtual ~SectionPages() = default;

    // Loads the hub `path` in the section's web view, creating the view first when needed.
    virtual void loadSectionPath(const AppSection& section, std::string path) = 0;
    // Loads the section's own path again in its existing web view; nothing without a view.
    virtual void loadSectionHome(const AppSection& section) = 0;
    // Delivers `command` to the page of the section's existing web view; nothing without one.
    virtual void sendCommand(Command command, const AppSection& section) = 0;
    // Gives the keyboard focus to the section's web view when it exists and sits in a window.
    virtual void focusSection(const AppSection& section) = 0;
};

} // namespace ui
