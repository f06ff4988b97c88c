// Records what the pages asked of the session (sign-out, handed-over tokens), standing in
// for the session store the application connects there.
#pragma once

#include "web/PageReports.hpp"

#include <sigc++/connection.h>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class RecordingPageRequests {
public:
    void listenTo(web::PageReports& reports)
    {
        m_signOut = reports.signOutRequested.connect([this] { ++signOuts; });
        m_tokens = reports.tokensHandedOver.connect([this](std::string accessToken, std::string refreshToken) {
            sessions.emplace_back(std::move(accessToken), std::move(refreshToken));
        });
    }
    ~RecordingPageRequests()
    {
        m_signOut.disconnect();
        m_tokens.disconnect();
    }

    int signOuts = 0;
    std::vector<std::pair<std::string, std::string>> sessions;

private:
    sigc::connection m_signOut;
    sigc::connection m_tokens;
};

} // namespace testsupport
