// The web view pool as the session store sees it.
#pragma once

#include "base/Task.hpp"

#include <optional>
#include <string>

namespace session {

// What the live pages' storage holds.
struct PageSessionRead {
    // Whether a live hub page answered at all.
    bool answered = false;
    // The session document it holds; none when it holds none.
    std::optional<std::string> document;
};

class WebPool {
public:
    virtual ~WebPool() = default;

    // Keeps `document` (the session document's JSON text, or "null") for every page that
    // starts from now on.
    virtual void installSession(std::string document) = 0;

    // The session document the hub's pages keep in their storage, read from a live page:
    // a page may have renewed the session without saying so.
    virtual base::Task<PageSessionRead> readPageSession() = 0;
    // The session document kept in the hub origin's storage, also when no hub page is live
    // (at start, before any section loads): what a page renewed before the last run ended may
    // be newer than what the secret storage holds. Read without running any of the hub's own
    // scripts, which would renew the session by themselves. `answered` is false only when the
    // storage could not be reached in time.
    virtual base::Task<PageSessionRead> readKeptPageSession() = 0;
    // Removes the session document from the hub origin's storage when it holds
    // `refreshToken`, the one the secret storage keeps, so that the secret storage holds the
    // only copy at rest; a document with another refresh token stays, as it may be the only
    // copy of a page's renewal. True when the storage holds no session document afterwards.
    virtual base::Task<bool> removePageSession(std::string refreshToken) = 0;
    // Writes `document` into the live pages' storage, where their web client picks it up on
    // its next look, unless the storage already holds a newer document of the same user.
    // Does nothing when no hub page is live.
    virtual base::Task<void> writePageSession(std::string document) = 0;

    // Stops and drops every web view, clears the page-reported state, installs "null" and
    // erases all stored website data; completes when the engine reports it done.
    virtual base::Task<void> resetWeb() = 0;
};

} // namespace session
