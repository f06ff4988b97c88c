/*
 * Keeps one process-wide clock offset in seconds, added to GLib's wall clock. It also formats
 * microsecond timestamps in UTC through gmtime_r. setClockOffset affects every later nowMicros and
 * nowSeconds call.
 */
#include "TimeFormat.hpp"

#include <cstdio>
#include <ctime>
#include <glib.h>

namespace devhub {

namespace {
    // Changed only from the main loop's thread, like everything else of the hub.
    std::int64_t offsetSeconds = 0;
}

// An offset of 30 adds 30000000 µs.
std::int64_t nowMicros() { return g_get_real_time() + offsetSeconds * 1000000; }

void setClockOffset(std::int64_t seconds) { offsetSeconds = seconds; }

std::int64_t clockOffset() { return offsetSeconds; }

std::string httpDate(std::int64_t micros)
{
    static constexpr const char* days[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static constexpr const char* months[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[parts.tm_wday], parts.tm_mday,
        months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::string rfc3339(std::int64_t micros)
{
    std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    // For example, 1709366400123457 gives 123457 and prints ".123457". 100000 prints ".100000" and
    // is trimmed to ".1". A fraction of 0 prints no dot at all.
    auto fraction = static_cast<int>(micros % 1000000);
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
        parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    std::string out(text);
    if (fraction > 0) {
        std::snprintf(text, sizeof text, ".%06d", fraction);
        std::string digits(text);
        // The fraction is above zero, so a nonzero digit always stops the loop.
        while (digits.back() == '0')
            digits.pop_back();
        out += digits;
    }
    return out + 'Z';
}

} // namespace devhub
