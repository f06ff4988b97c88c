// Answers a proxy that asks the client's own HTTP session for a user name and password (407).
#pragma once

#include "base/GRef.hpp"
#include "base/Lifetime.hpp"
#include "base/SignalConnection.hpp"
#include "session/SecretStorage.hpp"

#include <functional>
#include <libsoup/soup.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace session {

// A user name and password as the user typed them into the credentials dialog.
struct Credentials {
    std::string user;
    std::string password;
    // Kept in the keyring for later starts, not only for this run.
    bool remember = false;
};

// What the user is asked about.
struct ProxyQuestion {
    // The proxy's host and port ("proxy.firma.cz:3128"), so that the user knows whose password it is.
    std::string proxy;
    // The proxy's own name for what it protects; may be empty.
    std::string realm;
    // The proxy has just refused the previous answer.
    bool retrying = false;
};

// Asks the user and calls `answer` exactly once: with the credentials, or with none when the user
// cancelled or nobody could be asked (no window).
using ProxyAnswer = std::function<void(std::optional<Credentials>)>;
using ProxyAsker = std::function<void(const ProxyQuestion&, ProxyAnswer answer)>;

// Owns the proxy credentials of the client's own session for the process: a challenge of a
// proxy is answered from what the user gave before in this run, then from the keyring, and only
// then by asking (once for all the requests that wait on the same proxy). A proxy's refusal
// forgets the answer, also in the keyring. Servers other than the proxy are not answered here.
class ProxyAuthentication {
public:
    // The keyring's service for these items; the account is the proxy's host and port.
    static constexpr const char* kService = HUB_APP_ID ".proxy";

    // `keyring` may be null: then nothing is kept beyond the run.
    ProxyAuthentication(SoupSession* http, std::unique_ptr<SecretStorage> keyring);
    ~ProxyAuthentication();
    ProxyAuthentication(const ProxyAuthentication&) = delete;
    ProxyAuthentication& operator=(const ProxyAuthentication&) = delete;

    // Without an asker a proxy that wants credentials the client does not have is refused.
    void setAsker(ProxyAsker asker) { m_asker = std::move(asker); }

private:
    struct Known {
        Credentials credentials;
        // Read from the keyring or written there: a refusal must remove it.
        bool kept = false;
        // To be written to the keyring once the proxy has let a request through with it.
        bool keepOnceAccepted = false;
    };
    struct Waiting {
        std::vector<base::GRef<SoupAuth>> challenges;
        std::string realm;
        bool retrying = false;
    };

    void queued(SoupMessage* message);
    gboolean challenged(SoupMessage* message, SoupAuth* auth, gboolean retrying);
    void finished(SoupMessage* message);
    void forget(const std::string& proxy);
    base::Task<void> answerFromKeyringOrAsk(std::string proxy);
    void ask(const std::string& proxy);
    void settle(const std::string& proxy, std::optional<Credentials> answer, bool fromKeyring);

    std::unique_ptr<SecretStorage> m_keyring;
    ProxyAsker m_asker;
    std::map<std::string, Known> m_known;
    std::map<std::string, Waiting> m_waiting;
    // Proxies already looked up in the keyring in this run.
    std::set<std::string> m_lookedUp;
    // The requests answered with credentials, by the proxy they were for, until they finish.
    std::map<SoupMessage*, std::string> m_answered;
    base::Lifetime m_lifetime;
    std::map<SoupMessage*, base::SignalConnection> m_messages;
    std::vector<base::SignalConnection> m_signals;
};

} // namespace session
