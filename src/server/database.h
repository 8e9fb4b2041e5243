#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/file.h"

struct sqlite3;

namespace quovix {

/// One SQLite connection, for one thread at a time. Errors are SQLite's texts.
class Database {
 public:
  using Parameter = std::variant<std::string_view, std::int64_t>;
  using Row = std::vector<std::string>;

  static Result<Database> open(const fs::path& path);

  /// Runs one statement and gives its rows, every column as text.
  Result<std::vector<Row>> query(std::string_view sql,
                                 std::initializer_list<Parameter> parameters = {});

  /// Keeps the changes of `body` only if it succeeds.
  Result<> transaction(const std::function<Result<>()>& body);

 private:
  explicit Database(sqlite3* connection);

  std::unique_ptr<sqlite3, int (*)(sqlite3*)> connection_;
};

}  // namespace quovix
