#include "engine/platform/sqlite_store.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <limits>

namespace engine {
namespace {

// A value column without a declared type keeps exactly what was bound: TEXT stays TEXT even when
// it looks like a number, which is what lets a key keep the type it was written with.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID";
constexpr const char* kSelect = "SELECT value FROM kv WHERE key = ?1";
constexpr const char* kUpsert =
    "INSERT INTO kv (key, value) VALUES (?1, ?2) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";
constexpr const char* kDelete = "DELETE FROM kv WHERE key = ?1";

// Another process (a second game instance, a tool) holding the write lock makes a set wait this
// long before it fails.
constexpr int kBusyTimeoutMs = 2000;

std::string OpenError(const std::filesystem::path& path, std::string_view reason) {
  return fmt::format("cannot open the key-value store \"{}\": {}", path.string(), reason);
}

// Runs a statement that yields at most one text row (a pragma) and returns that row.
std::string ExecText(sqlite3* db, const char* sql, const std::filesystem::path& path) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    throw StoreError(OpenError(path, sqlite3_errmsg(db)));
  }
  std::string result;
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    if (text) result = text;
    rc = sqlite3_step(stmt);
  }
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::string reason = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    throw StoreError(OpenError(path, reason));
  }
  sqlite3_finalize(stmt);
  return result;
}

// Binds a key without copying: the view outlives the statement's step.
int BindKey(sqlite3_stmt* stmt, std::string_view key) {
  return sqlite3_bind_text64(stmt, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// Clears a statement for its next use whatever happened in this one.
struct StatementReset {
  sqlite3_stmt* stmt;
  ~StatementReset() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};

}  // namespace

SqliteStore::SqliteStore(std::filesystem::path file) : mPath(std::move(file)) {
  const std::string name = mPath.string();
  int rc =
      sqlite3_open_v2(name.c_str(), &mDb,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string reason = mDb ? sqlite3_errmsg(mDb) : sqlite3_errstr(rc);
    Close();
    throw StoreError(OpenError(mPath, reason));
  }
  try {
    sqlite3_extended_result_codes(mDb, 1);
    sqlite3_busy_timeout(mDb, kBusyTimeoutMs);
    // SQLite silently falls back to read-only when the file is write-protected; a store that
    // cannot save must not pretend it can.
    if (sqlite3_db_readonly(mDb, "main") == 1) {
      throw StoreError(OpenError(mPath, "the file is not writable"));
    }
    // The first read of the file: a file that is not a database fails here.
    const std::string mode = ExecText(mDb, "PRAGMA journal_mode=WAL", mPath);
    if (mode != "wal") {
      throw StoreError(
          OpenError(mPath, fmt::format("WAL mode unavailable (journal mode {})", mode)));
    }
    // FULL: a commit is on disk when the set returns. NORMAL would be ten times faster but can
    // lose the last sets on power loss, and the profile is saved once per change, not per frame.
    ExecText(mDb, "PRAGMA synchronous=FULL", mPath);
    const std::string check = ExecText(mDb, "PRAGMA quick_check", mPath);
    if (check != "ok") {
      throw StoreError(OpenError(mPath, "the file is damaged: " + check));
    }
    ExecText(mDb, kSchema, mPath);
    for (auto [sql, stmt] :
         {std::pair{kSelect, &mSelect}, {kUpsert, &mUpsert}, {kDelete, &mDelete}}) {
      if (sqlite3_prepare_v3(mDb, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK) {
        throw StoreError(OpenError(mPath, sqlite3_errmsg(mDb)));
      }
    }
  } catch (...) {
    Close();
    throw;
  }
}

SqliteStore::~SqliteStore() { Close(); }

int SqliteStore::synchronousLevel() const {
  std::lock_guard lock(mMutex);
  return std::stoi(ExecText(mDb, "PRAGMA synchronous", mPath));
}

SqliteStore SqliteStore::InFolder(const std::filesystem::path& profileFolder) {
  return SqliteStore(profileFolder / kFileName);
}

void SqliteStore::Close() noexcept {
  for (sqlite3_stmt** stmt : {&mSelect, &mUpsert, &mDelete}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  if (mDb) {
    sqlite3_close_v2(mDb);
    mDb = nullptr;
  }
}

void SqliteStore::Fail(std::string_view action, std::string_view key) const {
  throw StoreError(fmt::format("cannot {} key \"{}\" in the key-value store \"{}\": {}", action,
                               key, mPath.string(), sqlite3_errmsg(mDb)));
}

std::optional<KeyValueStore::Value> SqliteStore::Read(std::string_view key) const {
  std::lock_guard lock(mMutex);
  StatementReset reset{mSelect};
  if (BindKey(mSelect, key) != SQLITE_OK) Fail("read", key);
  const int rc = sqlite3_step(mSelect);
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) Fail("read", key);
  switch (sqlite3_column_type(mSelect, 0)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 v = sqlite3_column_int64(mSelect, 0);
      // This store only ever writes ints; anything wider came from another program.
      if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        return Value(std::monostate{});
      }
      return Value(static_cast<int>(v));
    }
    case SQLITE_TEXT: {
      auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mSelect, 0));
      const int bytes = sqlite3_column_bytes(mSelect, 0);
      if (!text && bytes > 0) Fail("read", key);  // out of memory
      return Value(std::string(text ? text : "", static_cast<std::size_t>(bytes)));
    }
    default:
      return Value(std::monostate{});
  }
}

template <class Bind>
void SqliteStore::Upsert(std::string_view key, Bind bindValue) {
  std::lock_guard lock(mMutex);
  StatementReset reset{mUpsert};
  if (BindKey(mUpsert, key) != SQLITE_OK || bindValue(mUpsert) != SQLITE_OK) Fail("write", key);
  // Autocommit: the single statement is its own transaction, committed when step returns.
  if (sqlite3_step(mUpsert) != SQLITE_DONE) Fail("write", key);
}

void SqliteStore::WriteString(std::string_view key, std::string_view value) {
  Upsert(key, [value](sqlite3_stmt* stmt) {
    return sqlite3_bind_text64(stmt, 2, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
  });
}

void SqliteStore::WriteInt(std::string_view key, int value) {
  Upsert(key, [value](sqlite3_stmt* stmt) { return sqlite3_bind_int64(stmt, 2, value); });
}

bool SqliteStore::Erase(std::string_view key) {
  std::lock_guard lock(mMutex);
  StatementReset reset{mDelete};
  if (BindKey(mDelete, key) != SQLITE_OK) Fail("delete", key);
  if (sqlite3_step(mDelete) != SQLITE_DONE) Fail("delete", key);
  return sqlite3_changes(mDb) > 0;
}

}  // namespace engine
