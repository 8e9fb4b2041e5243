#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "json_schema/pattern.h"

namespace quovix::json_schema {

/// In order of age.
enum class Draft { Draft7, Draft2019, Draft2020 };

/// A subschema with an identifier of its own, and the names defined inside it.
struct Resource {
  std::string uri;
  const Json* root = nullptr;
  Draft draft = Draft::Draft2020;
  std::map<std::string, const Json*> anchors;
  /// "$recursiveAnchor" is the dynamic anchor with the empty name.
  std::map<std::string, const Json*> dynamic_anchors;
};

struct Reference {
  const Json* target = nullptr;
  /// When set, the outermost resource in scope with this dynamic anchor supplies the target.
  std::optional<std::string> dynamic_anchor;
};

/// A schema that is known to be well formed, with its references resolved and its patterns
/// compiled. Subschemas and keyword values are identified by their address in `root()`.
class Document {
 public:
  static Result<std::shared_ptr<const Document>> load(const Json& schema);

  explicit Document(Json schema) : root_(std::move(schema)) {}

  const Json& root() const { return root_; }
  const Resource& resource_of(const Json& subschema) const { return *owners_.at(&subschema); }
  const Reference& reference(const Json& value) const { return references_.at(&value); }
  /// The same, or null for a value that is no resolved reference.
  const Reference* find_reference(const Json& value) const {
    const auto found = references_.find(&value);
    return found == references_.end() ? nullptr : &found->second;
  }
  const Pattern& pattern(const std::string& source) const { return patterns_.at(source); }

 private:
  struct Unresolved {
    std::string_view keyword;
    const Json* value;
    const Resource* resource;
  };

  Result<> add_schema(const Json& schema, Resource* parent);
  Result<Resource*> enter_resource(const Json& schema, Resource* parent);
  Result<> add_keyword(const std::string& keyword, const Json& value, Resource& resource);
  Result<> add_pattern(const std::string& source);
  Result<> resolve(const Unresolved& reference);

  Json root_;
  std::map<std::string, Resource> resources_;
  std::unordered_map<const Json*, const Resource*> owners_;
  std::unordered_map<const Json*, Reference> references_;
  std::map<std::string, Pattern> patterns_;
  std::vector<Unresolved> unresolved_;
};

}  // namespace quovix::json_schema
