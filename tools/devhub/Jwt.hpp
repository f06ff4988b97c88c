// Signs and checks the access tokens the hub issues: HS256 JSON Web Tokens under a secret
// that is new on every start, so tokens of an earlier run are refused.
#pragma once

#include "base/Expected.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace devhub {

enum class JwtError {
    Malformed, // not three base64url parts of JSON, or not HS256
    BadSignature,
    Expired,
};

class Jwt {
public:
    explicit Jwt(std::string secret);

    std::string sign(const nlohmann::json& claims) const;
    // The claims of `token` when its signature is ours and, if it has an "exp", `now` is before it.
    base::Expected<nlohmann::json, JwtError> verify(std::string_view token, std::int64_t now) const;

private:
    std::string signature(std::string_view signingInput) const;

    std::string m_secret;
};

} // namespace devhub
