// A system opener that records what it was asked to open or show, and does nothing else.
#pragma once

#include "web/SystemOpener.hpp"

#include <string>
#include <vector>

namespace testsupport {

class RecordingOpener final : public web::SystemOpener {
public:
    void openURI(std::string uri) override { opened.push_back(std::move(uri)); }
    void showFile(std::string path) override { shown.push_back(std::move(path)); }
    void openFile(std::string path) override { openedFiles.push_back(std::move(path)); }

    std::vector<std::string> opened;
    std::vector<std::string> shown;
    std::vector<std::string> openedFiles;
};

} // namespace testsupport
