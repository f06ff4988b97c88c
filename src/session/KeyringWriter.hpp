// The one writer of the session's secret-storage item: it brings the storage to the newest
// state wanted, one write at a time, and remembers a removal that could not be made yet.
#pragma once

#include "base/Lifetime.hpp"
#include "base/Task.hpp"
#include "session/BackendSession.hpp"
#include "session/RemovalMark.hpp"
#include "session/SecretStorage.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace session {

class KeyringWriter {
public:
    // Called whenever the writing task stops: whether the storage lags behind what is wanted
    // (a write failed and waits for a retry), and whether what it lacks is a session.
    using StoppedHandler = std::function<void(bool behind, bool sessionUnsaved)>;

    // Writes `key` of `storage` and keeps `removalMark`; both must outlive the writer.
    KeyringWriter(SecretStorage& storage, RemovalMark& removalMark, std::string key, StoppedHandler stopped);
    // Flows waiting in settled() end with false, without touching their owner.
    ~KeyringWriter();
    KeyringWriter(const KeyringWriter&) = delete;
    KeyringWriter& operator=(const KeyringWriter&) = delete;

    // The storage is to hold `wanted` (none: nothing). Writes happen in the order they were
    // wanted; a wanted state overtaken by a newer one before its turn is never written.
    void want(std::optional<BackendSession> wanted);
    // The storage already holds `session` (it was just read from there): when nothing else is
    // wanted or being written, this is recorded without a write; otherwise it is wanted.
    void adoptStored(const BackendSession& session);
    // Tries again after a failed write; nothing happens when the storage is up to date or a
    // write is under way.
    void retry();
    // Waits until the storage holds the wanted state or a write failed. False when the writer
    // went away meanwhile.
    base::Task<bool> settled();

    // Whether a removal of the item is still owed from an earlier run or this one.
    bool removalOwed() const { return m_removalMark.isSet(); }
    bool behind() const { return m_writtenVersion != m_wantedVersion; }

private:
    base::Task<void> write();

    SecretStorage& m_storage;
    RemovalMark& m_removalMark;
    std::string m_key;
    StoppedHandler m_stopped;

    // What the storage should hold, counted by version, and the version it is known to hold.
    std::optional<BackendSession> m_wanted;
    std::uint64_t m_wantedVersion = 0;
    std::uint64_t m_writtenVersion = 0;
    bool m_writing = false;
    // Resolved whenever the writing task stops; true unless the writer is going away.
    base::Deferred<bool> m_writingStopped;
    base::Lifetime m_lifetime;
};

} // namespace session
