/*
 * Runs SQL on one SQLite connection and turns its status codes into `Result`s. `query` prepares a
 * statement, binds the parameters, steps through the rows and finalizes it. `transaction` sends
 * its own BEGIN, COMMIT and ROLLBACK through `query`, so only statements that `body` runs on this
 * same object belong to it.
 */
#include "server/database.h"

#include <sqlite3.h>

#include "base/utility.h"

namespace quovix {
namespace {

void bind(sqlite3_stmt* statement, int index, const Database::Parameter& parameter) {
  // SQLITE_STATIC means that SQLite makes no copy: the text must stay alive until `query`
  // finalizes the statement.
  if (const auto* text = std::get_if<std::string_view>(&parameter))
    sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
  else
    sqlite3_bind_int64(statement, index, std::get<std::int64_t>(parameter));
}

Database::Row read_row(sqlite3_stmt* statement) {
  Database::Row row;
  for (int column = 0; column < sqlite3_column_count(statement); ++column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    // A NULL column becomes an empty string, so callers cannot tell the two apart.
    row.emplace_back(text ? text : "");
  }
  return row;
}

}  // namespace

Database::Database(sqlite3* connection) : connection_(connection, sqlite3_close) {}

Result<Database> Database::open(const fs::path& path) {
  sqlite3* connection = nullptr;
  int status = sqlite3_open(path.c_str(), &connection);
  // SQLite usually hands out a connection even when opening fails, so it is owned before the
  // status is checked and gets closed either way.
  Database database(connection);
  if (status != SQLITE_OK) return fail("{}", sqlite3_errstr(status));
  // Waits up to 5 seconds for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(connection, 5000);
  return database;
}

Result<std::vector<Database::Row>> Database::query(std::string_view sql,
                                                   std::initializer_list<Parameter> parameters) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(connection_.get(), sql.data(), static_cast<int>(sql.size()), &statement,
                         nullptr) != SQLITE_OK)
    return fail("{}", sqlite3_errmsg(connection_.get()));
  CHandle<sqlite3_stmt, sqlite3_finalize> owner(statement);
  // SQLite numbers parameters from 1, hence the increment before use.
  for (int index = 0; const auto& parameter : parameters) bind(statement, ++index, parameter);

  std::vector<Row> rows;
  int status = 0;
  while ((status = sqlite3_step(statement)) == SQLITE_ROW) rows.push_back(read_row(statement));
  if (status != SQLITE_DONE) return fail("{}", sqlite3_errmsg(connection_.get()));
  return rows;
}

Result<> Database::transaction(const std::function<Result<>()>& body) {
  QUOVIX_TRY(query("BEGIN DEFERRED"));
  ScopeExit roll_back([this] {
    // Autocommit is off only while a transaction is open. After a COMMIT that worked, or an error
    // on which SQLite rolled back by itself, there is nothing left to undo.
    if (!sqlite3_get_autocommit(connection_.get())) std::ignore = query("ROLLBACK");
  });
  QUOVIX_TRY(body());
  QUOVIX_TRY(query("COMMIT"));
  return {};
}

}  // namespace quovix
