#include "api/params_as_options.h"

#include <algorithm>

#include "api/field.h"
#include "base/text.h"
#include "cli/option.h"

namespace quovix {
namespace {

using Params = HttpRequestParams;

struct Sidecar {
  std::optional<bool> Params::* wanted;
  std::optional<fs::path> QuovixArgs::* path;
  std::string_view extension;
};

constexpr Sidecar kSidecars[] = {
    {&Params::with_network_log, &QuovixArgs::network_log, "network.json"},
    {&Params::with_har, &QuovixArgs::har, "har"},
    {&Params::with_warc, &QuovixArgs::warc, "warc"},
    {&Params::with_archive_cdx, &QuovixArgs::archive_cdx, "cdxj"},
    {&Params::with_trace, &QuovixArgs::trace, "trace.json"},
    {&Params::with_pprof_cpu, &QuovixArgs::pprof_cpu, "cpu.pprof"},
    {&Params::with_pprof_memory, &QuovixArgs::pprof_memory, "mem.pprof"},
    {&Params::with_navigator_video, &QuovixArgs::navigator_captures_video, "webm"},
};

/// Copies a field into an option of the same type. `apply_params` converts the others.
template <class T, class Target>
  requires std::same_as<Target, T> || std::same_as<Target, std::optional<T>>
void copy_if_alike(const std::optional<T>& value, Target& target) {
  if (value) target = T(*value);
}

void copy_if_alike(const auto& /*value*/, const auto& /*target*/) {}

void apply_sidecars(const Params& params, std::string_view stem, QuovixArgs& args) {
  for (const auto& sidecar : kSidecars)
    if (params.*sidecar.wanted == true)
      args.*sidecar.path = fmt::format("{}.{}", stem, sidecar.extension);
  if (!params.with_axtree) return;
  const bool text = params.with_axtree == AxtreeSidecarFormat::Text;
  args.axtree =
      fmt::format("{}.{}", stem, extension(text ? OutputType::AXTree : OutputType::AXTreeJson));
}

/// A schema may be given as JSON or as its text, and choices as a list or joined by commas.
std::string expectation_text(const Json& expects) {
  if (expects.is_string()) return expects.get<std::string>();
  if (expects.is_array() && std::ranges::all_of(expects, &Json::is_string))
    return join(expects.get<TextList>(), ",");
  return dump_json(expects);
}

}  // namespace

void apply_params(const Params& params, std::string_view sidecar_stem, QuovixArgs& args) {
  for (const auto& field : all_fields()) {
    std::visit([&](auto from, auto to) { copy_if_alike(params.*from, args.*to); }, field.member,
               option_for_field(field.name)->member);
  }
  args.urls = {params.url};
  args.no_fail = params.fail == false;
  if (params.llm_format_expects)
    args.llm_format_expects = expectation_text(*params.llm_format_expects);
  if (const auto location = GeoUri::parse(params.emulate_geolocation.value_or("")))
    args.emulate_geolocation = *location;
  apply_sidecars(params, sidecar_stem, args);
}

}  // namespace quovix
