/*
 * Converts between durations, clock times and their text forms, and limits values where arithmetic
 * would overflow. The formatters all end in `format_with`, the UTC ones by way of `format_utc`.
 * Seconds are floored, not cut towards zero, so that times before 1970 keep a positive fraction.
 */
#include "base/time.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "base/format.h"

namespace quovix {
namespace {

std::string format_with(std::tm* (*split)(const std::time_t*, std::tm*), SystemTime time,
                        const char* pattern) {
  std::time_t seconds = unix_seconds(time);
  std::tm fields{};
  split(&seconds, &fields);
  std::array<char, 128> text{};
  // `strftime` returns 0 when the text does not fit, which gives an empty string.
  return {text.data(), std::strftime(text.data(), text.size(), pattern, &fields)};
}

}  // namespace

Duration duration_from_seconds(double seconds) {
  // Negated because NaN fails every comparison, so it leaves here too.
  if (!(seconds > 0)) return {};
  if (seconds >= to_seconds(kForever)) return kForever;
  return std::chrono::round<Duration>(std::chrono::duration<double>(seconds));
}

double to_seconds(Duration duration) { return std::chrono::duration<double>(duration).count(); }

double to_milliseconds(Duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

Duration saturating_add(Duration a, Duration b) {
  // Each is capped before the sum: 200 years of nanoseconds still fit in 64 bits, while two larger
  // values might not.
  return std::min(std::min(a, kForever) + std::min(b, kForever), kForever);
}

Instant deadline_after(Duration duration) { return Clock::now() + std::min(duration, kForever); }

std::string format_utc(SystemTime time, const char* pattern) {
  return format_with(gmtime_r, time, pattern);
}

std::string format_local(SystemTime time, const char* pattern) {
  return format_with(localtime_r, time, pattern);
}

std::string format_rfc3339(SystemTime time, int fraction_digits) {
  auto text = format_utc(time, "%Y-%m-%dT%H:%M:%S");
  if (fraction_digits > 0) {
    Duration fraction = time - std::chrono::floor<std::chrono::seconds>(time);
    // Digits are cut, not rounded: 678901234 ns with 3 digits gives ".678", the extra 1 being for
    // the point.
    text += fmt::format(".{:09}", fraction.count()).substr(0, 1 + fraction_digits);
  }
  return text + 'Z';
}

std::string format_http_date(SystemTime time) {
  return format_utc(time, "%a, %d %b %Y %H:%M:%S GMT");
}

std::optional<SystemTime> parse_http_date(std::string_view text) {
  std::string terminated(text);
  for (const char* pattern :
       {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %d %H:%M:%S %Y"}) {
    std::tm fields{};
    const char* rest = strptime(terminated.c_str(), pattern, &fields);
    // A pattern counts only when it uses up the whole text. `timegm` reads the fields as UTC.
    if (rest != nullptr && *rest == '\0') return from_unix_seconds(timegm(&fields));
  }
  return std::nullopt;
}

int64_t unix_seconds(SystemTime time) {
  return std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
}

SystemTime from_unix_seconds(int64_t seconds) {
  int64_t limit = unix_seconds(SystemTime::max());
  // Outside this range, converting to the clock's finer ticks would overflow.
  return SystemTime(std::chrono::seconds(std::clamp(seconds, -limit, limit)));
}

std::string system_time_to_warc_date(SystemTime time) { return format_rfc3339(time, 6); }

std::string system_time_to_cdx_timestamp(SystemTime time) {
  return format_utc(time, "%Y%m%d%H%M%S");
}

}  // namespace quovix
