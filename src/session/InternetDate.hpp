// Internet date-times (RFC 3339) to and from Unix seconds, without any time-zone database.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace session {

// Reads "2025-03-14T09:26:53.410452Z" and its relatives leniently: "T", "t" or a blank
// between date and time, any number of fractional digits, "Z", "z", "+HH:MM", "+HHMM" or
// "+HH" as the offset, or no offset at all (read as UTC). Returns Unix seconds with the
// fraction, or none when the text is not a valid date-time.
std::optional<double> parseInternetDate(std::string_view text);

// Formats Unix seconds as "YYYY-MM-DDTHH:MM:SSZ" in UTC, dropping the fraction (the time is
// rounded down to its second). None when the time is not finite or its year lies outside
// 0000–9999.
std::optional<std::string> formatInternetDate(double unixSeconds);

} // namespace session
