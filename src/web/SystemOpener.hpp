// What the client asks of the desktop: open an address with the default application for
// its scheme, show a file in the file manager, and open a file the user chose to open.
#pragma once

#include <string>

namespace web {

class SystemOpener {
public:
    virtual ~SystemOpener() = default;

    // Fire and forget: when no application takes the address, nothing is reported.
    virtual void openURI(std::string uri) = 0;

    // Shows the file at the absolute `path` selected in the file manager, or at least its
    // folder. Never opens the file itself.
    virtual void showFile(std::string path) = 0;

    // Opens the file at the absolute `path` with the desktop's default application for its
    // type. Only ever on the user's own request: the file's content decides what runs.
    virtual void openFile(std::string path) = 0;
};

} // namespace web
