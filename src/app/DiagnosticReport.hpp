// The text a help desk is handed from "O aplikaci": what the client knows of its own state,
// without anything that would let its reader act as the user.
#pragma once

#include "web/PageProblem.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

struct DiagnosticFacts {
    struct Versions {
        std::string client;
        std::string webkit;
        std::string gtk;
        std::string adwaita;
    };
    struct Network {
        bool available = true;
        // GNetworkMonitor's connectivity in words: "local", "limited", "portal", "full".
        std::string connectivity;
    };
    struct Keyring {
        // The stored session could not be read at launch (locked, not answering, missing).
        bool waiting = false;
        // A write failed and waits for a retry.
        bool writePending = false;
        // The held session could not be stored at all.
        bool unsaved = false;
    };
    struct Session {
        // When the access token expires and what time it is now, both in the backend's clock.
        double expiresAt = 0;
        double backendNow = 0;
        // How far the backend's clock is ahead of the machine's, in seconds.
        double clockOffset = 0;
        bool clockOff = false;
    };

    Versions versions;
    // Whether the pages are composited with OpenGL, and what GTK draws with.
    bool webAcceleration = true;
    std::string gskRenderer;
    Network network;
    Keyring keyring;
    // "loading", "signedOut" or "signedIn".
    std::string phase;
    // None while no session is held.
    std::optional<Session> session;
    bool waitingForHub = false;
    // Every section page of every window, by section key.
    std::vector<std::pair<std::string, web::PageProblem>> pages;
    // The recent decisions, oldest first.
    std::vector<std::string> decisions;
    // What must never appear in the text (the held tokens, the e-mail address, the user id):
    // any of them found in a decision is replaced.
    std::vector<std::string> secrets;
};

// The plain text of the diagnostics, one fact a line, in Czech with the decisions as logged.
// No secret of `facts.secrets`, nor anything shaped like an e-mail address or a signed token,
// is in it.
std::string diagnosticText(const DiagnosticFacts& facts);

// `text` with every occurrence of a non-empty `secrets` entry, every word shaped like an
// e-mail address and every signed token ("eyJ…" with two dots) replaced by "[skryto]".
std::string redactSecrets(std::string text, const std::vector<std::string>& secrets);

} // namespace app
