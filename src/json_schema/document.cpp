/*
 * Turns a schema into tables keyed by the address of its nodes. Loading walks down from the root,
 * places each object schema in a resource, records its anchors, checks its keywords, compiles
 * patterns and queues references. The queue is resolved after that walk, because a reference may
 * name a resource or an anchor that stands later in the schema. The tables point into the
 * document's own copy of the schema, so that copy must not change or move once loading has begun.
 */
#include "json_schema/document.h"

#include <utility>

#include "json_schema/keyword_shapes.h"
#include "json_schema/values.h"
#include "web/percent_encoding.h"
#include "web/url.h"

namespace quovix::json_schema {
namespace {

// Gives a schema without an `$id` an absolute base, so that a reference such as "#/$defs/a" still
// resolves to the URI of the root resource.
constexpr std::string_view kDefaultBaseUri = "json-schema:///";

// A reference costs a search of the schema and a copy of its base URI, and a short pattern can
// compile to 64 KiB.
constexpr size_t kMaxReferences = 4096;
constexpr size_t kMaxUriLength = 2048;
constexpr size_t kMaxPatterns = 1024;

// The names lack a scheme and are searched for inside the URI, so http and https match alike, with
// or without a closing "#". Drafts 4 and 6 are read by the rules of draft 7.
constexpr std::pair<std::string_view, Draft> kMetaSchemas[] = {
    {"json-schema.org/draft/2020-12/schema", Draft::Draft2020},
    {"json-schema.org/draft/2019-09/schema", Draft::Draft2019},
    {"json-schema.org/draft-07/schema", Draft::Draft7},
    {"json-schema.org/draft-06/schema", Draft::Draft7},
    {"json-schema.org/draft-04/schema", Draft::Draft7},
};

struct ResolvedUri {
  std::string resource;
  std::string fragment;  ///< Percent-decoded.
};

Result<ResolvedUri> resolve_uri(std::string_view base, std::string_view reference) {
  auto url = Url::parse(base);
  if (url && !reference.empty()) url = url->join(reference);
  if (!url) return fail("\"{}\" is not a usable URI: {}", reference, url.error());
  // Taking the fragment off leaves the key used in `resources_`. A missing fragment and an empty
  // one both become "", which stands for the root of the resource.
  const std::string fragment = std::exchange(url->fragment, std::nullopt).value_or("");
  return ResolvedUri{to_string(*url), percent_decode(fragment)};
}

// Null for a missing member and for one that is not a string. The shape check in `add_keyword`
// later reports the wrong type.
const std::string* text_member(const Json& schema, std::string_view key) {
  const auto found = schema.find(key);
  return found == schema.end() ? nullptr : found->get_ptr<const std::string*>();
}

Result<Draft> draft_of(const Json& schema, Draft inherited) {
  const std::string* uri = text_member(schema, "$schema");
  if (uri == nullptr) return inherited;
  for (const auto& [name, draft] : kMetaSchemas)
    if (uri->contains(name)) return draft;
  return fail("unknown meta-schema \"{}\"", *uri);
}

void add_anchors(const Json& schema, Resource& resource) {
  if (const auto* name = text_member(schema, "$anchor")) resource.anchors.emplace(*name, &schema);
  if (resource.draft != Draft::Draft2020) {
    const auto recursive = schema.find("$recursiveAnchor");
    // The flag counts only at the root of a resource. Its empty name matches the empty fragment of
    // a "$recursiveRef" to "#".
    if (resource.root == &schema && recursive != schema.end() && *recursive == true)
      resource.dynamic_anchors.emplace("", &schema);
  } else if (const auto* name = text_member(schema, "$dynamicAnchor")) {
    // Entered as a plain anchor as well, so that an ordinary `$ref` can reach it.
    resource.anchors.emplace(*name, &schema);
    resource.dynamic_anchors.emplace(*name, &schema);
  }
}

const Json* find_fragment(const Resource& resource, const std::string& fragment) {
  // A fragment is a JSON pointer when it is empty or starts with a slash, and otherwise the name
  // of an anchor.
  if (!fragment.empty() && !fragment.starts_with('/')) {
    const auto anchor = resource.anchors.find(fragment);
    return anchor == resource.anchors.end() ? nullptr : anchor->second;
  }
  try {
    // Throws for a malformed pointer as well as for a missing member, and both count as not found.
    return &resource.root->at(Json::json_pointer(fragment));
  } catch (const Json::exception&) {
    return nullptr;
  }
}

}  // namespace

Result<std::shared_ptr<const Document>> Document::load(const Json& schema) {
  auto document = std::make_shared<Document>(schema);
  QUOVIX_TRY(document->add_schema(document->root_, nullptr));
  // Resolving can add references: a pointer may lead to a schema under an unknown keyword.
  while (!document->unresolved_.empty()) {
    // Copied before the pop, as `resolve` may add to the vector and move its elements.
    const Unresolved reference = document->unresolved_.back();
    document->unresolved_.pop_back();
    QUOVIX_TRY(document->resolve(reference));
  }
  return document;
}

Result<> Document::add_schema(const Json& schema, Resource* parent) {
  // A schema that has an owner was walked before, which ends the work for references that lead
  // back into the walked part. Booleans get no owner, so `resource_of` must not be asked about
  // one.
  if (schema.is_boolean() || owners_.contains(&schema)) return {};
  if (!schema.is_object())
    return fail("a schema must be an object or a boolean, not {}", describe(schema));

  QUOVIX_TRY_ASSIGN(const auto resource, enter_resource(schema, parent));
  owners_.emplace(&schema, resource);
  add_anchors(schema, *resource);
  for (auto member = schema.begin(); member != schema.end(); ++member)
    QUOVIX_TRY(add_keyword(member.key(), member.value(), *resource));
  return {};
}

Result<Resource*> Document::enter_resource(const Json& schema, Resource* parent) {
  const std::string* id = text_member(schema, "$id");
  // Without an `$id`, a subschema shares its parent's resource, and a `$schema` in it does not
  // change the draft. Only the root has no parent.
  if (id == nullptr && parent != nullptr) return parent;

  QUOVIX_TRY_ASSIGN(const auto draft,
                    draft_of(schema, parent != nullptr ? parent->draft : Draft::Draft2020));
  QUOVIX_TRY_ASSIGN(
      const auto address,
      resolve_uri(parent != nullptr ? parent->uri : kDefaultBaseUri, id != nullptr ? *id : ""));
  const auto& [uri, fragment] = address;
  if (uri.size() > kMaxUriLength) return fail("\"$id\" is longer than {} bytes", kMaxUriLength);
  // `id` cannot be null here, since neither the default base nor a parent's URI has a fragment.
  if (!fragment.empty() && draft != Draft::Draft7)
    return fail("\"$id\" must not have a fragment: {}", *id);

  // Draft 7 writes an anchor as an identifier with a fragment.
  auto [entry, is_new] = resources_.try_emplace(uri, Resource{uri, &schema, draft, {}, {}});
  if (!fragment.empty()) {
    entry->second.anchors.emplace(fragment, &schema);
  } else if (!is_new) {
    return fail("two schemas have the identifier \"{}\"", uri);
  }
  // Elements of a `std::map` stay in place as others are added, so this pointer can be kept in
  // `owners_` and in the queue.
  return &entry->second;
}

Result<> Document::add_keyword(const std::string& keyword, const Json& value, Resource& resource) {
  const auto shape = shape_of(keyword, resource.draft);
  // Keywords unknown to the draft are passed over, and nothing beneath them is walked unless a
  // reference leads there.
  if (!shape) return {};
  if (!shape->accepts(value))
    return fail("\"{}\" must be {}, not {}", keyword, shape->description, describe(value));

  // The view of the keyword and the pointer to its value both lead into `root_`, so they outlive
  // this call.
  if (keyword == "$ref" || keyword == "$dynamicRef" || keyword == "$recursiveRef")
    unresolved_.push_back({keyword, &value, &resource});
  if (keyword == "pattern") return add_pattern(value.get<std::string>());
  // The member names are the patterns. Their values are still walked as subschemas below.
  if (keyword == "patternProperties")
    for (const auto& member : value.items()) QUOVIX_TRY(add_pattern(member.key()));

  using enum Shape::Subschemas;
  if (shape->subschemas == None) return {};
  if (shape->subschemas == Value || (shape->subschemas == ValueOrChildren && !value.is_array()))
    return add_schema(value, &resource);
  // An array among the children is a list of property names under `dependencies`, not a schema.
  for (const Json& child : value)
    if (!child.is_array()) QUOVIX_TRY(add_schema(child, &resource));
  return {};
}

Result<> Document::add_pattern(const std::string& source) {
  QUOVIX_TRY_ASSIGN(auto pattern, Pattern::compile(source));
  patterns_.emplace(source, std::move(pattern));
  // Equal sources share one entry, so distinct patterns are counted: 1024 pass, and one more
  // fails.
  if (patterns_.size() > kMaxPatterns) return fail("more than {} patterns", kMaxPatterns);
  return {};
}

Result<> Document::resolve(const Unresolved& reference) {
  // The reference in hand is in neither container. With 4095 others it is the 4096th and passes,
  // and with 4096 others it fails.
  if (references_.size() + unresolved_.size() >= kMaxReferences)
    return fail("more than {} references", kMaxReferences);
  const auto& text = reference.value->get_ref<const std::string&>();
  QUOVIX_TRY_ASSIGN(const auto address, resolve_uri(reference.resource->uri, text));
  const auto& [uri, fragment] = address;
  const auto found = resources_.find(uri);
  if (found == resources_.end())
    return fail("reference \"{}\" leads outside the schema, and nothing is fetched", text);

  Resource& resource = found->second;
  Reference resolved{find_fragment(resource, fragment), std::nullopt};
  if (resolved.target == nullptr) return fail("reference \"{}\" leads nowhere", text);
  // A dynamic keyword whose first target is no dynamic anchor keeps its fixed target, just like
  // `$ref`.
  if (reference.keyword != "$ref" && resource.dynamic_anchors.contains(fragment))
    resolved.dynamic_anchor = fragment;
  references_.emplace(reference.value, resolved);
  return add_schema(*resolved.target, &resource);
}

}  // namespace quovix::json_schema
