// The web view pool as the session store sees it.
#pragma once

#include "base/Task.hpp"

#include <string>

namespace session {

class WebPool {
public:
    virtual ~WebPool() = default;

    // Keeps `document` (the session document's JSON text, or "null") for every page that
    // starts from now on.
    virtual void installSession(std::string document) = 0;

    // Stops and drops every web view, clears the page-reported state, installs "null" and
    // erases all stored website data; completes when the engine reports it done.
    virtual base::Task<void> resetWeb() = 0;
};

} // namespace session
