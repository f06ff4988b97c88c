#include "session/ProxyAuthentication.hpp"

#include "base/DecisionLog.hpp"

#include <nlohmann/json.hpp>

namespace session {
namespace {
    using nlohmann::json;

    // The keyring keeps both halves in one item, so that they cannot go out of step.
    std::string encode(const Credentials& credentials)
    {
        return json { { "user", credentials.user }, { "password", credentials.password } }.dump(
            -1, ' ', false, json::error_handler_t::replace);
    }

    std::optional<Credentials> decode(const std::string& stored)
    {
        const json parsed = json::parse(stored, nullptr, false);
        if (!parsed.is_object())
            return std::nullopt;
        const auto user = parsed.find("user");
        const auto password = parsed.find("password");
        if (user == parsed.end() || password == parsed.end() || !user->is_string() || !password->is_string())
            return std::nullopt;
        return Credentials { user->get<std::string>(), password->get<std::string>(), true };
    }
} // namespace

ProxyAuthentication::ProxyAuthentication(SoupSession* http, std::unique_ptr<SecretStorage> keyring)
    : m_keyring(std::move(keyring))
{
    m_signals.push_back(
        base::connectSignal<SoupMessage*>(http, "request-queued", [this](SoupMessage* message) { queued(message); }));
    m_signals.push_back(base::connectSignal<SoupMessage*>(
        http, "request-unqueued", [this](SoupMessage* message) { finished(message); }));
}

ProxyAuthentication::~ProxyAuthentication()
{
    // A request left waiting for an answer would wait for ever.
    for (auto& [proxy, waiting] : m_waiting) {
        for (auto& challenge : waiting.challenges)
            soup_auth_cancel(challenge.get());
    }
}

void ProxyAuthentication::queued(SoupMessage* message)
{
    // libsoup's own cache keeps one proxy answer for the whole session, and once a question
    // was cancelled it keeps that cancelled answer and never asks again. Without it each
    // request's challenge comes here, where this run's answer is given at once (one more round
    // trip to the proxy, none to the user).
    soup_message_add_flags(message, SOUP_MESSAGE_DO_NOT_USE_AUTH_CACHE);
    m_messages.insert_or_assign(message,
        base::connectSignal<gboolean(SoupAuth*, gboolean)>(message, "authenticate",
            [this, message](SoupAuth* auth, gboolean retrying) { return challenged(message, auth, retrying); }));
}

void ProxyAuthentication::finished(SoupMessage* message)
{
    m_messages.erase(message);
    auto answered = m_answered.find(message);
    if (answered == m_answered.end())
        return;
    const std::string proxy = std::move(answered->second);
    m_answered.erase(answered);
    // An answer from the server behind the proxy (any status but the proxy's own refusal)
    // shows that the proxy took the credentials.
    const auto status = soup_message_get_status(message);
    auto known = m_known.find(proxy);
    if (status == SOUP_STATUS_NONE || status == SOUP_STATUS_PROXY_AUTHENTICATION_REQUIRED || known == m_known.end()
        || !known->second.keepOnceAccepted)
        return;
    known->second.keepOnceAccepted = false;
    if (!m_keyring)
        return;
    known->second.kept = true;
    base::logDecision("proxy", "the proxy took the credentials: kept in the keyring for ", proxy);
    base::spawn(ignoreOutcome(m_keyring->storeItem(proxy, encode(known->second.credentials))));
}

gboolean ProxyAuthentication::challenged(SoupMessage* message, SoupAuth* auth, gboolean retrying)
{
    // Only the proxy's challenges: a server behind it that asks is none of this.
    if (!soup_auth_is_for_proxy(auth))
        return FALSE;
    const char* authority = soup_auth_get_authority(auth);
    const std::string proxy = authority ? authority : "";
    if (retrying)
        forget(proxy);
    m_answered[message] = proxy;
    if (auto known = m_known.find(proxy); known != m_known.end()) {
        base::logDecision("proxy", "the proxy ", proxy, " asked: answered with this run's credentials");
        soup_auth_authenticate(
            auth, known->second.credentials.user.c_str(), known->second.credentials.password.c_str());
        return TRUE;
    }
    // The request waits (libsoup pauses it while the challenge is held and unanswered) until one
    // answer settles every request that waits on this proxy.
    const bool first = !m_waiting.contains(proxy);
    Waiting& waiting = m_waiting[proxy];
    waiting.challenges.push_back(base::GRef<SoupAuth>::retain(auth));
    if (const char* realm = soup_auth_get_realm(auth))
        waiting.realm = realm;
    waiting.retrying = waiting.retrying || retrying;
    if (first)
        base::spawn(answerFromKeyringOrAsk(proxy));
    else
        base::logDecision("proxy", "another request waits for the answer to the proxy ", proxy);
    return TRUE;
}

void ProxyAuthentication::forget(const std::string& proxy)
{
    // Nothing is read from the keyring for this proxy any more in this run: what it held was
    // refused, or is about to be replaced.
    m_lookedUp.insert(proxy);
    auto known = m_known.find(proxy);
    if (known == m_known.end())
        return;
    const bool kept = known->second.kept;
    m_known.erase(known);
    base::logDecision("proxy", "the proxy ", proxy, " refused the credentials: forgotten",
        kept && m_keyring ? ", also in the keyring" : "");
    if (kept && m_keyring)
        base::spawn(ignoreOutcome(m_keyring->removeItem(proxy)));
}

base::Task<void> ProxyAuthentication::answerFromKeyringOrAsk(std::string proxy)
{
    auto alive = m_lifetime.token();
    const bool lookUp = m_keyring && !m_lookedUp.contains(proxy) && !m_waiting[proxy].retrying;
    if (lookUp) {
        m_lookedUp.insert(proxy);
        auto stored = co_await m_keyring->retrieveItem(proxy);
        if (!alive)
            co_return;
        if (stored && *stored) {
            if (auto credentials = decode(**stored)) {
                base::logDecision("proxy", "the proxy ", proxy, " asked: answered from the keyring");
                settle(proxy, std::move(credentials), true);
                co_return;
            }
        }
    }
    ask(proxy);
}

void ProxyAuthentication::ask(const std::string& proxy)
{
    if (!m_asker) {
        base::logDecision("proxy", "the proxy ", proxy, " asked, nobody can be asked: refused");
        settle(proxy, std::nullopt, false);
        return;
    }
    const Waiting& waiting = m_waiting[proxy];
    base::logDecision("proxy", "the proxy ", proxy, " asked the client's requests for credentials: asking the user",
        waiting.retrying ? " again" : "");
    auto alive = m_lifetime.token();
    auto once = std::make_shared<bool>(false);
    m_asker(ProxyQuestion { proxy, waiting.realm, waiting.retrying },
        [this, alive, once, proxy](std::optional<Credentials> answer) {
            if (!alive || std::exchange(*once, true))
                return;
            if (!answer)
                base::logDecision("proxy", "the user gave the proxy ", proxy, " no credentials: refused");
            settle(proxy, std::move(answer), false);
        });
}

void ProxyAuthentication::settle(const std::string& proxy, std::optional<Credentials> answer, bool fromKeyring)
{
    auto node = m_waiting.extract(proxy);
    if (node.empty())
        return;
    if (!answer) {
        // The requests fail with the proxy's refusal (407), which the backend client words.
        for (auto& challenge : node.mapped().challenges)
            soup_auth_cancel(challenge.get());
        return;
    }
    Known& known = m_known[proxy];
    known.credentials = std::move(*answer);
    known.kept = fromKeyring;
    known.keepOnceAccepted = !fromKeyring && known.credentials.remember;
    for (auto& challenge : node.mapped().challenges)
        soup_auth_authenticate(challenge.get(), known.credentials.user.c_str(), known.credentials.password.c_str());
}

} // namespace session
