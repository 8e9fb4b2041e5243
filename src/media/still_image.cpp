/*
 * Encodes a single frame in memory and, when asked, stores it on disk. encode_still has the
 * encoder write to an anonymous memory file and reads the bytes back; write_still adds provenance
 * to them, writes the file and syncs it. An encoding failure therefore returns before the output
 * path is touched.
 */
#include "media/still_image.h"

#include <sys/mman.h>
#include <unistd.h>

#include "base/log.h"
#include "media/metadata_writer.h"
#include "media/output_check.h"

namespace quovix {

Result<std::string, EncoderError> encode_still(const Frame& frame, const StillSettings& settings) {
  if (frame.pixels.empty()) return std::unexpected(EncoderError::BufferIsEmpty);
  UniqueFd memory(memfd_create("still", MFD_CLOEXEC));
  if (!memory) return std::unexpected(EncoderError::CouldNotInitializeEncoder);
  QUOVIX_TRY_ASSIGN(auto encoder,
                    create_image_encoder(memory.get(), {frame.width, frame.height}, settings));
  if (auto encoded = encoder.encode(frame); !encoded) {
    log::error("Received frame encode error: {}", encoded.error());
    return std::unexpected(EncoderError::CouldNotEncodeFrame);
  }
  // The bytes may be read back only after this, since an encoder can hold output until it is
  // finished.
  if (auto finished = encoder.finish(); !finished) {
    log::error("Could not finish encoder: {}", finished.error());
    return std::unexpected(EncoderError::CouldNotFinishEncode);
  }
  // Reading must begin at the first byte, not where writing left the offset.
  lseek(memory.get(), 0, SEEK_SET);
  auto bytes = read_all(memory.get());
  if (!bytes || bytes->empty()) return std::unexpected(EncoderError::OutputFileEmpty);
  return std::move(*bytes);
}

Result<void, RenderStatus> write_still(const Frame& frame, const StillSettings& settings,
                                       const fs::path& path) {
  QUOVIX_TRY_ASSIGN(auto image, encode_still(frame, settings));
  auto tagged = with_provenance(image, settings.type);
  // A metadata failure costs only the provenance: the plain image is written instead.
  if (!tagged) log::warn("Failed to write metadata to {}: {}", path, tagged.error());
  if (auto written = write_file(path, tagged ? *tagged : image); !written) {
    log::error("Could not write {}: {}", path, written.error());
    return std::unexpected(unwritable_output(written.error()));
  }
  return sync_path(path);
}

}  // namespace quovix
