/*
 * Gives small hand-made CPU and heap profiles to the pprof writers and decodes the protobuf that
 * comes back, then checks how trace events are cut to the last navigation.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <protozero/pbf_reader.hpp>

#include "archive/pprof_output.h"
#include "archive/trace_output.h"
#include "base/json.h"
#include "base/text.h"

namespace quovix {
namespace {

using testing::ElementsAre;

/// Each sample as "location ids = values".
std::vector<std::string> samples_of(const std::string& encoded) {
  std::vector<std::string> samples;
  // Field 2 of a pprof profile is its samples. Each field inside one is read as a packed list, so
  // the location ids and the values become one list each.
  for (protozero::pbf_reader profile(encoded); profile.next(2);) {
    std::vector<std::string> lists;
    for (auto sample = profile.get_message(); sample.next();) {
      const auto numbers = sample.get_packed_uint64();
      lists.push_back(join(std::vector(numbers.begin(), numbers.end()), " "));
    }
    samples.push_back(join(lists, " = "));
  }
  return samples;
}

TEST(Pprof, MergesCpuSamplesOfOneStackAcrossProfiles) {
  const auto profile = parse_json(R"({
      "nodes": [{"id": 1, "callFrame": {"functionName": "root"}, "children": [2]},
                {"id": 2, "callFrame": {"functionName": "f", "lineNumber": 3}}],
      "samples": [2, 2, 1, 99, "x", 2], "timeDeltas": [5, -7, 1, 1, 1]})")
                           .value();
  const Json profiles[] = {profile, Json("junk"), profile};
  // Per profile, `f` has two samples with a time delta, 5 and -7 microseconds. The negative one
  // adds a count but no time, so two profiles give 4 samples and 2 * 5 * 1000 = 10000 ns. The last
  // sample has no delta and is dropped, as are the unknown node 99 and "x".
  EXPECT_THAT(samples_of(cpu_profiles_to_pprof(profiles)),
              ElementsAre("1 2 = 4 10000", "2 = 2 2000"));
}

TEST(Pprof, EachAllocatingHeapNodeIsASample) {
  const Json profiles[] = {parse_json(R"({"head": {"selfSize": 0, "children": [
      {"callFrame": {"functionName": "f"}, "selfSize": 8,
       "children": [{"callFrame": {"functionName": "f", "lineNumber": 1}, "selfSize": 16}]},
      {"callFrame": {"functionName": "f"}, "selfSize": 4}]}})")
                               .value()};
  // The root allocates nothing and gives no sample, but is location 1 in the others. Stacks run
  // from the leaf up, and unlike CPU samples, equal stacks stay apart: "2 1" appears twice.
  EXPECT_THAT(samples_of(heap_profiles_to_pprof(profiles)),
              ElementsAre("2 1 = 8", "3 2 1 = 16", "2 1 = 4"));
}

TEST(Trace, StartsAtTheLastMainFrameNavigation) {
  const auto navigation = [](int time, bool main_frame, const char* url) -> Json {
    return {{"name", "navigationStart"},
            {"ts", time},
            {"args", {{"data", {{"isLoadingMainFrame", main_frame}, {"documentLoaderURL", url}}}}}};
  };
  const std::vector<Json> kept = {navigation(20, true, "b"),
                                  navigation(30, false, "c"),
                                  navigation(40, true, ""),
                                  {{"ph", "M"}, {"ts", 0}},
                                  {{"name", "timeless"}}};
  auto events = kept;
  // The cut falls at 20, the latest main-frame navigation with a URL. Time decides and not
  // position, since 10 stands after 20 here. An event at 19.5 goes, as does one whose time is a
  // string, while metadata and events without a time stay.
  events.insert(events.begin() + 1, {navigation(10, true, "a"), {{"ts", 19.5}}, {{"ts", "50"}}});
  keep_last_navigation(events);
  EXPECT_EQ(events, kept);
}

}  // namespace
}  // namespace quovix
