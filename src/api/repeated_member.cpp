#include "api/repeated_member.h"

#include <set>
#include <vector>

#include "base/json.h"

namespace quovix {
namespace {

class Scan final : public Json::json_sax_t {
 public:
  explicit Scan(std::span<const std::string_view> path) : path_(path) {}

  std::optional<std::string> repeated;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(std::int64_t) override { return true; }
  bool number_unsigned(std::uint64_t) override { return true; }
  bool number_float(double, const std::string&) override { return true; }
  bool string(std::string&) override { return true; }
  bool binary(Json::binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) override {
    return false;
  }

  bool key(std::string& name) override {
    auto& frame = frames_.back();
    if (frame.watched && !frame.names.insert(name).second) {
      repeated = name;
      return false;
    }
    frame.key = std::move(name);
    return true;
  }

 private:
  struct Frame {
    bool is_object = false;
    std::size_t depth = 0;  ///< How many names of the path lead here; none when off it.
    bool on_path = false;
    bool watched = false;
    std::string key;
    std::set<std::string> names;
  };

  bool open(bool is_object) {
    Frame frame{.is_object = is_object};
    if (frames_.empty()) {
      frame.on_path = true;
    } else if (const auto& parent = frames_.back(); parent.on_path && parent.is_object &&
                                                    parent.depth < path_.size() &&
                                                    parent.key == path_[parent.depth]) {
      frame.on_path = true;
      frame.depth = parent.depth + 1;
    }
    frame.watched = is_object && frame.on_path && frame.depth == path_.size();
    frames_.push_back(std::move(frame));
    return true;
  }

  bool close() {
    frames_.pop_back();
    return true;
  }

  std::span<const std::string_view> path_;
  std::vector<Frame> frames_;
};

}  // namespace

std::optional<std::string> first_repeated_member(std::string_view json,
                                                 std::span<const std::string_view> path) {
  Scan scan(path);
  Json::sax_parse(json, &scan);
  return scan.repeated;
}

}  // namespace quovix
