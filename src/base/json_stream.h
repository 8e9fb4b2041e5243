#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"

namespace quovix {

/// A string, number, boolean or null. A string is valid only during the call that gives it.
using JsonScalar = std::variant<std::nullptr_t, bool, int64_t, double, std::string_view>;

/// What `JsonStream` reports of a document, in the order of its text.
class JsonEvents {
 public:
  virtual ~JsonEvents() = default;
  virtual void begin_object() = 0;
  virtual void key(std::string_view name) = 0;
  virtual void end_object() = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;
  virtual void scalar(const JsonScalar& value) = 0;

  /// A number, as written and as read. Only a reader that needs more than the value reads the text.
  virtual void number(std::string_view /*text*/, const JsonScalar& value) { scalar(value); }

  /// Asked as a string value begins that the piece fed does not end: whether to hear it in parts,
  /// so that even a long one is never held whole.
  virtual bool wants_parts() { return false; }
  /// The next part of such a string, its escapes read. Its last part comes as its `scalar`.
  virtual void string_part(std::string_view /*part*/) {}
};

/// Where a reader of `JsonEvents` stands in a document: how many objects and arrays are open and,
/// for the outermost `Levels` of them, whether each is an array and the key last read in it. Level
/// 1 is the document itself; level 0, outside it, is neither an array nor has a key.
template <size_t Levels>
class JsonPlace {
 public:
  size_t depth() const { return depth_; }

  bool in_array(size_t level) const { return is_kept(level) && in_array_[level - 1]; }

  /// The key of the member being read at `level`; empty in an array, and beyond the levels kept.
  std::string_view key_at(size_t level) const {
    if (!is_kept(level) || in_array_[level - 1]) return {};
    return keys_[level - 1];
  }

  void begin(bool is_array) {
    if (is_kept(depth_ + 1)) {
      keys_[depth_].clear();
      in_array_[depth_] = is_array;
    }
    ++depth_;
  }
  void key(std::string_view name) {
    if (is_kept(depth_)) keys_[depth_ - 1] = name;
  }
  void end() { --depth_; }

 private:
  static bool is_kept(size_t level) { return level >= 1 && level <= Levels; }

  size_t depth_ = 0;
  std::array<std::string, Levels> keys_;
  std::array<bool, Levels> in_array_{};
};

/// Reads one JSON document given in pieces, so that a large one need never be held whole. It takes
/// time in proportion to the document, however it is cut. Ill-formed UTF-8 inside strings is passed
/// on as it is; half a surrogate pair, which a page's strings may hold, is read as U+FFFD.
class JsonStream {
 public:
  JsonStream(JsonEvents& events, size_t max_depth);
  JsonStream(const JsonStream&) = delete;
  JsonStream& operator=(const JsonStream&) = delete;
  ~JsonStream();

  Result<void> feed(std::string_view piece);
  /// After the last piece: fails unless the document is whole.
  Result<void> finish();

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

}  // namespace quovix
