/*
 * Makes random UUIDs and converts them to and from hyphenated hex.
 */
#include "base/uuid.h"

#include <algorithm>

#include "base/digest.h"
#include "base/encoding.h"
#include "base/text.h"

namespace quovix {

Uuid Uuid::random() {
  Uuid id;
  std::ranges::copy(random_bytes(id.bytes.size()), id.bytes.begin());
  // The high half of byte 6 is the version, the top two bits of byte 8 the variant.
  id.bytes[6] = (id.bytes[6] & 0x0f) | 0x40;
  id.bytes[8] = (id.bytes[8] & 0x3f) | 0x80;
  return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  Uuid id;
  auto bytes = hex_decode(replace_all(text, "-", ""));
  if (!bytes || bytes->size() != id.bytes.size()) return std::nullopt;
  std::ranges::copy(*bytes, id.bytes.begin());
  // Writing the value back catches missing or misplaced hyphens, since all of them were removed
  // before decoding.
  if (!equals_ignore_case(to_string(id), text)) return std::nullopt;
  return id;
}

std::string to_string(const Uuid& id) {
  auto text = hex_encode(std::string(id.bytes.begin(), id.bytes.end()));
  for (size_t at : {8, 13, 18, 23}) text.insert(at, 1, '-');
  return text;
}

}  // namespace quovix
