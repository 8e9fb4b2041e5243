#pragma once

#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/result.h"

namespace quovix::json_schema {

class Document;

/// A JSON Schema of draft 2020-12 (the default) or 2019-09. Older drafts are read as 2019-09 with
/// their "dependencies". "format" is an annotation and asserts nothing.
///
/// Schemas and instances may be hostile: nothing is ever fetched, and depth, work and pattern
/// matching are bounded. Safe to use from several threads.
class Validator {
 public:
  /// Fails when `schema` is malformed, is beyond the bounds, or refers to a document other than
  /// itself.
  static Result<Validator> compile(const Json& schema);

  /// What is wrong with `instance`; empty when it is valid. An instance that cannot be judged
  /// within the bounds, or before `stop`, is invalid.
  std::vector<std::string> validate(const Json& instance, const std::stop_token& stop = {}) const;

  /// Whether the schema names the member `name` under "properties" of the object at `path`, which
  /// is reached through "properties", "items" and "$ref" alone. Each step of `path` is a member's
  /// name or an array position.
  bool names(std::span<const std::string> path, std::string_view name) const;

 private:
  explicit Validator(std::shared_ptr<const Document> document);

  std::shared_ptr<const Document> document_;
};

}  // namespace quovix::json_schema
