/*
 * Turns the raw arguments into either the options of a run or an EarlyExit, which holds the text
 * and exit code of a program that is already done. The checks run from cheapest to most demanding:
 * help, parsing, informational options, skill installation, then post-processing and diagnostics.
 * The caller passes an EarlyExit to finish_early, which picks the stream by the exit code.
 */
#include "app/command_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "api/request_schema.h"
#include "app/open_source_notice.h"
#include "app/skill_install.h"
#include "base/json.h"
#include "cli/cli_schema.h"
#include "cli/diagnostics.h"
#include "cli/formats.h"
#include "cli/help.h"
#include "cli/parser.h"
#include "cli/post_process.h"
#include "llm/llm_info.h"
#include "request/render_status.h"

namespace quovix {
namespace {

// Empty when standard output is not a terminal, or when the terminal reports zero columns.
std::optional<size_t> terminal_width() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

EarlyExit failure(const RenderStatus& status) {
  return {status.exit_code(), to_string(status) + "\n"};
}

/// The answer of the first informational option given. These need no valid run.
std::optional<std::string> information(const QuovixArgs& args) {
  // The order of these tests decides which answer wins when several such options are given.
  if (args.open_source_licenses) return open_source_notice();
  if (args.device_list) return format_device_list();
  if (args.device_list_json) return format_device_list_json();
  if (args.formats) return format_available_output_types();
  if (args.formats_json) return format_available_output_types_json();
  if (args.cli_schema) return cli_schema_json();
  if (args.request_schema) return dump_json_pretty(request_schema());
  if (args.llm_info_spec) return llm_info_spec_json();
  if (args.llm_info) return generate_llm_info(args.llm_format_model, args.navigator_type);
  return std::nullopt;
}

// Success carries no text, because install_skill has already reported it on standard error.
EarlyExit install(const OptionalPath& target) {
  const auto installed = install_skill(target);
  return installed ? EarlyExit{} : EarlyExit{1, installed.error() + "\n"};
}

}  // namespace

Result<QuovixArgs, EarlyExit> read_command_line(std::string_view program,
                                                std::span<const std::string> arguments) {
  // Help looks at the raw arguments, so it works even when the others would not parse.
  if (auto help = check_help_args(arguments, terminal_width())) return std::unexpected(*help);
  QUOVIX_TRY_ASSIGN(auto parsed, parse_command_line(arguments, program_name(program)));
  if (const auto text = information(parsed)) return std::unexpected(EarlyExit{0, *text + "\n"});
  if (parsed.install_skill) return std::unexpected(install(*parsed.install_skill));

  // Logging is set up before post-processing, so that messages from there on follow the chosen
  // level.
  log::setup(effective_log_level(parsed));
  auto args = post_process(std::move(parsed));
  if (!args) return std::unexpected(failure(args.error()));
  if (args->diagnostics) return std::unexpected(EarlyExit{0, generate_diagnostics(*args)});
  return std::move(*args);
}

int finish_early(const EarlyExit& exit) {
  const auto written = write_all(exit.exit_code == 0 ? STDOUT_FILENO : STDERR_FILENO, exit.text);
  // A failure keeps its own code even if its text could not be written. Lost output turns a
  // success into OutputStreamFailed, so that a script does not take missing text for an answer.
  if (written || exit.exit_code != 0) return exit.exit_code;
  return report_exit({RenderStatus::OutputStreamFailed, written.error()});
}

}  // namespace quovix
