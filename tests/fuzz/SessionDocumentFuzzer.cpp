// The session document the pages read: "null" exactly when the session cannot be written,
// otherwise JSON that carries the session's own tokens, whole-second times and user, and that
// the client reads back as the same session (newer than one that expires earlier, and not
// newer than itself).
#include "FuzzCheck.hpp"

#include "session/InternetDate.hpp"
#include "session/SessionDocument.hpp"
#include "session/SupabaseWire.hpp"
#include "session/Uuid.hpp"

#include <cmath>
#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

namespace {

// Seconds as the document's times are drawn: mostly whole seconds with a fraction in the
// range real sessions have (the clock's years 1970–2100), so that most inputs make a
// document; now and then any double at all, which must give "null" when out of range.
double drawSeconds(FuzzedDataProvider& input, bool anyDouble, std::int64_t lowest, std::int64_t highest)
{
    if (anyDouble)
        return input.ConsumeFloatingPoint<double>();
    const auto whole = input.ConsumeIntegralInRange<std::int64_t>(lowest, highest);
    return static_cast<double>(whole) + input.ConsumeIntegralInRange<int>(0, 999) / 1000.0;
}

// A user id in the backend's UUID form, in lower or upper case.
std::string drawUuid(FuzzedDataProvider& input)
{
    const auto bytes = input.ConsumeBytes<std::uint8_t>(16);
    const bool upper = input.ConsumeBool();
    std::string id;
    for (std::size_t i = 0; i < 16; ++i) {
        constexpr const char* kLower = "0123456789abcdef";
        constexpr const char* kUpper = "0123456789ABCDEF";
        const unsigned byte = i < bytes.size() ? bytes[i] : 0;
        id += (upper ? kUpper : kLower)[byte >> 4];
        id += (upper ? kUpper : kLower)[byte & 0xf];
        if (i == 3 || i == 5 || i == 7 || i == 9)
            id += '-';
    }
    return id;
}

bool wholeSecondsInRange(double value)
{
    return std::isfinite(value) && std::trunc(value) >= -9223372036854775808.0
        && std::trunc(value) < 9223372036854775808.0;
}

// Years 0000–9999, the range an Internet date can write.
bool writableDate(double value) { return std::isfinite(value) && value >= -62167219200.0 && value < 253402300800.0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool anyDouble = input.ConsumeIntegral<std::uint8_t>() % 8 == 7;
    session::BackendSession session;
    session.accessToken = input.ConsumeRandomLengthString(256);
    session.refreshToken = input.ConsumeRandomLengthString(64);
    session.userId = input.ConsumeBool() ? drawUuid(input) : input.ConsumeRandomLengthString(64);
    if (input.ConsumeBool())
        session.email = input.ConsumeRandomLengthString(64);
    session.expiresIn = drawSeconds(input, anyDouble, 0, 7 * 86400);
    session.expiresAt = drawSeconds(input, anyDouble, 0, 4102444800);
    session.createdAt = drawSeconds(input, anyDouble, 0, 4102444800);

    const std::string document = session::makeSessionDocument(session);
    const bool textIsUtf8 = fuzz::isUtf8(session.accessToken) && fuzz::isUtf8(session.refreshToken)
        && fuzz::isUtf8(session.userId) && fuzz::isUtf8(session.email.value_or(""));
    const bool writable = wholeSecondsInRange(session.expiresIn) && wholeSecondsInRange(session.expiresAt)
        && writableDate(session.createdAt) && textIsUtf8;
    fuzz::require((document == session::kNoSessionDocument) == !writable,
        "the document is \"null\" exactly when the session cannot be written");
    if (!writable)
        return 0;

    const auto parsed = nlohmann::json::parse(document, nullptr, false);
    fuzz::require(parsed.is_object(), "the document is a JSON object");
    fuzz::require(parsed.value("access_token", std::string()) == session.accessToken, "the access token is kept");
    fuzz::require(parsed.value("refresh_token", std::string()) == session.refreshToken, "the refresh token is kept");
    fuzz::require(parsed.value("token_type", std::string()) == "bearer", "the token type is bearer");
    fuzz::require(parsed.contains("expires_at") && parsed["expires_at"].is_number_integer()
            && parsed["expires_at"].get<double>() == std::trunc(session.expiresAt),
        "the expiry is the session's, in whole seconds");
    fuzz::require(parsed.contains("expires_in") && parsed["expires_in"].is_number_integer()
            && parsed["expires_in"].get<double>() == std::trunc(session.expiresIn),
        "the lifetime is the session's, in whole seconds");
    fuzz::require(parsed.contains("user") && parsed["user"].is_object(), "the document has a user");
    const auto& user = parsed["user"];
    const std::string id = user.value("id", std::string());
    fuzz::require(session::sameUserId(id, session.userId), "the user is the session's");
    if (auto canonical = session::canonicalUuid(session.userId))
        fuzz::require(id == *canonical, "a UUID is written in lower case");
    fuzz::require(user.value("email", std::string("-")) == session.email.value_or(""), "the e-mail is kept");
    const auto created = session::parseInternetDate(user.value("created_at", std::string()));
    fuzz::require(created && *created == std::floor(session.createdAt), "the creation time reads back to its second");

    // Read back as the client reads the pages' storage: the same session, newer than the one
    // held just before it and not newer than itself. (A token with an expiry of its own bounds
    // the session and is left out here.)
    if (session.accessToken.empty() || session.refreshToken.empty() || !session::canonicalUuid(session.userId)
        || session::jwtExpiry(session.accessToken))
        return 0;
    const double expiresAt = std::trunc(session.expiresAt);
    session::BackendSession held = session;
    held.expiresAt = expiresAt - 1;
    const auto newer = session::newerSessionInDocument(document, held, expiresAt);
    fuzz::require(newer.has_value(), "the document is newer than the session held before it");
    fuzz::require(newer->accessToken == session.accessToken && newer->refreshToken == session.refreshToken,
        "the tokens read back");
    fuzz::require(newer->expiresAt == expiresAt, "the expiry reads back");
    fuzz::require(session::sameUserId(newer->userId, session.userId), "the user reads back");
    const std::optional<std::string> email
        = session.email && !session.email->empty() ? session.email : std::optional<std::string>();
    fuzz::require(newer->email == email, "the e-mail reads back");
    held.expiresAt = expiresAt;
    fuzz::require(!session::newerSessionInDocument(document, held, expiresAt), "a session is not newer than itself");
    held.expiresAt = expiresAt - 1;
    held.userId = "00000000-0000-4000-8000-000000000000";
    if (!session::sameUserId(held.userId, session.userId))
        fuzz::require(!session::newerSessionInDocument(document, held, expiresAt), "another user's is never newer");
    return 0;
}
