// The hub's own endpoints on the backend host: /__control/* for tests (read mailed codes,
// switch faults on, change settings and profiles, read the logs) and the /mailbox page for
// people. They need no API key; the hub listens on loopback only.
#pragma once

#include "AuthService.hpp"
#include "Database.hpp"
#include "Exchange.hpp"
#include "HubState.hpp"
#include "RestService.hpp"

namespace devhub {

class ControlService {
public:
    ControlService(Database& db, HubState& state, AuthService& auth, RestService& rest);

    static bool owns(const std::string& path);
    void handle(Exchange& exchange);

private:
    void mailboxCode(Exchange& exchange);
    void mailboxPage(Exchange& exchange);
    void addFault(Exchange& exchange);
    void reset(Exchange& exchange);
    void tokenLifetime(Exchange& exchange);
    void clockOffset(Exchange& exchange);
    void pageReads(Exchange& exchange);
    void reuseInterval(Exchange& exchange);
    void settings(Exchange& exchange);
    void profile(Exchange& exchange);
    void sessions(Exchange& exchange);
    void requests(Exchange& exchange);
    void reports(Exchange& exchange);

    std::optional<nlohmann::json> readBody(Exchange& exchange);

    Database& m_db;
    HubState& m_state;
    AuthService& m_auth;
    RestService& m_rest;
};

} // namespace devhub
