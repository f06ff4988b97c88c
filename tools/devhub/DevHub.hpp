// The running hub: the backend server on 127.0.0.1 and the pages server on localhost, the
// services behind them, the request log, and the faults tests switch on.
#pragma once

#include "AuthService.hpp"
#include "ControlService.hpp"
#include "Database.hpp"
#include "HubState.hpp"
#include "Jwt.hpp"
#include "PagesService.hpp"
#include "RestService.hpp"
#include "base/Expected.hpp"
#include "base/GRef.hpp"

#include <libsoup/soup.h>
#include <list>
#include <memory>
#include <optional>
#include <string>

namespace devhub {

class DevHub {
public:
    explicit DevHub(HubState& state);
    DevHub(const DevHub&) = delete;
    DevHub& operator=(const DevHub&) = delete;
    ~DevHub();

    // Starts listening (0 picks a free port) and fills in the state's addresses.
    base::Expected<void, std::string> listen(int backendPort, int pagesPort);

private:
    enum class Host { Backend, Pages };
    struct Delayed;

    static void onBackendRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self);
    static void onPagesRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self);
    static void onRequestFinished(SoupServer* server, SoupServerMessage* message, gpointer self);
    static void onRequestAborted(SoupServer* server, SoupServerMessage* message, gpointer self);

    void dispatch(Host host, SoupServerMessage* message);
    void proceed(Host host, Exchange& exchange, const std::optional<Fault>& fault);
    void answerFault(Exchange& exchange, const Fault& fault);
    bool checkApiKey(Exchange& exchange);
    void record(Host host, const Exchange& exchange);
    void delay(Host host, SoupServerMessage* message, Fault fault);
    void resume(Delayed* delayed);
    void logLine(SoupServer* server, SoupServerMessage* message, const char* outcome);

    HubState& m_state;
    Jwt m_jwt;
    Database m_db;
    AuthService m_auth;
    RestService m_rest;
    ControlService m_control;
    PagesService m_pages;
    base::GRef<SoupServer> m_backendServer;
    base::GRef<SoupServer> m_pagesServer;
    std::list<std::unique_ptr<Delayed>> m_delayed;
};

} // namespace devhub
