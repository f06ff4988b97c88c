// One HTTP request the hub is answering: what it asks for, and the ways to answer it.
#pragma once

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devhub {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

class Exchange {
public:
    explicit Exchange(SoupServerMessage* message);

    SoupServerMessage* message() const { return m_message; }
    std::string method() const;
    // The path and query as received, still percent-encoded.
    const std::string& path() const { return m_path; }
    const std::string& rawQuery() const { return m_rawQuery; }
    // The query's parameters in order, decoded as a form: "+" is a space, then "%XX" escapes.
    QueryPairs query() const;
    std::optional<std::string> queryValue(std::string_view name) const;
    std::optional<std::string> header(const char* name) const;
    std::string body() const;

    void setHeader(const char* name, std::string_view value);
    void respondJson(int status, const nlohmann::json& body);
    void respond(int status, const char* contentType, std::string_view body);
    void respondEmpty(int status);

private:
    SoupServerMessage* m_message;
    std::string m_path;
    std::string m_rawQuery;
};

// Decodes one query component as PostgREST and HTML forms do: "+" becomes a space, then
// "%XX" escapes become bytes; a "%" not followed by two hex digits stays as it is.
std::string decodeQueryComponent(std::string_view text);
QueryPairs parseQuery(std::string_view rawQuery);

// JSON text that never fails: invalid UTF-8 that came in from outside is replaced.
std::string dumpJson(const nlohmann::json& value);
std::string dumpJson(const nlohmann::ordered_json& value);

// The reason phrase for a status, including the ones libsoup 3.2 does not name.
const char* reasonPhrase(int status);

} // namespace devhub
