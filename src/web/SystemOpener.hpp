// What the client asks of the desktop: open an address with the default application for
// its scheme, and show a file in the file manager.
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
};

} // namespace web
