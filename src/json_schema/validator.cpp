/*
 * Judges a value against a compiled schema by recursive descent. validate makes one Run and
 * applies the root schema; an application checks its keywords, then members or items, then
 * whatever is still unevaluated, and creates further applications for subschemas. They share the
 * Run's resource stack, error list, deadline and give-up flag. The unevaluated step must come last
 * because it reads the marks that the earlier steps leave. Once the flag is set, the results of
 * applications mean nothing, and validate replaces the errors with a single message. names only
 * walks the schema and applies nothing.
 */
#include "json_schema/validator.h"

#include <algorithm>
#include <utility>

#include "base/json.h"
#include "base/number.h"
#include "base/time.h"
#include "json_schema/assertions.h"
#include "json_schema/document.h"
#include "json_schema/keyword_shapes.h"
#include "json_schema/values.h"

namespace quovix::json_schema {
namespace {

constexpr size_t kMaxDepth = 512;
constexpr size_t kMaxErrors = 100;
/// A few references can make exponential work, and a single step can be as large as the input.
constexpr auto kMaxDuration = 10s;

// The pointer leads into `schema` and is null when the keyword is missing.
const Json* member_of(const Json& schema, std::string_view keyword) {
  const auto found = schema.find(keyword);
  return found == schema.end() ? nullptr : &*found;
}

/// What the applications of subschemas within one validation share.
struct Run {
  /// For every loop whose turns can each cost as much as the schema or the instance is long.
  bool must_give_up() {
    // The flag is never cleared, so after the first hit all enclosing loops and applications
    // unwind quickly.
    if (Clock::now() > deadline || stop.stop_requested()) gave_up = true;
    return gave_up;
  }

  const Document& document;
  const std::stop_token& stop;
  // The clock starts when the Run is made, so a Run serves one validation and cannot be kept for
  // another.
  Instant deadline = Clock::now() + kMaxDuration;
  // draft() relies on the last entry being the current schema's, and target_of() on the first
  // being the outermost.
  std::vector<const Resource*> scope{};  ///< Outermost first, one entry for each application.
  std::vector<std::string> errors{};
  bool gave_up = false;
};

/// Whether failures are reported, or only probed for as under "anyOf" and "not".
enum class Mode { Report, Probe };

/// One subschema applied to one value.
class Application {
 public:
  // Schema and instance are held by reference and must outlive the application. A scalar gets no
  // marks, which leaves the loops over marks with nothing to do.
  Application(Run& run, const Json& schema, const Json& instance, std::string location, Mode mode)
      : run_(run),
        schema_(schema),
        instance_(instance),
        location_(std::move(location)),
        mode_(mode),
        evaluated_(instance.is_structured() ? instance.size() : 0) {}

  bool holds() {
    // Each enclosing object schema has one entry in the scope, so its size is the depth. A "$ref"
    // that leads back to itself for the same value ends here.
    if (run_.scope.size() >= kMaxDepth) run_.gave_up = true;
    // This false is no verdict. Under "not" it even looks like success, which is why validate
    // looks at gave_up before it trusts the outcome.
    if (run_.must_give_up()) return false;
    // A boolean schema has no keywords and returns before the push, so there is nothing to pop.
    if (schema_.is_boolean()) {
      if (schema_ == false) complain("{} is not allowed", instance_);
      return valid_;
    }
    // This must precede any call of draft(), which reads the entry pushed here.
    run_.scope.push_back(&run_.document.resource_of(schema_));
    // Keywords come in the order in which the schema's members are iterated, so no branch of
    // apply_keyword may count on another having run. Keywords such as "properties" have no branch
    // there and are read by the steps below.
    for (const auto& [keyword, value] : schema_.items())
      if (shape_of(keyword, draft())) apply_keyword(keyword, value);
    if (instance_.is_object()) apply_to_members();
    if (instance_.is_array()) apply_to_items();
    // With "allOf": [{"properties": {"a": true}}] and "unevaluatedProperties": false, the value
    // {"a": 1} passes because "allOf" has already marked "a".
    apply_to_unevaluated();
    run_.scope.pop_back();
    return valid_;
  }

 private:
  // Valid only between the push and the pop in holds().
  Draft draft() const { return run_.scope.back()->draft; }

  void complain(std::string_view format, const Json& first, const Json& second = nullptr) {
    valid_ = false;
    // The verdict is set before this return, so a probe, or a failure after the hundredth error,
    // still fails but costs no text.
    if (mode_ == Mode::Probe || run_.errors.size() >= kMaxErrors) return;
    // A format with one placeholder ignores the second argument, so `second` may stay null.
    auto text = fmt::format(fmt::runtime(format), describe(first), describe(second));
    run_.errors.push_back(location_.empty() ? text : fmt::format("{} at {}", text, location_));
  }

  // A failure sticks. No message is added, since the inner application has reported its own.
  void require(bool condition) { valid_ = valid_ && condition; }

  bool matches(const std::string& pattern, std::string_view text) {
    const auto found = run_.document.pattern(pattern).search(text, run_.deadline);
    // An undecided search is not a mismatch: the false returned below is made void by gave_up.
    if (!found) run_.gave_up = true;
    return found.value_or(false);
  }

  /// Applies `subschema` to the same value. What it evaluates counts as evaluated here.
  bool apply_in_place(const Json& subschema, Mode mode) {
    // Both applications look at the same instance, so their marks agree position by position. A
    // probe that fails hands on no marks: a branch of "anyOf" that does not hold evaluates
    // nothing.
    Application inner(run_, subschema, instance_, location_, mode);
    const bool held = inner.holds();
    // A reported failure fails this schema anyway; keeping its marks avoids follow-up errors.
    if (held || mode == Mode::Report)
      for (size_t i = 0; i < evaluated_.size(); ++i)
        if (inner.evaluated_[i]) evaluated_[i] = true;
    return held;
  }

  void require_in_place(const Json& subschema) {
    // Passing on the own mode keeps everything beneath a probe silent.
    const bool held = apply_in_place(subschema, mode_);
    require(held);
  }

  void require_of_child(const Json& subschema, size_t position, const std::string& key,
                        const Json& child) {
    // Marked whether or not the child holds, so a bad member is reported by the subschema that
    // names it and not a second time as unevaluated.
    evaluated_[position] = true;
    // The location grows by one step for each level, as in "/rows" and then "/rows/0".
    require(Application(run_, subschema, child, location_ + "/" + key, mode_).holds());
  }

  // The marks of this application are thrown away, unlike those of apply_in_place, and the
  // location is empty because nothing is reported.
  bool probe(const Json& subschema, const Json& value) {
    return Application(run_, subschema, value, {}, Mode::Probe).holds();
  }

  size_t count_holding(const Json& subschemas) {
    // Counting visits all subschemas even when "anyOf" is already satisfied by the first, because
    // each one that holds may add marks.
    return static_cast<size_t>(std::ranges::count_if(
        subschemas, [&](const Json& subschema) { return apply_in_place(subschema, Mode::Probe); }));
  }

  void apply_keyword(const std::string& keyword, const Json& value) {
    if (const Assertion* assertion = find_assertion(keyword)) {
      // An assertion speaks only about its own type: one meant for strings lets the number 5 pass.
      // An empty type means that it applies to every value.
      const auto type = assertion->instance_type;
      if ((type.empty() || has_type(instance_, type)) && !assertion->holds(instance_, value))
        complain(assertion->complaint, instance_, value);
    } else if (keyword == "$ref" || keyword == "$dynamicRef" || keyword == "$recursiveRef") {
      // The target applies beside the schema's other keywords and not in place of them, and its
      // marks count here.
      require_in_place(target_of(run_.document.reference(value)));
    } else if (keyword == "allOf") {
      for (const Json& subschema : value) require_in_place(subschema);
    } else if (keyword == "anyOf") {
      if (count_holding(value) == 0) complain("{} matches no schema of \"anyOf\"", instance_);
    } else if (keyword == "oneOf") {
      // No match and several matches fail alike; the count in the message tells them apart.
      if (const auto count = count_holding(value); count != 1)
        complain("{} matches {} schemas of \"oneOf\" instead of one", instance_, count);
    } else if (keyword == "not") {
      // Probed apart so that what the negated schema evaluates leaves no marks.
      if (probe(value, instance_)) complain("{} must not match {}", instance_, value);
    } else if (keyword == "if") {
      // A failing "if" is no failure of the value; it only selects "else". When it holds, its
      // marks count even if there is no "then".
      const Json* branch = member_of(schema_, apply_in_place(value, Mode::Probe) ? "then" : "else");
      if (branch != nullptr) require_in_place(*branch);
    } else if (keyword == "pattern" && instance_.is_string()) {
      if (!matches(value.get_ref<const std::string&>(), instance_.get_ref<const std::string&>()))
        complain("{} does not match {}", instance_, value);
    } else if (keyword == "required" && instance_.is_object()) {
      require_properties(value);
    } else if (keyword.starts_with("dependen") && instance_.is_object()) {
      apply_dependencies(value);
    }
  }

  const Json& target_of(const Reference& reference) const {
    if (!reference.dynamic_anchor) return *reference.target;
    // The outermost resource wins, which lets an extending schema redirect the references of the
    // one it extends. If the scope is [extended, base] and both have the anchor "node", a dynamic
    // reference inside base goes to extended's "node".
    for (const Resource* resource : run_.scope) {
      const auto anchor = resource->dynamic_anchors.find(*reference.dynamic_anchor);
      if (anchor != resource->dynamic_anchors.end()) return *anchor->second;
    }
    return *reference.target;
  }

  void require_properties(const Json& names) {
    for (const Json& name : names)
      if (!run_.must_give_up() && !instance_.contains(name.get_ref<const std::string&>()))
        complain("{} is a required property", name);
  }

  /// Serves "dependentRequired", "dependentSchemas" and "dependencies", which mixes the two.
  void apply_dependencies(const Json& dependencies) {
    for (const auto& [name, dependency] : dependencies.items()) {
      if (run_.must_give_up() || !instance_.contains(name)) continue;
      // An array lists names that must be present too: {"a": ["b"]} demands "b" once "a" is there.
      // A schema applies to the whole object, not to the member "a".
      if (dependency.is_array()) {
        require_properties(dependency);
      } else {
        require_in_place(dependency);
      }
    }
  }

  void apply_to_members() {
    const Json* properties = member_of(schema_, "properties");
    const Json* patterns = member_of(schema_, "patternProperties");
    const Json* additional = member_of(schema_, "additionalProperties");
    const Json* names = member_of(schema_, "propertyNames");
    // Counts in iteration order, as apply_to_unevaluated does, so both mean the same member by one
    // position.
    size_t position = 0;
    for (const auto& [key, value] : instance_.items()) {
      if (run_.must_give_up()) return;
      // Every subschema collected must hold. With "properties" for "a", a pattern "^a" and
      // "additionalProperties", the member "a" gets two subschemas, "ab" gets the pattern's, and
      // "b" gets the additional one.
      std::vector<const Json*> subschemas;
      if (const Json* named = properties != nullptr ? member_of(*properties, key) : nullptr)
        subschemas.push_back(named);
      if (patterns != nullptr)
        for (const auto& [pattern, subschema] : patterns->items())
          if (!run_.must_give_up() && matches(pattern, key)) subschemas.push_back(&subschema);
      if (subschemas.empty() && additional != nullptr) subschemas.push_back(additional);

      for (const Json* subschema : subschemas) require_of_child(*subschema, position, key, value);
      if (names != nullptr && !probe(*names, Json(key)))
        complain("the property name {} does not match {}", key, *names);
      ++position;
    }
  }

  void apply_to_items() {
    const Json* prefix = member_of(schema_, "prefixItems");
    const Json* rest = member_of(schema_, "items");
    // Before 2020-12 an array under "items" plays the part of "prefixItems", and "additionalItems"
    // covers what follows. If "items" is a single schema, "additionalItems" is not read.
    if (draft() != Draft::Draft2020) {
      prefix = rest != nullptr && rest->is_array() ? rest : nullptr;
      if (prefix != nullptr) rest = member_of(schema_, "additionalItems");
    }
    for (size_t i = 0; i < instance_.size(); ++i) {
      // With a prefix of two schemas, items 0 and 1 take those and item 2 takes `rest`. Where
      // `rest` is null the item stays unmarked.
      const Json* subschema = prefix != nullptr && i < prefix->size() ? &(*prefix)[i] : rest;
      if (subschema != nullptr) require_of_child(*subschema, i, std::to_string(i), instance_[i]);
    }
    if (const Json* contains = member_of(schema_, "contains")) apply_contains(*contains);
  }

  void apply_contains(const Json& subschema) {
    // A long double compares directly with number_of(), so bounds written as 2 or 2.0 need no
    // conversion.
    long double count = 0;
    for (size_t i = 0; i < instance_.size(); ++i) {
      if (!probe(subschema, instance_[i])) continue;
      ++count;
      // Only in 2020-12 does a match of "contains" count as evaluating the item.
      if (draft() == Draft::Draft2020) evaluated_[i] = true;
    }
    const Json* least = member_of(schema_, "minContains");
    const Json* most = member_of(schema_, "maxContains");
    // Without "minContains" one match is needed, so an empty array fails; with 0 it passes.
    if (count < (least != nullptr ? number_of(*least) : 1))
      complain("{} has too few items that match {}", instance_, subschema);
    if (most != nullptr && count > number_of(*most))
      complain("{} has too many items that match {}", instance_, subschema);
  }

  void apply_to_unevaluated() {
    // A scalar picks "unevaluatedItems" here too, but the test below returns before it is used.
    const Json* subschema =
        member_of(schema_, instance_.is_object() ? "unevaluatedProperties" : "unevaluatedItems");
    if (subschema == nullptr || !instance_.is_structured()) return;
    size_t position = 0;
    for (const auto& [key, value] : instance_.items()) {
      if (!evaluated_[position]) require_of_child(*subschema, position, key, value);
      ++position;
    }
  }

  Run& run_;
  const Json& schema_;
  const Json& instance_;
  std::string location_;
  Mode mode_;
  std::vector<bool> evaluated_;  ///< By position among the instance's members or items.
  bool valid_ = true;
};

}  // namespace

Validator::Validator(std::shared_ptr<const Document> document) : document_(std::move(document)) {}

Result<Validator> Validator::compile(const Json& schema) {
  QUOVIX_TRY_ASSIGN(auto document, Document::load(schema));
  return Validator(std::move(document));
}

std::vector<std::string> Validator::validate(const Json& instance,
                                             const std::stop_token& stop) const {
  Run run{*document_, stop};
  // The verdict can be ignored: in Report mode a failure leaves an error unless the run gave up.
  Application(run, document_->root(), instance, {}, Mode::Report).holds();
  // Checked first, because a run that gave up may hold half the errors or none at all.
  if (run.gave_up) return {"the schema recurses too deeply or takes too long for this value"};
  return std::move(run.errors);
}

bool Validator::names(std::span<const std::string> path, std::string_view name) const {
  const auto resolved = [&](const Json* schema) {
    const Json* reference = schema->is_object() ? member_of(*schema, "$ref") : nullptr;
    const Reference* found = reference ? document_->find_reference(*reference) : nullptr;
    return found ? found->target : schema;
  };
  const auto property = [](const Json* schema, std::string_view key) -> const Json* {
    const Json* properties = schema->is_object() ? member_of(*schema, "properties") : nullptr;
    return properties && properties->is_object() ? member_of(*properties, key) : nullptr;
  };
  // The root and each step are resolved before their members are read, since the "properties" may
  // sit behind a "$ref".
  const Json* schema = resolved(&document_->root());
  for (const std::string& step : path) {
    const Json* items = schema->is_object() ? member_of(*schema, "items") : nullptr;
    // A property whose name is a number takes precedence over an array position. For the path
    // "rows", "0" and the name "id", the walk goes through the property "rows" to its "items" and
    // looks for "id" there. The position's value does not matter.
    if (const Json* named = property(schema, step)) {
      schema = resolved(named);
    } else if (items && parse_integer<size_t>(step)) {
      schema = resolved(items);
    } else {
      return false;
    }
  }
  return property(schema, name) != nullptr;
}

}  // namespace quovix::json_schema
