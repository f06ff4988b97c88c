#include "session/SessionDocument.hpp"

#include "base/AsciiText.hpp"
#include "session/InternetDate.hpp"
#include "session/SupabaseWire.hpp"
#include "session/Uuid.hpp"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace session {
namespace {
    // Drops the fraction; none when the value has no whole-number form in 64 bits.
    std::optional<std::int64_t> wholeSeconds(double value)
    {
        if (!std::isfinite(value))
            return std::nullopt;
        const double whole = std::trunc(value);
        if (whole < -9223372036854775808.0 || whole >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(whole);
    }

    std::string lowercaseId(const std::string& id)
    {
        if (auto canonical = canonicalUuid(id))
            return *canonical;
        return base::asciiLowercase(id);
    }
} // namespace

std::string makeSessionDocument(const BackendSession& session, double clockOffset)
{
    using nlohmann::json;
    const auto expiresIn = wholeSeconds(session.expiresIn);
    const auto expiresAt = wholeSeconds(session.expiresAt - clockOffset);
    const auto createdAt = formatInternetDate(session.createdAt);
    if (!expiresIn || !expiresAt || !createdAt)
        return kNoSessionDocument;

    const json user = {
        { "id", lowercaseId(session.userId) },
        { "email", session.email.value_or("") },
        { "aud", "authenticated" },
        { "role", "authenticated" },
        { "app_metadata", json::object() },
        { "user_metadata", json::object() },
        { "created_at", *createdAt },
    };
    const json document = {
        { "access_token", session.accessToken },
        { "refresh_token", session.refreshToken },
        { "token_type", "bearer" },
        { "expires_in", *expiresIn },
        { "expires_at", *expiresAt },
        { "user", user },
    };
    try {
        return document.dump();
    } catch (const json::exception&) {
        return kNoSessionDocument;
    }
}

bool sameUserId(std::string_view a, std::string_view b)
{
    return lowercaseId(std::string(a)) == lowercaseId(std::string(b));
}

bool isNewerSession(const BackendSession& candidate, const BackendSession& held)
{
    if (!sameUserId(candidate.userId, held.userId))
        return false;
    // Issue time first: a token the backend issued later is the newer one even when it
    // expires sooner (the project's token lifetime may have been shortened meanwhile). Equal
    // or unreadable issue times leave it to the expiry.
    const auto candidateIssued = jwtIssuedAt(candidate.accessToken);
    const auto heldIssued = jwtIssuedAt(held.accessToken);
    if (candidateIssued && heldIssued && *candidateIssued != *heldIssued)
        return *candidateIssued > *heldIssued;
    return candidate.expiresAt > held.expiresAt;
}

std::optional<BackendSession> newerSessionInDocument(std::string_view document, const BackendSession& held, double now)
{
    const auto object = nlohmann::json::parse(document, nullptr, false);
    // The pages' client always writes the expiry; a document without it says nothing about
    // when it was issued.
    if (!object.is_object() || !object.contains("expires_at") || !object["expires_at"].is_number())
        return std::nullopt;
    auto parsed = parseSessionObject(object, now);
    if (!parsed)
        return std::nullopt;
    // The document's own expiry is in whichever clock wrote it (the pages are given it in the
    // machine's clock, a page's client writes the backend's); the token's claim is the backend's.
    if (auto expiry = jwtExpiry(parsed->accessToken))
        parsed->expiresAt = *expiry;
    if (!isNewerSession(*parsed, held))
        return std::nullopt;
    return parsed;
}

} // namespace session
