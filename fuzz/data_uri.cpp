/*
 * Normalizes a payload only if it decodes; the filename takes any input.
 */
#include "web/data_uri.h"

#include "fuzz.h"
#include "web/html_document.h"

void quovix::fuzz(std::string_view input) {
  upload_filename(input);
  if (auto payload = decode_payload(input))
    normalize_for_relocation(payload->bytes, {payload->charset, "file:///base/"});
}
