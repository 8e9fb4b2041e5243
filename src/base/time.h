#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quovix {

using namespace std::chrono_literals;

using Duration = std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using SystemClock = std::chrono::system_clock;
using SystemTime = SystemClock::time_point;

/// Where durations saturate: about 100 years, so that two of them still add to a clock safely.
inline constexpr Duration kForever = std::chrono::years(100);
inline constexpr Instant kNever = Instant::max();

/// Clamped to 0..kForever; NaN gives 0.
Duration duration_from_seconds(double seconds);
double to_seconds(Duration duration);
double to_milliseconds(Duration duration);
Duration saturating_add(Duration a, Duration b);
Instant deadline_after(Duration duration);

/// `strftime` patterns, in the C locale.
std::string format_utc(SystemTime time, const char* pattern);
std::string format_local(SystemTime time, const char* pattern);

/// "2026-01-02T03:04:05.678Z", with 0 to 9 digits of the second's fraction.
std::string format_rfc3339(SystemTime time, int fraction_digits = 0);

/// "Sun, 06 Nov 1994 08:49:37 GMT". The parser also takes the two obsolete forms of RFC 9110.
std::string format_http_date(SystemTime time);
std::optional<SystemTime> parse_http_date(std::string_view text);

int64_t unix_seconds(SystemTime time = SystemClock::now());
/// Clamped to what `SystemTime` can hold.
SystemTime from_unix_seconds(int64_t seconds);

/// The two forms of web archives: "2026-01-02T03:04:05.678901Z" and "20260102030405".
std::string system_time_to_warc_date(SystemTime time);
std::string system_time_to_cdx_timestamp(SystemTime time);

}  // namespace quovix
