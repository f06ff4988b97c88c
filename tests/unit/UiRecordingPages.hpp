// A web view pool stand-in for the window's views: records each request as one line.
#pragma once

#include "ui/SectionPages.hpp"

#include <string>
#include <vector>

namespace uitest {

class RecordingPages : public ui::SectionPages {
public:
    void loadSectionPath(const sections::AppSection& section, std::string path) override
    {
        log.push_back("load " + section.key + " " + path);
    }
    void loadSectionHome(const sections::AppSection& section) override { log.push_back("home " + section.key); }
    void sendCommand(web::CommandMap command, const sections::AppSection& section) override
    {
        std::string line = "send " + section.key;
        for (const auto& [key, value] : command)
            line += " " + key + "=" + value;
        log.push_back(line);
    }
    void focusSection(const sections::AppSection& section) override { log.push_back("focus " + section.key); }

    std::vector<std::string> log;
};

} // namespace uitest
