#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quovix {

/// Filter lists in EasyList syntax, compiled. Immutable, so any thread may ask it.
class AdblockEngine {
 public:
  /// Rules that are not understood are skipped whole.
  explicit AdblockEngine(std::span<const std::string> lists);
  ~AdblockEngine();

  /// Whether the page at `source_url` may not load `url`. `request_type` is "document",
  /// "sub_frame", "stylesheet", "script", "image", "font", "media", "xhr", "ping" or "other".
  bool check_blocked(std::string_view url, std::string_view source_url,
                     std::string_view request_type) const;

  /// A script that hides what the lists hide on the page; absent when that is nothing. It may run
  /// before the document has any element.
  std::optional<std::string> cosmetic_injection_script(std::string_view page_url) const;

  std::size_t rule_count() const { return rule_count_; }
  std::size_t skipped_count() const { return skipped_count_; }

 private:
  struct Rules;

  std::unique_ptr<Rules> rules_;
  std::size_t rule_count_ = 0;
  std::size_t skipped_count_ = 0;
};

}  // namespace quovix
