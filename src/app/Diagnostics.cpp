/*
 * Collects a snapshot of the client's state into a `DiagnosticFacts` for the report: library
 * versions, rendering choice, network status, keyring and session state from the session store,
 * the pages' problems and the recent decisions. Enum values are turned into Czech wording here,
 * while the formatting is left to `diagnosticText`. It also fills in the secrets that the report
 * must hide.
 */
#include "app/Diagnostics.hpp"

#include "app/AppConfig.hpp"
#include "base/DecisionLog.hpp"
#include "session/SessionStore.hpp"

#include <adwaita.h>
#include <ctime>
#include <utility>
#include <webkit/webkit.h>

namespace app {
namespace {
    std::string versionText(unsigned major, unsigned minor, unsigned micro)
    {
        return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
    }

    std::string connectivityText(GNetworkConnectivity connectivity)
    {
        switch (connectivity) {
        case G_NETWORK_CONNECTIVITY_LOCAL:
            return "jen tento počítač";
        case G_NETWORK_CONNECTIVITY_LIMITED:
            return "omezené";
        case G_NETWORK_CONNECTIVITY_PORTAL:
            return "za přihlašovací stránkou sítě";
        case G_NETWORK_CONNECTIVITY_FULL:
            return "plné";
        }
        // Reached only for a connectivity value outside the four handled ones.
        return "neznámé";
    }

    std::string phaseText(session::SessionStore::Phase phase)
    {
        switch (phase) {
        case session::SessionStore::Phase::loading:
            return "načítá se";
        case session::SessionStore::Phase::signedOut:
            return "odhlášeno";
        case session::SessionStore::Phase::signedIn:
            return "přihlášeno";
        }
        return "?";
    }
} // namespace

DiagnosticFacts gatherDiagnostics(const session::SessionStore& store,
    std::vector<std::pair<std::string, web::PageProblem>> pages, const desktop::RenderingChoice& rendering)
{
    DiagnosticFacts facts;
    facts.versions = {
        .client = AppConfig::version(),
        .webkit = versionText(webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version()),
        .gtk = versionText(gtk_get_major_version(), gtk_get_minor_version(), gtk_get_micro_version()),
        .adwaita = versionText(adw_get_major_version(), adw_get_minor_version(), adw_get_micro_version()),
    };
    facts.webAcceleration = rendering.webAcceleration;
    // When GSK_RENDERER is unset, the field stays empty and the report shows its default wording
    // instead.
    if (const char* renderer = g_getenv("GSK_RENDERER"))
        facts.gskRenderer = renderer;
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    facts.network = { .available = g_network_monitor_get_network_available(monitor) != FALSE,
        .connectivity = connectivityText(g_network_monitor_get_connectivity(monitor)) };

    facts.keyring = {
        .waiting = store.waitingForKeyring(), .writePending = store.storagePending(), .unsaved = store.signInUnsaved()
    };
    facts.phase = phaseText(store.phase());
    facts.waitingForHub = store.waitingForHub();
    if (const auto& session = store.session()) {
        facts.session = DiagnosticFacts::Session { .expiresAt = session->expiresAt,
            .backendNow = static_cast<double>(std::time(nullptr)) + session->clockOffset,
            .clockOffset = session->clockOffset,
            .clockOff = store.clockOff() };
        // An absent e-mail becomes an empty string, which redaction skips.
        facts.secrets = { session->accessToken, session->refreshToken, session->userId, session->email.value_or("") };
    }
    // The profile's e-mail and id are hidden even when no session is held, because they are
    // appended outside the session branch.
    if (const auto& profile = store.profile()) {
        facts.secrets.push_back(profile->email);
        facts.secrets.push_back(profile->id);
    }
    facts.pages = std::move(pages);
    facts.decisions = base::recentDecisions();
    return facts;
}

} // namespace app
