// The hub pages host: the single-page app from the pages directory (any path that is not a
// file gets index.html), its configuration script, the report sink for pages, and a few
// fixed downloads: an attachment, a file of a type no view shows, and a download that breaks.
#pragma once

#include "Exchange.hpp"
#include "HubState.hpp"

namespace devhub {

class PagesService {
public:
    explicit PagesService(HubState& state);

    // With `cutBody`, the connection closes once half of the answer's body is out.
    void handle(Exchange& exchange, bool cutBody = false);

private:
    void respond(Exchange& exchange);
    void serveFile(Exchange& exchange);
    void configScript(Exchange& exchange);
    void report(Exchange& exchange);
    void attachment(Exchange& exchange);
    void unknownType(Exchange& exchange);
    void brokenDownload(Exchange& exchange);

    HubState& m_state;
};

} // namespace devhub
