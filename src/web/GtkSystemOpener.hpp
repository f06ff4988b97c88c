// The desktop's way of opening addresses and showing files: the default application for a
// URI scheme, and the file manager over D-Bus.
#pragma once

#include "web/SystemOpener.hpp"

namespace web {

class GtkSystemOpener final : public SystemOpener {
public:
    // Only http, https, mailto and tel addresses are handed on; any other is dropped here
    // as well, whatever the caller decided.
    void openURI(std::string uri) override;

    // Asks org.freedesktop.FileManager1 to show the file selected (bounded by a timeout);
    // without a file manager on the bus, opens the file's folder instead.
    void showFile(std::string path) override;

    void openFile(std::string path) override;
};

} // namespace web
