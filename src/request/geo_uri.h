#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "request/argument_error.h"

namespace quovix {

/// A WGS-84 position, as written in a geo URI of RFC 5870.
struct GeoUri {
  /// Fails with `InvalidGeoUri`.
  static Checked<GeoUri> parse(std::string_view text);

  double latitude = 0;
  double longitude = 0;
  std::optional<double> altitude;     ///< Metres.
  std::optional<double> uncertainty;  ///< Metres.

  bool operator==(const GeoUri&) const = default;
};

std::string to_string(const GeoUri& geo);

}  // namespace quovix
