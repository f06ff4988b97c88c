// What a window's views (sidebar, header bar) ask of its pages, answered by the window's own
// section views.
#pragma once

#include "ui/SectionPages.hpp"
#include "web/WindowViews.hpp"

namespace app {

class WindowPages final : public ui::SectionPages {
public:
    explicit WindowPages(web::WindowViews& views)
        : m_views(views)
    {
    }
    void loadSectionPath(const sections::AppSection& section, std::string path) override
    {
        m_views.loadSectionPath(section, path);
    }
    void loadSectionHome(const sections::AppSection& section) override { m_views.loadSectionHome(section); }
    void sendCommand(web::CommandMap command, const sections::AppSection& section) override
    {
        m_views.sendCommand(command, section);
    }
    void focusSection(const sections::AppSection& section) override { m_views.focusSection(section); }

private:
    web::WindowViews& m_views;
};

} // namespace app
