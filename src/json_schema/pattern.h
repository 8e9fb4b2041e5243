#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "base/time.h"

struct pcre2_real_code_8;

namespace quovix::json_schema {

/// A regular expression in the JavaScript dialect that schemas use.
class Pattern {
 public:
  static Result<Pattern> compile(std::string_view source);

  /// Whether the pattern occurs in `text`. Absent when finding out would take too long.
  std::optional<bool> search(std::string_view text, Instant deadline) const;

 private:
  std::shared_ptr<pcre2_real_code_8> code_;
};

}  // namespace quovix::json_schema
