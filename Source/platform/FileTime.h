// Time stamps as 64-bit FILETIME counts and their texts (HTTP dates, W3C date-times).
//
// Texts are made from our own calendar arithmetic in UTC with fixed English names: they never
// depend on the time zone or the locale of the machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// 100-nanosecond units since 1601-01-01 00:00 UTC.
using FILETIME = uint64_t;

inline constexpr uint64_t kFileTimeUnitsPerSecond = 10'000'000;
// FILETIME of the Unix epoch, 1970-01-01 00:00 UTC.
inline constexpr uint64_t kUnixEpochFileTime = 116'444'736'000'000'000;

// Whole seconds since the Unix epoch (rounded down); every FILETIME has one.
int64_t FileTimeToUnixTime(FILETIME fileTime);

// The FILETIME of a Unix time plus nanoseconds (below one second); nullopt when it lies
// before 1601 or beyond the 64-bit range.
std::optional<FILETIME> UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds = 0);

// The current UTC time with 100 ns resolution.
FILETIME GetSystemFileTime();

// RFC 1123 date, "Sun, 06 Nov 1994 08:49:37 GMT"; "" outside the years 1601 to 9999.
std::string FormatHttpDate(FILETIME fileTime);
std::string GetCurrentHttpDate();

// "2009-01-02T03:04:05+00:00"; a time before 1900 or after 9999 gives the Unix epoch.
std::string FormatW3cDateTime(FILETIME fileTime);
