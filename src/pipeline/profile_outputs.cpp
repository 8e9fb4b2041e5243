/*
 * Records the performance trace and the CPU and memory profiles of a page, and writes them either
 * as the main output or as sidecar files. `start_profiling` comes first; later the trace or the
 * profile collector is finished on the page, and the conversion and writing are done on a pool.
 * `save_trace` and `save_profile` serve both uses, so the handlers differ mainly in how they
 * report a failure.
 */
#include "pipeline/profile_outputs.h"

#include "archive/pprof_output.h"
#include "archive/trace_output.h"
#include "base/json.h"
#include "base/log.h"
#include "base/text.h"

namespace quovix {
namespace {

enum class Profile { Cpu, Memory };

// Logs success only. A failure is left to the callers, which word it differently for a main output
// and a sidecar.
Task<Result<>> save_trace(const RenderRequest& request, const fs::path& path,
                          std::vector<Json> events) {
  // `request` and `path` are held by reference, so the caller keeps them alive until the task is
  // done, while `events` moves into the lambda. The count is taken after the trimming and before
  // the second move, so it is the number of events handed to the writer.
  return on_pool([&request, &path, events = std::move(events)] mutable -> Result<> {
    if (!request.trace_captures_navigation) keep_last_navigation(events);
    const size_t count = events.size();
    QUOVIX_TRY(write_trace(path, std::move(events), request.trace_gzip));
    log::info("Wrote performance trace ({} events) to {} app_id={}", count,
              json_quote(path.native()), request.request_id);
    return kOk;
  });
}

/// `label` names the profile in the log.
Task<Result<>> save_profile(ActiveRequest& active, Profile kind, const fs::path& path,
                            std::string_view label) {
  auto& collector = active.app->profiles();
  // A request for both a CPU and a memory sidecar comes through here twice, so `finish` can be
  // called again on a collector that is already finished.
  co_await collector.finish(active.app->page());
  // With no pieces, `write_pprof` is not called and the result is a failure, so an empty profile
  // is not written as if it were a real one.
  co_return co_await on_pool([&] -> Result<> {
    const auto& pieces =
        kind == Profile::Cpu ? collector.cpu_profiles() : collector.heap_profiles();
    const auto bytes =
        kind == Profile::Cpu ? cpu_profiles_to_pprof(pieces) : heap_profiles_to_pprof(pieces);
    const auto written = pieces.empty() ? fail("no profile was collected")
                                        : write_pprof(path, bytes, active.request.pprof_gzip);
    const auto& id = active.request.request_id;
    if (written) {
      // This is the size before `write_pprof` applies any gzip, so it can differ from the size on
      // disk.
      log::info("Wrote {} ({} bytes) to {} app_id={}", label, bytes.size(),
                json_quote(path.native()), id);
    } else {
      log::error("Failed to write {}: {} app_id={}", label, written.error(), id);
    }
    return written;
  });
}

RenderStatus status_of(const Result<>& written) {
  if (!written) return {RenderStatus::AuxiliaryWriteFailed, written.error()};
  return RenderStatus::Successful;
}

// A missing trace is only a warning in the log here, but the returned error still reaches the
// summary that `write_profile_sidecars` builds.
Task<Result<>> write_trace_sidecar(ActiveRequest& active, const fs::path& path) {
  const auto& id = active.request.request_id;
  auto events = co_await active.app->trace().finish(active.app->page());
  if (!events) {
    log::warn("Trace requested but no trace was collected app_id={}", id);
    co_return fail("no trace was collected");
  }
  auto saved = co_await save_trace(active.request, path, std::move(*events));
  if (!saved) log::error("Failed to write performance trace: {} app_id={}", saved.error(), id);
  co_return saved;
}

}  // namespace

// The trace is started only if it is wanted, whereas the profilers' `start` is called in either
// case and is given the request itself.
Task<> start_profiling(ActiveRequest& active) {
  auto& app = *active.app;
  if (wants_trace(active.request)) {
    co_await app.trace().start(app.page(), active.request.trace_screenshots);
  }
  co_await app.profiles().start(app.page(), active.request);
}

Task<RenderStatus> handle_render_trace(ActiveRequest& active) {
  const auto& request = active.request;
  auto events = co_await active.app->trace().finish(active.app->page());
  if (!events) {
    log::error("Trace output requested but no trace was collected app_id={}", request.request_id);
    co_return RenderStatus::Unknown;
  }
  const auto saved = co_await save_trace(request, request.output_path, std::move(*events));
  if (!saved) log::error("Failed to write trace: {} app_id={}", saved.error(), request.request_id);
  co_return status_of(saved);
}

Task<RenderStatus> handle_render_pprof(ActiveRequest& active) {
  const auto& request = active.request;
  // `trigger_render` sends only the two pprof types here, so whatever is not CPU is memory.
  const auto kind = request.output_type == OutputType::PprofCpu ? Profile::Cpu : Profile::Memory;
  co_return status_of(co_await save_profile(active, kind, request.output_path, "pprof"));
}

// Goes on to the next file after a failure, so one bad path does not cost the others. If the trace
// and the CPU profile both fail, the caller gets one error with two messages, separated by "; ".
Task<Result<>> write_profile_sidecars(ActiveRequest& active) {
  const auto& request = active.request;
  std::vector<std::string> failures;
  const auto note = [&](std::string_view what, const fs::path& path, const Result<>& written) {
    if (!written)
      failures.push_back(
          fmt::format("Failed to write {} to {}: {}", what, path.native(), written.error()));
  };
  if (const auto& path = request.trace_path)
    note("performance trace", *path, co_await write_trace_sidecar(active, *path));
  if (const auto& path = request.pprof_cpu_path)
    note("CPU profile", *path, co_await save_profile(active, Profile::Cpu, *path, "CPU profile"));
  if (const auto& path = request.pprof_memory_path) {
    note("memory profile", *path,
         co_await save_profile(active, Profile::Memory, *path, "memory profile"));
  }
  // The joined text is an argument, not the format string, because a brace in a path or message
  // would otherwise be read as a placeholder.
  if (!failures.empty()) co_return fail("{}", join(failures, "; "));
  co_return kOk;
}

}  // namespace quovix
