// Usage: adblock_engine_bench [-v] LIST... Prints how much of the filter lists the engine
// understands, how long it takes to load them, and how long a check of one request takes.
#include "policy/adblock_engine.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/file.h"

namespace {

using namespace quovix;
using Seconds = std::chrono::duration<double>;

struct Request {
  const char* url;
  const char* type;
};

// The kinds of request a news page makes: its own files, a CDN, trackers and ad servers, and long
// query strings, which bring the most candidate rules.
constexpr std::array<Request, 16> kRequests{{
    {"https://news.example.org/2024/05/article-title-words.html", "document"},
    {"https://news.example.org/static/css/main.4f3a9c.css", "stylesheet"},
    {"https://news.example.org/static/js/vendor.bundle.js?v=1717", "script"},
    {"https://cdn.example.net/images/2024/05/photo-1200x800.jpg", "image"},
    {"https://cdn.example.net/fonts/serif-regular.woff2", "font"},
    {"https://stats.example.com/analytics.js", "script"},
    {"https://adserver.example.net/tag/js/gpt.js", "script"},
    {"https://ads.example.com/banner/728x90/creative.gif?campaign=42&slot=top", "image"},
    {"https://news.example.org/api/comments?article=123&page=2&sort=new", "xhr"},
    {"https://tracker.example.io/pixel.gif?uid=abc123&event=view&ref=https%3A%2F%2Fnews", "ping"},
    {"https://news.example.org/ad/sidebar.js", "script"},
    {"https://video.example.com/embed/player?autoplay=1&mute=1&controls=0", "sub_frame"},
    {"https://news.example.org/media/clip-720p.mp4", "media"},
    {"https://static.example.com/widgets/share-buttons.v2.min.js", "script"},
    {"https://news.example.org/search?q=very+long+query+with+many+words+in+it+to+match&lang=en"
     "&utm_source=newsletter&utm_medium=email&utm_campaign=weekly",
     "xhr"},
    {"https://syndication.example.com/pagead/js/show_ads.js?client=pub-1", "script"},
}};

// The page that every request is said to come from, so the sample has requests to the page's own
// host as well as to other hosts.
constexpr const char* kPage = "https://news.example.org/2024/05/article-title-words.html";

// Takes a copy, so the sort leaves the caller's order alone. An even count gives the upper of the
// two middle values, and at least one value is needed; of 5 rounds it returns the third smallest.
double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "Usage: {} [-v] LIST...\n", argv[0]);
    return 2;
  }
  // The flag counts only as the first argument; anywhere later, -v is read as the path of a list.
  bool verbose = std::string_view(argv[1]) == "-v";
  std::vector<std::string> lists;
  for (int i = verbose ? 2 : 1; i < argc; ++i) {
    auto text = read_file(argv[i]);
    if (!text) {
      fmt::print(stderr, "{}: {}\n", argv[i], text.error());
      return 1;
    }
    lists.push_back(std::move(*text));
  }

  std::vector<double> loads;
  std::size_t understood = 0, skipped = 0;
  // Each round builds an engine anew from the same texts. The clock is read while the engine still
  // lives, so its destruction is not timed, and the counts kept are those of the last round.
  for (int round = 0; round < 7; ++round) {
    auto began = std::chrono::steady_clock::now();
    AdblockEngine engine(lists);
    loads.push_back(Seconds(std::chrono::steady_clock::now() - began).count());
    understood = engine.rule_count();
    skipped = engine.skipped_count();
  }

  // The timed engines died with their rounds, so the checks get one of their own, built off the
  // clock.
  AdblockEngine engine(lists);
  // Each request is checked many times in a row, and the median of its rounds counts.
  constexpr int kChecks = 2'000;
  std::vector<double> times;
  std::size_t blocked = 0;
  for (const auto& [url, type] : kRequests) {
    std::vector<double> rounds;
    for (int round = 0; round < 5; ++round) {
      auto began = std::chrono::steady_clock::now();
      for (int i = 0; i < kChecks; ++i) engine.check_blocked(url, kPage, type);
      // Dividing by the number of checks gives the seconds for one: 2,000 checks in 0.004 s come
      // to 0.000002 s, printed as 2.00 us.
      rounds.push_back(Seconds(std::chrono::steady_clock::now() - began).count() / kChecks);
    }
    times.push_back(median(rounds));
    // Asked once more off the clock, so that keeping the verdict adds nothing to the timed loop.
    bool is_blocked = engine.check_blocked(url, kPage, type);
    blocked += is_blocked;
    if (verbose)
      fmt::print("{:8.2f} us  {}  {}\n", times.back() * 1e6, is_blocked ? "blocked" : "       ",
                 url);
  }
  double mean = 0;
  // Each of the 16 requests adds a sixteenth of its median, so all weigh the same however fast
  // they are.
  for (double time : times) mean += time / static_cast<double>(times.size());
  double slowest = *std::ranges::max_element(times);
  auto hiding = engine.cosmetic_injection_script(kPage);

  // The share is of the understood and skipped rules together: 90 understood and 10 skipped print
  // as 90 of 100 (90.0%).
  fmt::print("rules understood   {} of {} ({:.1f}%)\n", understood, understood + skipped,
             100.0 * static_cast<double>(understood) / static_cast<double>(understood + skipped));
  fmt::print("load               {:.3f} s (median of {})\n", median(loads), loads.size());
  fmt::print("check              {:.2f} us on average, {:.2f} us for the slowest request\n",
             mean * 1e6, slowest * 1e6);
  fmt::print("blocked            {} of {} sample requests\n", blocked, kRequests.size());
  fmt::print("hiding script      {} bytes\n", hiding ? hiding->size() : 0);
}
