/*
 * Checks how apply_timeout fills process_timeout from the seconds given, or from the request
 * itself when none are given. A table pairs requests with expected results, and a second test
 * covers the lower bound set by a recording. Disabling timeouts overrides both sources.
 */
#include "request/render_request.h"

#include <gtest/gtest.h>

namespace quovix {
namespace {

TEST(RenderRequest, TimeoutFollowsWhatIsAskedFor) {
  using enum OutputType;
  struct Case {
    RenderRequest request;
    std::optional<double> given;
    std::optional<Duration> expected;
  };
  // A constant wait of 5 turns the 10 s default into 15 s. The huge 1e300 saturates to kForever,
  // and a given 0 means no timeout although timeouts_disabled stays false.
  const Case cases[] = {
      {{}, {}, 10s},
      {{}, 2.5, 2500ms},
      {{}, 1e300, kForever},
      {{.load_wait_boundary = {LoadWaitBoundary::Constant, 5}}, {}, 15s},
      {{.output_type = LlmJson}, {}, 45s},
      {{.navigate = "log in"}, {}, 300s},
      {{.output_type = MP4}, {}, 60s},
      {{.output_type = MP4, .video_output_instructions = {.duration = 8}}, {}, 80s},
      {{.output_type = MP4}, 0, {}},
      {{.output_type = GIF}, 1, 1s},
      {{.output_type = Wacz}, {}, {}},
      {{.output_type = Wacz}, 120, 120s},
  };
  for (auto [request, given, expected] : cases) {
    ASSERT_TRUE(request.apply_timeout(given, false));
    EXPECT_EQ(request.process_timeout, expected) << to_string(request.output_type);
    EXPECT_FALSE(request.timeouts_disabled);
    // This reuses the same request, so the call must also clear the timeout set above.
    ASSERT_TRUE(request.apply_timeout(given, true));
    EXPECT_EQ(request.process_timeout, std::nullopt);
    EXPECT_TRUE(request.timeouts_disabled);
  }
}

TEST(RenderRequest, TimeoutMustOutlastARecording) {
  RenderRequest request{.output_type = OutputType::GIF, .image_should_be_animated = true};
  // Equality is refused too: 5 fails, 5.5 passes.
  EXPECT_EQ(request.apply_timeout(5, false).error().kind(),
            ArgumentError::TimeoutCannotBeLessThanDuration);
  EXPECT_TRUE(request.apply_timeout(5.5, false));
}

}  // namespace
}  // namespace quovix
