#pragma once

#include <string_view>

namespace quovix {

/// A failure to turn a loaded page into its output file.
enum class EncoderError {
  CouldNotLoadEncoder,
  NotAVideoEncoder,
  NotAnImageEncoder,
  CouldNotInitializeEncoder,
  CouldNotEncodeFrame,
  CouldNotFinishEncode,
  CouldNotAccessBuffer,
  CouldNotOpenOutputFile,
  CouldNotSyncOutputFile,
  CouldNotSyncOutputDirectory,
  BufferIsEmpty,
  OutputFileNotCreated,
  OutputFileEmpty,
  CouldNotReadFileMetadata,
  FullPageDiscoveryFailed,
  HarBodyCaptureTruncated,
  LLMEncodingFailed,
  LLMBrowserSetupFailed,
  LLMConfigurationFailed,
  LLMAXTreeUnavailable,
};

std::string_view to_string(EncoderError error);

}  // namespace quovix
