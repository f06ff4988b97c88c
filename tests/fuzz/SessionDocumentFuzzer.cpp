// The session document the pages read: either "null" or JSON that carries the session's own
// tokens and user.
#include "FuzzCheck.hpp"

#include "session/SessionDocument.hpp"

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    session::BackendSession session;
    session.accessToken = input.ConsumeRandomLengthString(256);
    session.refreshToken = input.ConsumeRandomLengthString(64);
    session.userId = input.ConsumeRandomLengthString(64);
    if (input.ConsumeBool())
        session.email = input.ConsumeRandomLengthString(64);
    session.expiresIn = input.ConsumeFloatingPoint<double>();
    session.expiresAt = input.ConsumeFloatingPoint<double>();
    session.createdAt = input.ConsumeFloatingPoint<double>();

    const std::string document = session::makeSessionDocument(session);
    if (document == session::kNoSessionDocument)
        return 0;
    const auto parsed = nlohmann::json::parse(document, nullptr, false);
    fuzz::require(parsed.is_object(), "the document is a JSON object");
    fuzz::require(parsed.value("access_token", std::string()) == session.accessToken, "the access token is kept");
    fuzz::require(parsed.value("refresh_token", std::string()) == session.refreshToken, "the refresh token is kept");
    fuzz::require(parsed.contains("user") && parsed["user"].is_object(), "the document has a user");
    return 0;
}
