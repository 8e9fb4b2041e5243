#include "request/geo_uri.h"

#include <cmath>
#include <span>

#include "base/number.h"
#include "base/text.h"

namespace quovix {
namespace {

/// Blanks are forgiven, because maps copy a position as "40.9616, -76.6177".
Result<double> read_number(std::string_view text, std::string_view what) {
  const auto number = parse_double(trim(text));
  if (!number || !std::isfinite(*number))
    return fail("Invalid {} in geo URI: '{}' is not a finite number", what, text);
  return *number;
}

Result<GeoUri> read_coordinates(std::string_view text) {
  if (text.empty()) return fail("Missing coordinates in geo URI");
  const auto numbers = split(text, ",");
  if (numbers[0].empty()) return fail("Missing latitude coordinate in geo URI");
  GeoUri geo;
  QUOVIX_TRY_ASSIGN(geo.latitude, read_number(numbers[0], "coordinate"));
  if (numbers.size() < 2 || numbers[1].empty())
    return fail("Missing longitude coordinate in geo URI");
  QUOVIX_TRY_ASSIGN(geo.longitude, read_number(numbers[1], "coordinate"));
  if (numbers.size() > 2) {
    const auto rest = text.substr(numbers[0].size() + numbers[1].size() + 2);
    QUOVIX_TRY_ASSIGN(geo.altitude, read_number(rest, "coordinate"));
  }
  if (std::abs(geo.latitude) > 90) return fail("Latitude coordinate is out of range");
  if (std::abs(geo.longitude) > 180) return fail("Longitude coordinate is out of range");
  return geo;
}

Result<GeoUri> read_geo_uri(std::string_view text) {
  const auto lower = ascii_lower(text);
  if (!lower.starts_with("geo:")) return fail("Missing geo URI scheme");
  const auto pieces = split(std::string_view(lower).substr(4), ";");
  QUOVIX_TRY_ASSIGN(auto geo, read_coordinates(pieces[0]));
  for (const auto parameter : std::span(pieces).subspan(1)) {
    if (parameter.starts_with("crs=") && parameter != "crs=wgs84")
      return fail("Invalid coordinate reference system");
    if (!parameter.starts_with("u=")) continue;
    QUOVIX_TRY_ASSIGN(geo.uncertainty, read_number(parameter.substr(2), "distance"));
    if (*geo.uncertainty <= 0) return fail("Uncertainty distance not positive");
  }
  return geo;
}

}  // namespace

Checked<GeoUri> GeoUri::parse(std::string_view text) {
  auto geo = read_geo_uri(text);
  if (!geo) return refuse(ArgumentError::InvalidGeoUri, text, geo.error());
  return *geo;
}

std::string to_string(const GeoUri& geo) {
  auto text = fmt::format("geo:{},{}", format_number(geo.latitude), format_number(geo.longitude));
  if (geo.altitude) text += "," + format_number(*geo.altitude);
  if (geo.uncertainty) text += ";u=" + format_number(*geo.uncertainty);
  return text;
}

}  // namespace quovix
