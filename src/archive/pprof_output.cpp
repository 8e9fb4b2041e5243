/*
 * Encodes profiles from the DevTools protocol as one pprof message. Strings, functions and
 * locations are numbered in tables as call frames are met, so equal frames from different profiles
 * share an id. Samples go into the message at once and the tables follow in `finish`, when nothing
 * more can join them. CPU samples are first summed by stack, whereas a heap tree gives one sample
 * for each node with bytes of its own.
 */
#include "archive/pprof_output.h"

#include <protozero/pbf_writer.hpp>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

#include "archive/compressed_file.h"
#include "base/json.h"
#include "base/time.h"

namespace quovix {
namespace {

using protozero::pbf_writer;

/// Location ids, from the leaf to the root.
using Stack = std::vector<uint64_t>;

// The fields of pprof's Profile message.
constexpr protozero::pbf_tag_type kSampleType = 1;
constexpr protozero::pbf_tag_type kSample = 2;
constexpr protozero::pbf_tag_type kLocation = 4;
constexpr protozero::pbf_tag_type kFunction = 5;
constexpr protozero::pbf_tag_type kStringTable = 6;

/// Numbers distinct values in the order of their first use.
template <class T>
class Table {
 public:
  uint64_t index_of(const T& value) {
    const auto [entry, is_new] = indices_.try_emplace(value, values_.size());
    // The pointers in `values_` stay valid as the table grows, since a std::map never moves its
    // keys.
    if (is_new) values_.push_back(&entry->first);
    return entry->second;
  }

  const std::vector<const T*>& values() const { return values_; }

 private:
  std::map<T, uint64_t> indices_;
  std::vector<const T*> values_;
};

/// Writes integers as the fields 1, 2, 3 and so on. Protocol buffers leave a zero out.
void add_integers(pbf_writer& message, std::initializer_list<uint64_t> values) {
  // The position sets the field number, so a zero left out still uses up its number: {7, 0, 9}
  // writes fields 1 and 3.
  protozero::pbf_tag_type field = 1;
  for (uint64_t value : values) {
    if (value != 0) message.add_uint64(field, value);
    ++field;
  }
}

// `profile_` keeps a pointer to `bytes_`, so a builder must not be moved, and `finish`, which
// moves the bytes out, ends its use.
class ProfileBuilder {
 public:
  /// Each sample type is a name and a unit.
  explicit ProfileBuilder(std::initializer_list<std::pair<const char*, const char*>> sample_types) {
    // pprof requires the empty string at index 0, so it goes in before any other.
    strings_.index_of("");
    for (auto [name, unit] : sample_types) {
      pbf_writer value_type(profile_, kSampleType);
      add_integers(value_type, {strings_.index_of(name), strings_.index_of(unit)});
    }
  }

  uint64_t location(const Json& call_frame) {
    auto name = string_member(call_frame, "functionName");
    const uint64_t name_index = strings_.index_of(name.empty() ? "(anonymous)" : name);
    const uint64_t url_index = strings_.index_of(string_member(call_frame, "url"));
    // pprof reserves id 0, so an id is the table index plus 1; `finish` counts in the same way and
    // must stay in step.
    const uint64_t function = functions_.index_of({name_index, url_index}) + 1;
    // The protocol counts lines from 0 and pprof from 1, so "unknown" turns from -1 into 0.
    const auto line =
        static_cast<uint64_t>(as_integer(member(call_frame, "lineNumber")).value_or(-1));
    return locations_.index_of({function, line + 1}) + 1;
  }

  // `values` needs one number for each sample type, in the order given to the constructor.
  void add_sample(const Stack& stack, std::initializer_list<int64_t> values) {
    pbf_writer sample(profile_, kSample);
    sample.add_packed_uint64(1, stack.begin(), stack.end());
    sample.add_packed_int64(2, values.begin(), values.end());
  }

  std::string finish() {
    constexpr protozero::pbf_tag_type kLocationLine = 4;
    for (uint64_t id = 0; const auto* place : locations_.values()) {
      pbf_writer location(profile_, kLocation);
      // The id goes in before the line is opened, as a parent message cannot be written while a
      // nested one is open.
      add_integers(location, {++id});
      pbf_writer line(location, kLocationLine);
      add_integers(line, {place->first, place->second});
    }
    for (uint64_t id = 0; const auto* names : functions_.values()) {
      pbf_writer function(profile_, kFunction);
      add_integers(function, {++id, names->first, names->first, names->second});
    }
    // Strings go out in index order, since a reader numbers them by position.
    for (const auto* text : strings_.values()) profile_.add_string(kStringTable, *text);
    return std::move(bytes_);
  }

 private:
  std::string bytes_;
  pbf_writer profile_{bytes_};
  Table<std::string> strings_;
  Table<std::pair<uint64_t, uint64_t>> functions_;  ///< The strings of the name and the script.
  Table<std::pair<uint64_t, uint64_t>> locations_;  ///< The function and the line.
};

/// The call tree of one CPU profile.
class CallTree {
 public:
  // A node can be named as a child before its own entry is read; until then it has a parent but no
  // `json`. The pointers reach into `profile`, which must outlive the tree.
  explicit CallTree(const Json& profile) {
    for (const auto& node : elements(member(profile, "nodes"))) {
      const auto id = as_integer(member(node, "id"));
      if (!id) continue;
      nodes_[*id].json = &node;
      for (const auto& child : elements(member(node, "children"))) {
        if (const auto child_id = as_integer(child)) nodes_[*child_id].parent = id;
      }
    }
  }

  // Climbs from the sampled node through its parents, so the leaf comes first. A node's location
  // is kept once it is known, which ties a tree to a single builder.
  Stack stack_at(std::optional<int64_t> id, ProfileBuilder& builder) {
    Stack stack;
    // The bound ends the climb in a tree that is none.
    while (id && stack.size() < nodes_.size()) {
      const auto found = nodes_.find(*id);
      if (found == nodes_.end() || !found->second.json) break;
      auto& node = found->second;
      if (node.location == 0) node.location = builder.location(member(*node.json, "callFrame"));
      stack.push_back(node.location);
      id = node.parent;
    }
    return stack;
  }

 private:
  struct Node {
    const Json* json = nullptr;
    std::optional<int64_t> parent;
    uint64_t location = 0;
  };

  std::unordered_map<int64_t, Node> nodes_;
};

void walk_heap_node(ProfileBuilder& builder, const Json& node, Stack& callers) {
  // The node goes in front of its callers to keep the leaf first, and is taken out after its
  // children, so the shared stack is as before.
  callers.insert(callers.begin(), builder.location(member(node, "callFrame")));
  const int64_t bytes = as_integer(member(node, "selfSize")).value_or(0);
  if (bytes > 0) builder.add_sample(callers, {bytes});
  for (const auto& child : elements(member(node, "children"))) {
    walk_heap_node(builder, child, callers);
  }
  callers.erase(callers.begin());
}

}  // namespace

std::string cpu_profiles_to_pprof(std::span<const Json> profiles) {
  struct Totals {
    int64_t samples = 0;
    Duration time{};
  };
  ProfileBuilder builder({{"samples", "count"}, {"cpu", "nanoseconds"}});
  std::map<Stack, Totals> by_stack;
  for (const auto& profile : profiles) {
    // Node ids hold within one profile, so each gets its own tree, while stacks are merged by the
    // builder's location ids.
    CallTree tree(profile);
    const auto samples = elements(member(profile, "samples"));
    const auto deltas = elements(member(profile, "timeDeltas"));
    for (size_t i = 0; i < std::min(samples.size(), deltas.size()); ++i) {
      auto stack = tree.stack_at(as_integer(samples[i]), builder);
      if (stack.empty()) continue;
      auto& totals = by_stack[std::move(stack)];
      ++totals.samples;
      // Deltas are microseconds, and negative ones count as 0: 250 and -3 on one stack give 2
      // samples and 250000 ns.
      totals.time += std::max<int64_t>(0, as_integer(deltas[i]).value_or(0)) * 1us;
    }
  }
  for (const auto& [stack, totals] : by_stack) {
    builder.add_sample(stack, {totals.samples, totals.time.count()});
  }
  return builder.finish();
}

std::string heap_profiles_to_pprof(std::span<const Json> profiles) {
  ProfileBuilder builder({{"alloc_space", "bytes"}});
  for (const auto& profile : profiles) {
    Stack callers;
    if (profile.contains("head")) walk_heap_node(builder, member(profile, "head"), callers);
  }
  return builder.finish();
}

Result<> write_pprof(const fs::path& path, std::string_view profile, bool gzip) {
  return write_compressed_file(path, gzip, "pprof",
                               [&](const ByteSink& sink) { return sink(profile); });
}

}  // namespace quovix
