// Faults that tests switch on through the control endpoints: a fixed error answer, a raw
// body, rows that do not decode, a body cut short, or a delay, for the next N requests to a
// path or until reset.
#pragma once

#include "base/Expected.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devhub {

struct Fault {
    std::string path; // the exact request path, or a prefix when it ends in "*"
    std::optional<std::string> method;
    std::optional<int> status;
    std::string errorCode;
    std::string message;
    std::optional<std::string> body; // sent as it is instead of an error object
    std::string contentType;
    bool undecodable = false;
    // The usual answer, but the connection closes halfway through its body.
    bool cutBody = false;
    int delayMs = 0;
    std::optional<int> times; // none: until reset

    // Reads {"path", "method"?, "status"?, "error_code"?, "message"?, "body"?, "content_type"?,
    // "undecodable"?, "cut_body"?, "delay_ms"?, "times"?}.
    static base::Expected<Fault, std::string> fromJson(const nlohmann::json& json);
    bool matches(std::string_view method, std::string_view path) const;
};

class Faults {
public:
    void add(Fault fault);
    // The first fault for this request, counting it as used.
    std::optional<Fault> take(std::string_view method, std::string_view path);
    void clear() { m_faults.clear(); }

private:
    std::vector<Fault> m_faults;
};

} // namespace devhub
