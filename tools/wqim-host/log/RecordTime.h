// The times of a log. A record's time is the local time of the machine
// that wrote it, without an offset ("12/25/26 09:05:33:042", month/day/
// year): the tool keeps it so, as milliseconds on a calendar without time
// zones ("local milliseconds"), and gives it an offset only when the reader
// names one. The reader's own time zone never enters.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace wqimhost {

// A record's time column; nothing for text that is no such time.
std::optional<int64_t> recordTime(const std::string& text);

// ISO 8601: "2026-12-25T09:05:33.042", with "+09:00" after it when the
// offset (minutes east of UTC) is known.
std::string isoTime(int64_t localMilliseconds, std::optional<int> utcOffsetMinutes);
// The same from a record's time column; false for text that is no time.
bool isoTime(const std::string& time, std::optional<int> utcOffsetMinutes, std::string& iso);
// A moment of this machine's clock in UTC: "2027-01-04T21:39:05.042Z".
std::string isoUtcNow();

// This machine's offset from UTC now: "+01:00".
std::string utcOffsetNow();

// "+09:00", "-05:30", "+0530", "+09" or "Z": minutes east of UTC; false
// outside -18:00 to +18:00 or for any other text.
bool parseUtcOffset(const std::string& text, int& minutes);

// A bound of --since or --until in the log's local time: ISO 8601 (a date,
// a date and a time to the minute, second or millisecond, 'T' or a blank
// between them), or a span back from now ("90s", "30m", "2h", "7d"). Now is
// this machine's local time, or UTC plus the offset when one is given; an
// ISO time with an offset needs the log's offset to be given. False with a
// message.
bool parseTimeBound(const std::string& text, std::optional<int> utcOffsetMinutes, int64_t& localMilliseconds,
                    std::string& error);

} // namespace wqimhost
