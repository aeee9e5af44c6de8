// Reads what a finished (or running) game or server left in its SQLite files, read-only, so the
// end-to-end tests check stored records rather than log lines.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

/// Every row of `sql` (two text columns) in the database at `db`; a failure to open or prepare
/// is a test failure and gives no rows.
inline std::vector<std::pair<std::string, std::string>> Rows(const std::filesystem::path& db,
                                                             const char* sql) {
  sqlite3* h = nullptr;
  std::vector<std::pair<std::string, std::string>> rows;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << db << ": " << sqlite3_errmsg(h);
    sqlite3_close(h);
    return rows;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(h);
  }
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                      reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  }
  sqlite3_finalize(st);
  sqlite3_close(h);
  return rows;
}

}  // namespace testing_support
