#include "request/encoder_error.h"

#include <utility>

namespace quovix {

std::string_view to_string(EncoderError error) {
  using enum EncoderError;
  switch (error) {
    case CouldNotLoadEncoder:
      return "Could not load encoder";
    case NotAVideoEncoder:
      return "Type is not a video type";
    case NotAnImageEncoder:
      return "Type is not an image type";
    case CouldNotInitializeEncoder:
      return "Could not initialize encoder";
    case CouldNotEncodeFrame:
      return "Could not encode frame";
    case CouldNotFinishEncode:
      return "Could not finish encode";
    case CouldNotAccessBuffer:
      return "Could not access buffer";
    case CouldNotOpenOutputFile:
      return "Could not open output file";
    case CouldNotSyncOutputFile:
      return "Could not sync output file";
    case CouldNotSyncOutputDirectory:
      return "Could not sync output directory";
    case BufferIsEmpty:
      return "Buffer is empty";
    case OutputFileNotCreated:
      return "Output file was not created";
    case OutputFileEmpty:
      return "Output file is empty (zero bytes)";
    case CouldNotReadFileMetadata:
      return "Could not read output file metadata";
    case FullPageDiscoveryFailed:
      return "Full page discovery failed";
    case HarBodyCaptureTruncated:
      return "HAR body capture was incomplete (some response bodies exceeded size limit)";
    case LLMEncodingFailed:
      return "LLM encoding failed";
    case LLMBrowserSetupFailed:
      return "LLM browser setup failed";
    case LLMConfigurationFailed:
      return "LLM configuration failed";
    case LLMAXTreeUnavailable:
      return "Failed to acquire AX tree";
  }
  std::unreachable();
}

}  // namespace quovix
