/*
 * Saves a browser download as the request's output, using the body that the monitor recorded. It
 * waits for the download to end, rejects one that failed or was not stored whole, settles the file
 * name, and then moves or copies the body into place.
 */
#include "pipeline/download_output.h"

#include "base/json.h"
#include "base/log.h"
#include "base/number.h"
#include "web/mime.h"

namespace quovix {

Task<RenderStatus> handle_render_download(ActiveRequest& active) {
  auto& request = active.request;
  auto& monitor = *active.monitor;
  co_await monitor.drain_archive_inflight();
  const auto download = co_await monitor.downloads().outcome();
  if (!download) {
    log::error("Browser download failed: {}", download.error());
    // A download stopped at the size bound gets its own error, so that the caller learns the
    // limit; other failures share a general one.
    if (const auto bound = monitor.downloads().cut_at_bound()) {
      co_return EnvironmentError(
          EnvironmentError::DownloadTooLarge,
          fmt::format("The download is larger than {}, the most this server keeps",
                      format_bytes(*bound)));
    }
    co_return EncoderError::OutputFileNotCreated;
  }
  // What was spilled before a failure would pass for the whole body.
  if (auto fatal = monitor.archiver().fatal()) {
    co_return RenderStatus(RenderStatus::CaptureSpillFailed, *fatal);
  }

  const auto& [content_type, body, http_status] = *download;
  // The name is changed before the write, so the later steps, which read the request's path, find
  // the file under its final name.
  if (!request.output_path_explicit) {
    request.output_path.replace_extension(
        download_extension_for_content_type(content_type.value_or("")));
  }
  // The archives read the spill file too; without them it is the output itself.
  const bool archived = request.har_path || request.warc_path;
  const auto written = co_await on_pool([&] {
    // A download without a body still gets an empty file, so a successful request has an output to
    // deliver.
    if (!body) return write_file(request.output_path, "");
    return archived ? copy_contents(body->path, request.output_path)
                    : move_contents(body->path, request.output_path);
  });
  if (!written) {
    log::error("Failed to write download output: {}", written.error());
    co_return unwritable_output(written.error());
  }
  log::info("Download ({}, HTTP {}) written to {}", content_type.value_or("unknown mime"),
            http_status, json_quote(request.output_path.native()));
  co_return RenderStatus::Successful;
}

}  // namespace quovix
