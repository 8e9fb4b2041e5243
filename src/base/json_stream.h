#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
};

/// Reads one JSON document given in pieces, so that a large one need never be held whole.
/// Ill-formed UTF-8 inside strings is passed on as it is.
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
