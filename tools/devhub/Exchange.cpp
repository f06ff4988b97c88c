/*
 * Wraps one libsoup server message. The constructor copies the path and raw query out of its URI;
 * the getters read the method, headers and body from the message on each call; the respond methods
 * set status, reason phrase and body on it. Query text is split on "&" and "=" before each piece
 * is decoded, so an encoded "&" or "=" stays inside its key or value.
 */
#include "Exchange.hpp"

#include "base/HexDigit.hpp"

namespace devhub {

// One pass from left to right: a byte produced by an escape is never looked at again, so "%2B"
// gives "+" and not a space, and "a+b%20c%zz" gives "a b c%zz".
std::string decodeQueryComponent(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && base::hexDigitValue(text[i + 1]) >= 0
            && base::hexDigitValue(text[i + 2]) >= 0) {
            // The two digits combine as high then low nibble: "%4a" gives 4*16+10 = 74, and i then
            // skips both digits.
            out.push_back(static_cast<char>(base::hexDigitValue(text[i + 1]) * 16 + base::hexDigitValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Empty items from "&&" or a trailing "&" are dropped, an item without "=" gets an empty value,
// and only the first "=" splits, so "a=b=c&&d" gives ("a","b=c") and ("d","").
QueryPairs parseQuery(std::string_view rawQuery)
{
    QueryPairs pairs;
    while (!rawQuery.empty()) {
        auto end = rawQuery.find('&');
        auto item = rawQuery.substr(0, end);
        rawQuery = end == std::string_view::npos ? std::string_view() : rawQuery.substr(end + 1);
        if (item.empty())
            continue;
        auto equals = item.find('=');
        if (equals == std::string_view::npos)
            pairs.emplace_back(decodeQueryComponent(item), std::string());
        else
            pairs.emplace_back(
                decodeQueryComponent(item.substr(0, equals)), decodeQueryComponent(item.substr(equals + 1)));
    }
    return pairs;
}

std::string dumpJson(const nlohmann::json& value)
{
    // Compact output (-1 means no indentation) that keeps non-ASCII text as UTF-8 instead of
    // escaping it.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string dumpJson(const nlohmann::ordered_json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const char* reasonPhrase(int status)
{
    switch (status) {
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    default:
        return soup_status_get_phrase(static_cast<guint>(status));
    }
}

Exchange::Exchange(SoupServerMessage* message)
    : m_message(message)
{
    GUri* uri = soup_server_message_get_uri(message);
    m_path = g_uri_get_path(uri);
    if (const char* query = g_uri_get_query(uri))
        m_rawQuery = query;
}

std::string Exchange::method() const { return soup_server_message_get_method(m_message); }

QueryPairs Exchange::query() const { return parseQuery(m_rawQuery); }

// Reparses the whole query on every call and returns the first pair whose decoded key matches; a
// key given without "=" yields an empty string, not nullopt.
std::optional<std::string> Exchange::queryValue(std::string_view name) const
{
    for (auto& [key, value] : query()) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

std::optional<std::string> Exchange::header(const char* name) const
{
    const char* value = soup_message_headers_get_one(soup_server_message_get_request_headers(m_message), name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::string Exchange::body() const
{
    SoupMessageBody* body = soup_server_message_get_request_body(m_message);
    GBytes* bytes = soup_message_body_flatten(body);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // An empty body may come back with no data pointer, so "" stands in with size 0.
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

void Exchange::setHeader(const char* name, std::string_view value)
{
    soup_message_headers_replace(soup_server_message_get_response_headers(m_message), name, std::string(value).c_str());
}

void Exchange::respondJson(int status, const nlohmann::json& body)
{
    respond(status, "application/json; charset=utf-8", dumpJson(body));
}

void Exchange::respond(int status, const char* contentType, std::string_view body)
{
    soup_server_message_set_status(m_message, static_cast<guint>(status), reasonPhrase(status));
    // SOUP_MEMORY_COPY gives libsoup its own bytes, so the caller's body may be a temporary.
    soup_server_message_set_response(m_message, contentType, SOUP_MEMORY_COPY, body.data(), body.size());
}

void Exchange::respondEmpty(int status)
{
    soup_server_message_set_status(m_message, static_cast<guint>(status), reasonPhrase(status));
    soup_server_message_set_response(m_message, nullptr, SOUP_MEMORY_STATIC, nullptr, 0);
}

} // namespace devhub
