// Gathers what the diagnostics text says from the running application's parts.
#pragma once

#include "app/DiagnosticReport.hpp"
#include "desktop/RenderingChoice.hpp"

namespace session {
class SessionStore;
} // namespace session

namespace app {

// The facts as they stand now: the libraries' versions, how the client draws, the network,
// the keyring, the session (its secrets only as the list to keep out), the pages of every
// window (`pages`, from the pool) and the recent decisions.
DiagnosticFacts gatherDiagnostics(const session::SessionStore& store,
    std::vector<std::pair<std::string, web::PageProblem>> pages, const desktop::RenderingChoice& rendering);

} // namespace app
