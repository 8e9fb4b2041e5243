/*
 * Builds the plain-text diagnostic report by joining sections in a fixed order: system, versions,
 * FFmpeg, an optional server part and an optional reproduction part. The system facts come from
 * files under /proc and /etc, from uname and from the environment. A value that cannot be found
 * becomes a placeholder, so one missing fact does not stop the report. Both public overloads end
 * in report() and differ only in what they pass for the last two parts. Nothing is kept between
 * calls, so each report reads the machine afresh.
 */
#include "cli/diagnostics.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <thread>

#include "base/number.h"
#include "base/product.h"
#include "base/text.h"
#include "engine/version.h"
#include "media/codecs.h"
#include "media/ffmpeg.h"

namespace quovix {
namespace {

// Stands in for a fact that could not be read, so that its line stays in the report and shows that
// it was looked for.
constexpr const char* kUnknown = "Unknown";

/// The first value of `key` in a system file made of "key<separator>value" lines.
std::optional<std::string> system_value(const fs::path& file, std::string_view key,
                                        std::string_view separator) {
  // A file that cannot be read counts as an empty one, so the caller sees the same absent value as
  // for a missing key.
  const auto text = read_file(file).value_or("");
  for (const auto line : split_lines(text)) {
    const auto entry = split_once(line, separator);
    // The key must match as a whole once trimmed, because /proc/cpuinfo pads its keys with tabs
    // before the colon. Quotes are trimmed from the value for /etc/os-release, where NAME="Debian"
    // gives Debian.
    if (entry && trim(entry->first) == key) return std::string(trim_chars(entry->second, " \t\""));
  }
  // Reached when no line has the key. Callers turn this into kUnknown, or into an empty text that
  // then fails to parse.
  return std::nullopt;
}

// Reads one amount from /proc/meminfo, which counts in units of 1024 bytes. The line "MemTotal:
// 16384 kB" gives the text "16384 kB", trimming leaves 16384, and 16384 * 1024 = 16777216 bytes go
// to format_bytes. When no number can be parsed, the result is kUnknown.
std::string memory(std::string_view key) {
  const auto text = system_value("/proc/meminfo", key, ":").value_or("");
  const auto kibibytes = parse_integer<uint64_t>(trim_chars(text, " kB"));
  return kibibytes ? format_bytes(*kibibytes * 1024) : kUnknown;
}

std::string processor() {
  const auto cores = std::thread::hardware_concurrency();
  // The standard library returns 0 when it cannot tell the number of processors, and "0 cores"
  // would mislead.
  if (cores == 0) return kUnknown;
  // Some architectures have no "model name" in /proc/cpuinfo. The name alone then becomes kUnknown
  // and the core count is still shown.
  return fmt::format("{} ({} cores)",
                     system_value("/proc/cpuinfo", "model name", ":").value_or(kUnknown), cores);
}

std::string user() {
  // USER is tried first and USERNAME second. A value that is not valid UTF-8 is passed over like
  // an unset one, since an environment variable may hold arbitrary bytes and the report is text.
  for (const auto* variable : {"USER", "USERNAME"})
    if (const auto* name = std::getenv(variable); name != nullptr && is_valid_utf8(name))
      return name;
  return kUnknown;
}

// Formats the machine's facts in one go. The labels and the order of the arguments must stay in
// step, because each placeholder is filled by position.
std::string system_section() {
  utsname kernel{};
  const auto release = [](std::string_view key) {
    return system_value("/etc/os-release", key, "=").value_or(kUnknown);
  };
  // kernel.machine is read only after uname has succeeded, within the same conditional, so the
  // order in which the other arguments are evaluated does not matter. The section ends with an
  // empty line, as its neighbours do, so that report() can join them without separators.
  return fmt::format(
      "== System Information ==\nOS: {} {} ({})\nCPU: {}\nMemory: {} available / {} total\nUser: "
      "{}\n\n",
      release("NAME"), release("VERSION_ID"), uname(&kernel) == 0 ? kernel.machine : kUnknown,
      processor(), memory("MemAvailable"), memory("MemTotal"), user());
}

// The browser's version is asked for here, which makes this the step that blocks. If no version
// comes back, the line shows kUnknown.
std::string version_section() {
  return fmt::format("== Version Information ==\nquovix: {}\nCEF: {}\n\n", kVersion,
                     engine::installed_version().value_or(kUnknown));
}

// Lists each FFmpeg library with its build configuration, then one line of encoder marks. The
// configuration is included because it decides which encoders a build has.
std::string ffmpeg_section() {
  std::string text = "== FFMPEG Libraries ==\n";
  for (const auto& library : ffmpeg_libraries())
    text += fmt::format("{}: {}\n  Configuration: {}\n", library.name, library.version,
                        library.configuration);
  std::vector<std::string> encoders;
  for (const auto type : all_output_types()) {
    // Only image and video types are listed, so this line is shorter than the list of all output
    // types. A type without an encoder is still shown, with a cross, so that its absence can be
    // seen.
    if (is_image(type) || is_video(type))
      encoders.push_back(fmt::format("{} {}", type, codec_available(type) ? "✓" : "✗"));
  }
  return text + "Encoders: " + join(encoders, "  ") + "\n\n";
}

std::string reproduction_section(const Reproductions& request) {
  std::string commands;
  // An absent command adds neither heading nor text. The lambda appends to commands by reference,
  // so the order of the calls below is the order in the report.
  const auto add = [&](std::string_view heading, const std::optional<std::string>& command) {
    if (command) commands += fmt::format("# {}:\n{}\n\n", heading, *command);
  };
  add("CLI command", request.cli);
  add("curl GET request", request.curl_get);
  add("curl POST request", request.curl_post);
  // The section heading is written only when at least one command was added. Otherwise the section
  // is empty and leaves no trace in the report.
  return commands.empty() ? "" : "== Request Reproduction ==\n\n" + commands;
}

// Joins the sections with nothing between them, so each one must bring its own heading and closing
// empty line. server_section is inserted as it is, and an empty one leaves no gap.
std::string report(std::string_view server_section, const Reproductions& request) {
  return fmt::format(
      "===quovix DIAGNOSTIC INFORMATION===\n\n{}{}{}{}{}---\n"
      "To reproduce an issue, copy this diagnostic output and share with support.\n",
      system_section(), version_section(), ffmpeg_section(), server_section,
      reproduction_section(request));
}

}  // namespace

// For a run from the command line: there is no server part, and the commands to repeat it are
// derived from the same arguments.
std::string generate_diagnostics(const QuovixArgs& args) { return report("", reproduce(args)); }

// For a server, the startup command comes from server_args while the commands that repeat the
// render come from the request. The two must not be swapped, since they describe different things.
std::string generate_diagnostics(const QuovixArgs& server_args, const Reproductions& request) {
  return report(fmt::format("== Server Startup ==\n{}\n\n", cli_reproduction(server_args)),
                request);
}

}  // namespace quovix
