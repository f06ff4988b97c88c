/*
 * Converts between RFC 3339 text and Unix seconds with plain calendar arithmetic on days since
 * 1970-01-01. Parsing reads the fields strictly in order and checks their ranges. The UTC offset
 * is subtracted, and the fraction is added last. Formatting floors the time, splits it into days
 * and a second of the day, and converts the days back to a date.
 */
#include "session/InternetDate.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace session {
namespace {
    // Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
    std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
    {
        // Counts years from March, so that a leap day falls at the end of the year and January and
        // February belong to the year before.
        year -= month <= 2;
        // Floor division, so that a year before 0 still lands in the era below it rather than in
        // era 0.
        const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
        const auto yearOfEra = static_cast<unsigned>(year - era * 400);
        // Month index from March: March is 0 and January is 10. For March 1 the day of the year is
        // 0, and for January 1 it is 306.
        const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
        const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        // Era 0 starts on 0000-03-01, which lies 719468 days before 1970-01-01. Traced for
        // 1970-01-01: era 4, year of era 369, day of year 306, day of era 135080, and 4·146097 +
        // 135080 − 719468 = 0.
        return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
    }

    struct Civil {
        std::int64_t year;
        unsigned month;
        unsigned day;
    };

    Civil civilFromDays(std::int64_t days)
    {
        days += 719468;
        // The same floor division as in daysFromCivil, here in eras of 146097 days (400 years).
        const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
        const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
        const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
        const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
        const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
        // Months 1 and 2 belong to the March-based year before, so one is added back to give the
        // calendar year.
        return { static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day };
    }

    bool isLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

    unsigned daysInMonth(std::int64_t year, unsigned month)
    {
        static constexpr unsigned kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
        // month must lie in 1–12. The parser only reaches this call after its month check has
        // passed, because the || conditions stop at the first one that is true.
        return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
    }

    // Reads exactly `count` decimal digits at `pos`.
    bool readDigits(std::string_view text, size_t& pos, size_t count, unsigned& out)
    {
        // Too few characters left fails before any digit is read, and pos moves only on success.
        if (pos + count > text.size())
            return false;
        out = 0;
        for (size_t i = 0; i < count; ++i) {
            const char c = text[pos + i];
            if (c < '0' || c > '9')
                return false;
            out = out * 10 + static_cast<unsigned>(c - '0');
        }
        pos += count;
        return true;
    }

    bool expect(std::string_view text, size_t& pos, char c)
    {
        if (pos >= text.size() || text[pos] != c)
            return false;
        ++pos;
        return true;
    }
} // namespace

std::optional<double> parseInternetDate(std::string_view text)
{
    size_t pos = 0;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(text, pos, 4, year) || !expect(text, pos, '-') || !readDigits(text, pos, 2, month)
        || !expect(text, pos, '-') || !readDigits(text, pos, 2, day))
        return std::nullopt;
    // The date and the time must be separated by exactly one of "T", "t" or a blank.
    if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' '))
        return std::nullopt;
    ++pos;
    if (!readDigits(text, pos, 2, hour) || !expect(text, pos, ':') || !readDigits(text, pos, 2, minute)
        || !expect(text, pos, ':') || !readDigits(text, pos, 2, second))
        return std::nullopt;
    // A year of four digits is always in 0–9999. Second 60 allows a leap second, and it simply
    // counts as the next minute's first second: 23:59:60Z equals 00:00:00Z of the next day.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;

    double fraction = 0;
    // A comma is accepted as the decimal sign as well. The digits are summed with falling weights,
    // so ".41" adds 0.4 + 0.01.
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        ++pos;
        double scale = 0.1;
        const size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            fraction += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        // A decimal sign with no digits after it makes the text invalid.
        if (pos == start)
            return std::nullopt;
    }

    int offsetSeconds = 0;
    // Text that ends after the seconds or the fraction carries no offset and is read as UTC.
    if (pos < text.size()) {
        const char sign = text[pos];
        if (sign == 'Z' || sign == 'z') {
            ++pos;
        } else if (sign == '+' || sign == '-') {
            ++pos;
            unsigned offsetHours = 0, offsetMinutes = 0;
            if (!readDigits(text, pos, 2, offsetHours))
                return std::nullopt;
            // The minutes may be left out only when the text ends after the hours. Otherwise two
            // digits must follow, with or without a colon, so "+05:" fails.
            if (pos < text.size()) {
                if (text[pos] == ':')
                    ++pos;
                if (!readDigits(text, pos, 2, offsetMinutes))
                    return std::nullopt;
            }
            if (offsetHours > 23 || offsetMinutes > 59)
                return std::nullopt;
            // A positive offset means the local time is ahead of UTC, so it is subtracted:
            // 12:00+02:00 becomes 10:00Z.
            offsetSeconds = static_cast<int>(offsetHours * 3600 + offsetMinutes * 60) * (sign == '-' ? -1 : 1);
        } else {
            return std::nullopt;
        }
    }
    if (pos != text.size())
        return std::nullopt;

    const std::int64_t days = daysFromCivil(year, month, day);
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return static_cast<double>(seconds) + fraction;
}

std::optional<std::string> formatInternetDate(double unixSeconds)
{
    if (!std::isfinite(unixSeconds))
        return std::nullopt;
    // Flooring rounds negative times down: −0.5 becomes −1, which formats as 1969-12-31T23:59:59Z.
    const double whole = std::floor(unixSeconds);
    // Years 0000–9999 lie well inside this range; outside it the conversion below could overflow.
    if (whole < -62167219200.0 || whole > 253402300799.0)
        return std::nullopt;
    const auto seconds = static_cast<std::int64_t>(whole);
    // Integer division truncates toward zero, so a negative remainder is moved into the day
    // before: −1 gives day −1 at second 86399.
    std::int64_t days = seconds / 86400;
    std::int64_t secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    const Civil date = civilFromDays(days);
    // Room for the widest values the format could print, so optimised builds can prove that
    // nothing is truncated.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(date.year),
        date.month, date.day, static_cast<long long>(secondOfDay / 3600), static_cast<long long>(secondOfDay / 60 % 60),
        static_cast<long long>(secondOfDay % 60));
    return std::string(buffer);
}

} // namespace session
