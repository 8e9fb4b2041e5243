/*
 * Reads list texts from files or URLs and builds one immutable list out of all of them. A source's
 * stored text is replaced only once the new one has been fetched and has passed its check, so a
 * rebuild can mix fresh and older texts. `ListKind` supplies what differs between the kinds of
 * list. The mutex guards only the published pointer, not the texts, so `load` must have returned
 * before `refresh_every` starts its thread.
 */
#include "policy/list_manager.h"

#include <algorithm>

#include "base/file.h"
#include "base/log.h"
#include "base/text.h"
#include "base/thread.h"

namespace quovix {
namespace {

/// One address or CIDR range to a line; "#" begins a comment.
Result<> parse_blocklist(std::string_view text, std::vector<IpRange>& ranges) {
  // Counts blank and comment lines too, so that the number in an error is the line's place in the
  // file.
  std::size_t number = 0;
  for (auto line : split(without_byte_order_mark(text), "\n")) {
    ++number;
    auto entry = trim(line.substr(0, line.find('#')));
    if (entry.empty()) continue;
    if (auto address = IpAddress::parse(entry))
      ranges.push_back({address->unmapped(), address->unmapped()});
    else if (auto range = IpRange::parse(entry))
      ranges.push_back(*range);
    else
      return fail("line {}: invalid IP address or CIDR range '{}'", number, entry.substr(0, 100));
  }
  return {};
}

// Has no general definition, so a manager for a list type without a specialization does not
// compile.
template <typename List>
struct ListKind;

template <>
struct ListKind<Blocklist> {
  static constexpr std::string_view kName = "blocklist";
  static constexpr std::string_view kItems = "entries";
  static constexpr std::string_view kTitle = "blocklist";

  static Result<> check(std::string_view text) {
    std::vector<IpRange> ranges;
    return parse_blocklist(text, ranges);
  }

  static std::shared_ptr<const Blocklist> build(const std::vector<std::string>& checked_texts) {
    std::vector<IpRange> ranges;
    // The result can be ignored because `check` has accepted each text before it is stored.
    for (const auto& text : checked_texts) std::ignore = parse_blocklist(text, ranges);
    return std::make_shared<const Blocklist>(std::move(ranges));
  }
};

template <>
struct ListKind<AdblockEngine> {
  static constexpr std::string_view kName = "adblock";
  static constexpr std::string_view kItems = "rules";
  static constexpr std::string_view kTitle = "adblock rules";

  // Accepts any text: rules that the engine cannot use are skipped and counted when it is built.
  static Result<> check(std::string_view) { return {}; }

  static std::shared_ptr<const AdblockEngine> build(const std::vector<std::string>& texts) {
    auto engine = std::make_shared<const AdblockEngine>(texts);
    log::debug("Loaded {} adblock rules, skipped {}", engine->rule_count(),
               engine->skipped_count());
    return engine;
  }
};

Result<std::string> fetch_source(const std::string& source, const NetworkAccess& access,
                                 const std::stop_token& stop) {
  if (!source.starts_with("http://") && !source.starts_with("https://")) return read_file(source);
  // The body limit is 256 MiB, 268,435,456 bytes.
  auto response = guarded_get(source, access, {.timeout = 30s, .max_body_bytes = 256 << 20}, stop);
  if (!response) return fail("{}", response.error());
  if (!response->ok()) return fail("HTTP status {}", response->status);
  return std::move(response->body);
}

}  // namespace

// `texts_` takes its size from `sources_`, which works because `sources_` is declared, and so
// initialized, first.
template <typename List>
ListManager<List>::ListManager(std::vector<std::string> sources, NetworkAccess access)
    : sources_(std::move(sources)), access_(std::move(access)), texts_(sources_.size()) {
  access_.ip_filter = {};
}

template <typename List>
Result<> ListManager<List>::load(const std::stop_token& stop) {
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    // The first failure ends the load before anything is published, so the current list stays as
    // it was.
    if (auto read = read_source(i, stop); !read)
      return fail("could not load {} source '{}': {}", ListKind<List>::kName, sources_[i],
                  read.error());
  }
  if (!sources_.empty()) publish();
  return {};
}

template <typename List>
void ListManager<List>::reload(const std::stop_token& stop) {
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    auto read = read_source(i, stop);
    // Comes before the warning, so a fetch cut short by a stop is neither logged as a failure nor
    // followed by a rebuild.
    if (stop.stop_requested()) return;
    if (!read)
      log::warn("{} reload: keeping prior {} for '{}': {}", ListKind<List>::kName,
                ListKind<List>::kItems, sources_[i], read.error());
  }
  publish();
  log::debug("{} refreshed from {} source(s)", ListKind<List>::kTitle, sources_.size());
}

template <typename List>
void ListManager<List>::refresh_every(Duration period) {
  if (sources_.empty()) return;
  // The thread uses the other members. `refresher_` is declared last and so destroyed first, which
  // stops and joins the thread while they still exist. The minimum of one second keeps a zero
  // period from looping without pause.
  refresher_ = std::jthread([this, period](const std::stop_token& stop) {
    while (sleep_blocking(std::max<Duration>(period, 1s), stop)) reload(stop);
  });
}

template <typename List>
std::shared_ptr<const List> ListManager<List>::snapshot() const {
  std::scoped_lock lock(mutex_);
  return current_;
}

template <typename List>
Result<> ListManager<List>::read_source(std::size_t index, const std::stop_token& stop) {
  auto text = fetch_source(sources_[index], access_, stop);
  if (!text) return std::unexpected(text.error());
  QUOVIX_TRY(ListKind<List>::check(*text));
  texts_[index] = std::move(*text);
  return {};
}

template <typename List>
void ListManager<List>::publish() {
  // Built before the lock is taken, so `snapshot` waits only for the swap. The old list ends up in
  // `list`, which is destroyed after the lock is released.
  auto list = ListKind<List>::build(texts_);
  std::scoped_lock lock(mutex_);
  current_.swap(list);
}

// The member functions are defined in this source file, so each list type in use has to be
// instantiated here.
template class ListManager<Blocklist>;
template class ListManager<AdblockEngine>;

}  // namespace quovix
