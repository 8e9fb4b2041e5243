#include "base/log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <array>
#include <atomic>
#include <cstdlib>

#include "base/time.h"

namespace quovix::log {
namespace {

struct LevelStyle {
  std::string_view name;
  std::string_view label;
  int colour;
};

constexpr std::array<LevelStyle, 6> kStyles{{{"off", "", 0},
                                             {"error", "ERROR", 31},
                                             {"warn", " WARN", 33},
                                             {"info", " INFO", 32},
                                             {"debug", "DEBUG", 34},
                                             {"trace", "TRACE", 35}}};
constexpr int kDim = 2;

std::atomic<Level> current_filter = Level::Off;
std::atomic<bool> use_colour = false;

spdlog::logger& output() {
  // Never destroyed: a library's thread may still log while the process exits.
  static auto* logger = [] {
    auto* made = new spdlog::logger("", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    made->set_pattern("%v");
    return made;
  }();
  return *logger;
}

std::string paint(std::string_view text, int code) {
  return use_colour ? fmt::format("\x1b[{}m{}\x1b[0m", code, text) : std::string(text);
}

/// Pages choose much of what is logged; they must not forge lines or drive the terminal.
std::string escape_controls(std::string_view message) {
  std::string escaped;
  for (unsigned char c : message) {
    if (c == '\n') {
      escaped += "\\n";
    } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
      escaped += fmt::format("\\x{:02x}", c);
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return escaped;
}

}  // namespace

std::string_view to_string(Level level) { return kStyles[std::to_underlying(level)].name; }

void setup(Level filter) {
  const char* no_color = std::getenv("NO_COLOR");
  use_colour = no_color == nullptr || *no_color == '\0';
  current_filter = filter;
}

bool enabled(Level level) { return level != Level::Off && level <= current_filter; }

void write(Level level, std::string_view message, std::source_location where) {
  if (!enabled(level)) return;
  const auto& style = kStyles[std::to_underlying(level)];
  auto target = fmt::format("quovix::{}:", std::filesystem::path(where.file_name()).stem());
  auto line =
      fmt::format("{} {} {} {}", paint(format_rfc3339(SystemClock::now(), 6), kDim),
                  paint(style.label, style.colour), paint(target, kDim), escape_controls(message));
  output().log(spdlog::level::critical, std::string_view(line));
}

}  // namespace quovix::log
