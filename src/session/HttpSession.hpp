// The one libsoup session the application's own requests share (the backend client and the
// update checker), so that they share connections and proxy settings.
#pragma once

#include "base/GRef.hpp"

#include <libsoup/soup.h>

namespace session {

// A session without an overall timeout: each request bounds its own wait, because the
// requests that share it wait for different lengths of time.
base::GRef<SoupSession> makeHttpSession();

} // namespace session
