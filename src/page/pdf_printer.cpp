/*
 * Turns output instructions into Chromium's print settings, has the page printed as a stream, and
 * copies that stream into an output file which is committed only at the end. `write_to_pdf` drives
 * this, then checks the finished file. Browser calls are awaited on the caller's thread, while
 * file work goes to the pool.
 */
#include "page/pdf_printer.h"

#include "base/json.h"
#include "base/log.h"
#include "media/output_check.h"

namespace quovix {
namespace {

// A width of 8.5 is sent as `paperWidth` 8.5; a width that is unset, zero or negative leaves the
// key out.
Json print_settings(const PdfOutputInstructions& instructions) {
  Json settings{{"landscape", instructions.landscape},
                {"printBackground", true},
                {"preferCSSPageSize", instructions.prefer_css_page_size},
                {"generateTaggedPDF", instructions.generate_tagged_pdf},
                {"generateDocumentOutline", instructions.generate_document_outline},
                {"transferMode", "ReturnAsStream"}};
  // Zero asks for the default, which Chromium gives only when the setting is left out.
  for (auto [name, value] : {std::pair{"scale", instructions.scale},
                             {"paperWidth", instructions.width},
                             {"paperHeight", instructions.height}})
    if (value > 0) settings[name] = *value;
  return settings;
}

// Failures of printing, reading and committing share this status and differ only in their cause. A
// file that cannot be created gets `unwritable_output` instead.
RenderStatus unfinished(std::string cause) {
  return caused_by(EncoderError::CouldNotFinishEncode, std::move(cause));
}

Task<Result<void, RenderStatus>> print(CdpOperations& page, Json settings, const fs::path& path) {
  // A long document takes long; the request's own time-out is the limit.
  auto reply = co_await page.execute_dev_tools_method("Page.printToPDF", settings, kForever);
  if (!reply) co_return std::unexpected(unfinished(fmt::format("{}", reply.error())));
  // Created only once Chromium has answered, so a failed print never touches the output path.
  auto file = co_await on_pool([&] { return OutputFile::create(path); });
  if (!file) co_return std::unexpected(unwritable_output(file.error()));
  auto read = co_await page.page().read_stream(string_member(*reply, "stream"), file->sink(), 30s);
  if (!read) co_return std::unexpected(unfinished(fmt::format("{}", read.error())));
  // Each earlier return leaves the file uncommitted, which is what keeps a half-read stream from
  // appearing as the output.
  auto committed = co_await on_pool([&] { return file->commit(); });
  if (!committed) co_return std::unexpected(unfinished(committed.error()));
  co_return kOk;
}

}  // namespace

Task<Result<void, RenderStatus>> write_to_pdf(CdpOperations& page,
                                              const PdfOutputInstructions& instructions,
                                              const fs::path& path) {
  auto settings = print_settings(instructions);
  // Logged after the defaults were left out, so the line shows just what is sent.
  log::info("Writing pdf with instructions {}", dump_json(settings));
  if (auto printed = co_await print(page, settings, path); !printed) {
    log::error("Could not write PDF to path {}, {}", path, with_cause(printed.error()));
    co_return printed;
  }
  // A commit that succeeded is not yet success: the result of this check is what the caller gets.
  auto verified = co_await on_pool([&] { return verify_output_file(path); });
  if (!verified) log::error("PDF file verification failed: {}", verified.error());
  co_return verified;
}

}  // namespace quovix
