/*
 * Turns the JSON a test posts into a checked Fault and keeps faults in the order they were added.
 * Each request asks take() for the first fault matching its method and path, and a fault with a
 * count is removed once that count is used up.
 */
#include "Faults.hpp"

namespace devhub {

namespace {
    // A missing or null key leaves `out` at its default and counts as success; only a present
    // value of the wrong JSON type fails, and an int must be integral, so 3.0 is refused.
    template <typename T> bool readOptional(const nlohmann::json& json, const char* key, T& out)
    {
        auto found = json.find(key);
        if (found == json.end() || found->is_null())
            return true;
        if constexpr (std::is_same_v<T, bool>) {
            if (!found->is_boolean())
                return false;
        } else if constexpr (std::is_same_v<T, int>) {
            if (!found->is_number_integer())
                return false;
        } else {
            if (!found->is_string())
                return false;
        }
        out = found->get<T>();
        return true;
    }
}

base::Expected<Fault, std::string> Fault::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return base::unexpected(std::string("a fault is a JSON object"));
    Fault fault;
    std::string method;
    int status = 0;
    int times = 0;
    std::string body;
    // An absent path stays empty and fails the leading-"/" test, so a path is required in effect.
    if (!readOptional(json, "path", fault.path) || fault.path.empty() || fault.path[0] != '/')
        return base::unexpected(std::string("\"path\" must be a path starting with /"));
    if (!readOptional(json, "method", method) || !readOptional(json, "status", status)
        || !readOptional(json, "error_code", fault.errorCode) || !readOptional(json, "message", fault.message)
        || !readOptional(json, "body", body) || !readOptional(json, "content_type", fault.contentType)
        || !readOptional(json, "undecodable", fault.undecodable) || !readOptional(json, "cut_body", fault.cutBody)
        || !readOptional(json, "delay_ms", fault.delayMs) || !readOptional(json, "times", times))
        return base::unexpected(std::string("a fault field has the wrong type"));
    if (json.contains("status") && (status < 100 || status > 599))
        return base::unexpected(std::string("\"status\" must be an HTTP status"));
    if (fault.delayMs < 0 || fault.delayMs > 600000)
        return base::unexpected(std::string("\"delay_ms\" must be between 0 and 600000"));
    if (json.contains("times") && times < 1)
        return base::unexpected(std::string("\"times\" must be at least 1"));
    // An empty "method" string matches any method, the same as leaving it out.
    if (!method.empty())
        fault.method = method;
    if (status)
        fault.status = status;
    if (json.contains("body"))
        fault.body = body;
    if (times)
        fault.times = times;
    if (fault.contentType.empty())
        fault.contentType = "text/html; charset=utf-8";
    return fault;
}

bool Fault::matches(std::string_view requestMethod, std::string_view requestPath) const
{
    if (method && *method != requestMethod)
        return false;
    if (!path.empty() && path.back() == '*')
        return requestPath.substr(0, path.size() - 1) == std::string_view(path).substr(0, path.size() - 1);
    return requestPath == path;
}

void Faults::add(Fault fault) { m_faults.push_back(std::move(fault)); }

std::optional<Fault> Faults::take(std::string_view method, std::string_view path)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!it->matches(method, path))
            continue;
        // The copy is taken before the erase, which invalidates `it`; with times 2 the first take
        // leaves 1 and the second removes the fault, while a fault without times stays until
        // clear().
        Fault fault = *it;
        if (it->times && --*it->times == 0)
            m_faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

} // namespace devhub
