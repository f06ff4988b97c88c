/*
 * Brings the secret-storage item to the newest wanted state by counting versions: want() raises
 * the wanted version and starts write() when no write task runs, and write() loops while the
 * written version lags, storing or removing the item and recording the version each success
 * covered. A failure on the still-newest version stops the loop until retry(); a failure already
 * overtaken loops on to the newer state. Each stop is reported through the stopped handler and
 * resolves the deferred that settled() awaits.
 */
#include "session/KeyringWriter.hpp"

#include "base/DecisionLog.hpp"
#include "session/SupabaseWire.hpp"

#include <utility>

namespace session {

KeyringWriter::KeyringWriter(SecretStorage& storage, RemovalMark& removalMark, std::string key, StoppedHandler stopped)
    : m_storage(storage)
    , m_removalMark(removalMark)
    , m_key(std::move(key))
    , m_stopped(std::move(stopped))
{
}

KeyringWriter::~KeyringWriter() { m_writingStopped.resolve(false); }

void KeyringWriter::want(std::optional<BackendSession> wanted)
{
    m_wanted = std::move(wanted);
    // Raised even for an identical session, so a write task already looping sees behind() and
    // writes it.
    ++m_wantedVersion;
    if (!m_writing)
        base::spawn(write());
}

void KeyringWriter::adoptStored(const BackendSession& session)
{
    // Equal versions mean nothing is owed; e.g. wanted 3 and written 3 become 4 and 4, with no
    // write.
    if (m_writing || behind()) {
        want(session);
        return;
    }
    m_wanted = session;
    m_writtenVersion = ++m_wantedVersion;
}

void KeyringWriter::retry()
{
    if (!m_writing && behind()) {
        base::logDecision("keyring", "retrying the write that failed");
        base::spawn(write());
    }
}

base::Task<bool> KeyringWriter::settled()
{
    if (!m_writing)
        co_return true;
    // A copy, because write() swaps in a fresh deferred before resolving this one, and the
    // destructor resolves the member with false.
    auto stopped = m_writingStopped;
    const bool live = co_await stopped;
    co_return live;
}

base::Task<void> KeyringWriter::write()
{
    auto alive = m_lifetime.token();
    m_writing = true;
    while (behind()) {
        // Taken before the await: a want() during the await moves the wanted version past it, so a
        // failure is then not final.
        const auto version = m_wantedVersion;
        const bool storing = m_wanted.has_value();
        base::Expected<void, SecretStorageError> written;
        if (storing) {
            written = co_await m_storage.storeItem(m_key, serializeStoredSession(*m_wanted));
        } else {
            // Marked before it is tried, so that neither a failure nor the end of the process
            // halfway lets the next launch restore what is being removed.
            m_removalMark.set(true);
            written = co_await m_storage.removeItem(m_key);
        }
        // The writer may have been destroyed during the await; nothing of it may be touched then.
        if (!alive)
            co_return;
        if (written) {
            // Removed, or replaced by a newer session: nothing is owed any more.
            m_removalMark.set(false);
            m_writtenVersion = version;
            base::logDecision("keyring", storing ? "session stored" : "session removed");
        } else if (version == m_wantedVersion) {
            // Left for a retry; the session stays held for this run meanwhile.
            base::logDecision(
                "keyring", storing ? "storing" : "removing", " failed, left for a retry: ", written.error().message);
            break;
        } else {
            base::logDecision("keyring", storing ? "storing" : "removing",
                " failed, a newer state is written instead: ", written.error().message);
        }
    }
    m_writing = false;
    const bool lagging = behind();
    if (m_stopped)
        m_stopped(lagging, lagging && m_wanted.has_value());
    // Checked again because the stopped handler may have destroyed the writer.
    if (!alive)
        co_return;
    // Swapped so that a later settled() waits for the next writing task, not this finished one.
    auto stopped = std::exchange(m_writingStopped, base::Deferred<bool>());
    stopped.resolve(true);
}

} // namespace session
