/*
 * Builds and checks compact HS256 tokens. sign() base64url-encodes a fixed header and the claims,
 * then appends an HMAC-SHA256 over "header.claims"; verify() splits at the first and last dot,
 * decodes both JSON parts, recomputes that HMAC and compares it with sameBytes before looking at
 * the expiry.
 */
#include "Jwt.hpp"

#include "SameBytes.hpp"
#include "base/Base64Url.hpp"

#include <glib.h>

namespace devhub {

namespace {
    // A part must decode as base64url and parse as a JSON object; any other JSON value counts as
    // malformed.
    std::optional<nlohmann::json> decodeJsonPart(std::string_view part)
    {
        auto text = base::decodeBase64Url(part);
        if (!text)
            return std::nullopt;
        auto json = nlohmann::json::parse(*text, nullptr, false);
        if (json.is_discarded() || !json.is_object())
            return std::nullopt;
        return json;
    }
}

Jwt::Jwt(std::string secret)
    : m_secret(std::move(secret))
{
}

std::string Jwt::signature(std::string_view signingInput) const
{
    GHmac* hmac = g_hmac_new(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(m_secret.data()), m_secret.size());
    g_hmac_update(hmac, reinterpret_cast<const guchar*>(signingInput.data()), static_cast<gssize>(signingInput.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_hmac_get_digest(hmac, digest, &length);
    g_hmac_unref(hmac);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string Jwt::sign(const nlohmann::json& claims) const
{
    static const std::string header = base::encodeBase64Url(R"({"alg":"HS256","typ":"JWT"})");
    std::string input = header + '.' + base::encodeBase64Url(claims.dump());
    return input + '.' + base::encodeBase64Url(signature(input));
}

base::Expected<nlohmann::json, JwtError> Jwt::verify(std::string_view token, std::int64_t now) const
{
    auto firstDot = token.find('.');
    auto lastDot = token.rfind('.');
    // Fewer than two dots is malformed; the claims are whatever lies between the first and the
    // last dot.
    if (firstDot == std::string_view::npos || firstDot == lastDot)
        return base::unexpected(JwtError::Malformed);
    auto header = decodeJsonPart(token.substr(0, firstDot));
    auto claims = decodeJsonPart(token.substr(firstDot + 1, lastDot - firstDot - 1));
    auto mac = base::decodeBase64Url(token.substr(lastDot + 1));
    if (!header || !claims || !mac || header->value("alg", "") != "HS256")
        return base::unexpected(JwtError::Malformed);
    // The MAC is recomputed over the token's own header and claims text, not over the decoded JSON
    // dumped again.
    if (!sameBytes(*mac, signature(token.substr(0, lastDot))))
        return base::unexpected(JwtError::BadSignature);
    if (auto exp = claims->find("exp"); exp != claims->end()) {
        if (!exp->is_number())
            return base::unexpected(JwtError::Malformed);
        // Expiry is inclusive: with exp 1000, now 999 passes and now 1000 fails; a non-numeric exp
        // is malformed, and a token without exp never expires.
        if (static_cast<double>(now) >= exp->get<double>())
            return base::unexpected(JwtError::Expired);
    }
    return *claims;
}

} // namespace devhub
