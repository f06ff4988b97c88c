// The backend's wire formats: sessions keep their expiry within the token's own, survive the
// client's storage unchanged, and error answers always carry a message.
#include "FuzzCheck.hpp"

#include "session/SupabaseWire.hpp"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzz::asText(data, size);
    // A fixed clock keeps each input's outcome the same on every run, so a failing input can be
    // replayed.
    constexpr double kNow = 1797112121;

    // Exceptions are off, so malformed text yields a discarded value instead of throwing, and the
    // session parser is still called with it.
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (auto session = session::parseSessionObject(parsed, kNow)) {
        fuzz::require(session->expiresIn <= session::kMaxSessionLifetimeSeconds, "the lifetime is bounded");
        const auto tokenExpiry = session::jwtExpiry(session->accessToken);
        // A token without a readable expiry falls back to now plus the longest allowed lifetime,
        // so the session's expiry is bounded either way.
        fuzz::require(session->expiresAt <= tokenExpiry.value_or(kNow + session::kMaxSessionLifetimeSeconds),
            "the expiry is bounded by the token's own");
        // Storage round trip: the serialized session must parse back equal in every field.
        const auto restored = session::parseStoredSession(session::serializeStoredSession(*session));
        fuzz::require(restored && *restored == *session, "a kept session reads back unchanged");
    }
    // The raw input is also read as stored text, a path that bypasses parseSessionObject.
    if (auto stored = session::parseStoredSession(text)) {
        if (auto tokenExpiry = session::jwtExpiry(stored->accessToken))
            fuzz::require(stored->expiresAt <= *tokenExpiry, "a stored expiry is bounded by the token's own");
    }
    if (auto expiry = session::jwtExpiry(text))
        fuzz::require(std::isfinite(*expiry), "a token's expiry is a finite number");

    // Status 400 with empty extras: even an empty or garbage body must produce some message.
    const auto error = session::parseErrorAnswer(400, text, "", "");
    fuzz::require(!error.message.empty(), "an error answer always has a message");

    // The input is split in two. For "abcde", half is "ab" and the rest "cde"; half fills the
    // second field and the pair's value, and the rest fills the pair's name.
    const std::string_view half = text.substr(0, size / 2);
    const std::string query = session::rowQueryString(
        { "profiles", std::string(half), { { std::string(text.substr(size / 2)), std::string(half) } }, std::nullopt });
    // Only unreserved bytes, "%" from escapes, and the "&" and "=" separators may appear, so any
    // space, quote or non-ASCII byte in a name or value must come out percent-encoded.
    for (unsigned char c : query) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        fuzz::require(plain || std::string_view("-._~%&=").find(static_cast<char>(c)) != std::string_view::npos,
            "a query string holds only encoded names and values");
    }
    return 0;
}
