#pragma once

#include <string>

#include "request/capture_region.h"

namespace quovix {

/// Why a page could not be loaded for capture.
struct LoadError {
  enum Kind {
    AccessDenied,
    InsecureSsl,
    ConnectionError,
    GeneralError,
    InvalidUrl,
    HttpError,
    CaptureRegion,
  };

  Kind kind = GeneralError;
  int code = 0;  ///< The status for `HttpError`, otherwise Chromium's network error number.
  CaptureRegionError region;  ///< Only for `CaptureRegion`.

  bool operator==(const LoadError&) const = default;
};

std::string to_string(const LoadError& error);

/// Such as "Connection refused (code -102)".
std::string describe_network_error(int code);

}  // namespace quovix
