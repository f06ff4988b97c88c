// What the hub's parts share: the settings of this run (some changeable through the control
// endpoints), the faults switched on, and the logs tests read back.
#pragma once

#include "Faults.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace devhub {

struct HubState {
    std::string anonKey;
    int defaultTokenLifetime = 3600;
    int tokenLifetime = 3600; // seconds; zero or less issues tokens that are already expired
    int resendInterval = 60;
    // How long a replaced refresh token may still be presented (answered with the session's
    // current tokens) before its reuse ends the whole session; 0 is the strict setting.
    int defaultReuseInterval = 10;
    int reuseInterval = 10;
    // Seconds the backend's clock is set apart from the machine's (TimeFormat's offset).
    int defaultClockOffset = 0;
    // Seconds between the pages' reads of a table (0: they read nothing by themselves).
    int defaultPageReadInterval = 0;
    int pageReadInterval = 0;
    bool quiet = false;
    // Whether the pages embed the frame from another origin (foreignUrl) that tries to reach
    // the client's bridge; without it they have no frame at all.
    bool framedPages = true;

    std::string backendUrl; // http://127.0.0.1:<port>
    std::string hubUrl; // http://localhost:<port>
    std::string foreignUrl; // the pages server under another host name; empty without frames
    std::string pagesDir;

    Faults faults;
    std::vector<nlohmann::json> requests; // {"host","method","path","query"}, oldest first
    std::vector<nlohmann::json> reports; // bodies the pages posted to /__report, oldest first
};

} // namespace devhub
