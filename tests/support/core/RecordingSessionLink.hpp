// A session store stand-in that records what the pages asked of it.
#pragma once

#include "web/SessionLink.hpp"

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class RecordingSessionLink final : public web::SessionLink {
public:
    void pageRequestedSignOut() override { ++signOuts; }
    void pageRefreshedSession(std::string accessToken, std::string refreshToken) override
    {
        sessions.emplace_back(std::move(accessToken), std::move(refreshToken));
    }

    int signOuts = 0;
    std::vector<std::pair<std::string, std::string>> sessions;
};

} // namespace testsupport
