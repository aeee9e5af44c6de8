#include "engine/platform/sqlite_store.h"

#include "engine/platform/profile_sync.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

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
// The value column is copied as SQLite holds it, whatever its type.
constexpr const char* kCopy =
    "INSERT INTO kv (key, value) SELECT ?2, value FROM kv WHERE key = ?1 "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";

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

SqliteStore::SqliteStore(std::filesystem::path file) : mPath(std::move(file)) { Open(); }

void SqliteStore::Open() {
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
    // NORMAL: a commit is in the WAL when the set returns, which a process crash cannot undo;
    // the disk flush (what a power cut needs) moves to the flusher thread.
    ExecText(mDb, "PRAGMA synchronous=NORMAL", mPath);
    // Checkpoints flush the disk: only the flusher runs them, never a set on the caller's thread.
    ExecText(mDb, "PRAGMA wal_autocheckpoint=0", mPath);
    const std::string check = ExecText(mDb, "PRAGMA quick_check", mPath);
    if (check != "ok") {
      throw StoreError(OpenError(mPath, "the file is damaged: " + check));
    }
    ExecText(mDb, kSchema, mPath);
    for (auto [sql, stmt] : {std::pair{kSelect, &mSelect},
                             {kUpsert, &mUpsert},
                             {kDelete, &mDelete},
                             {kCopy, &mCopy}}) {
      if (sqlite3_prepare_v3(mDb, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK) {
        throw StoreError(OpenError(mPath, sqlite3_errmsg(mDb)));
      }
    }
    if (sqlite3_open_v2(name.c_str(), &mFlushDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      throw StoreError(OpenError(mPath, mFlushDb ? sqlite3_errmsg(mFlushDb) : "out of memory"));
    }
    // A connection checkpoints only once it has opened the WAL, which its first read does.
    ExecText(mFlushDb, "PRAGMA schema_version", mPath);
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) mFile = {st.st_dev, st.st_ino};
    mStopping = false;
    mFlusher = std::thread([this] { FlushLoop(); });
  } catch (...) {
    Close();
    throw;
  }
}

void SqliteStore::EnsureFileInPlace(std::string_view key) {
  struct stat st {};
  if (::stat(mPath.c_str(), &st) == 0 && FileId{st.st_dev, st.st_ino} == mFile) return;
  // The file was removed (or replaced) while open: sets would go to a file nobody can open
  // again and be lost at exit. This connection still reads everything stored, so the file is
  // written anew from it where it was, and the store goes on there.
  const auto refuse = [&](std::string_view why) {
    throw StoreError(fmt::format("cannot write key \"{}\" in the key-value store \"{}\": {}", key,
                                 mPath.string(), why));
  };
  std::error_code ec;
  if (std::filesystem::exists(mPath, ec)) refuse("another file took its place");
  std::filesystem::create_directories(mPath.parent_path(), ec);
  if (ec) refuse("the file was removed and its folder cannot be made again: " + ec.message());
  sqlite3_stmt* vacuum = nullptr;
  int rc = sqlite3_prepare_v2(mDb, "VACUUM INTO ?1", -1, &vacuum, nullptr);
  const std::string target = mPath.string();
  if (rc == SQLITE_OK) {
    rc = sqlite3_bind_text(vacuum, 1, target.c_str(), -1, SQLITE_TRANSIENT);
  }
  if (rc == SQLITE_OK) rc = sqlite3_step(vacuum);
  sqlite3_finalize(vacuum);
  if (rc != SQLITE_DONE) {
    std::filesystem::remove(mPath, ec);
    refuse(std::string("the file was removed and cannot be written again: ") + sqlite3_errmsg(mDb));
  }
  Close();
  try {
    Open();
  } catch (const StoreError& e) {
    refuse(e.what());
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
  if (mFlusher.joinable()) {
    {
      std::lock_guard lock(mFlushMutex);
      mStopping = true;
      ++mFlushRequested;  // the last flush, of everything set so far
    }
    mFlushWake.notify_all();
    mFlusher.join();
  }
  if (mFlushDb) {
    sqlite3_close_v2(mFlushDb);
    mFlushDb = nullptr;
  }
  for (sqlite3_stmt** stmt : {&mSelect, &mUpsert, &mDelete, &mCopy}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  if (mDb) {
    sqlite3_close_v2(mDb);
    mDb = nullptr;
  }
}

std::uint64_t SqliteStore::RequestFlush() {
  std::uint64_t generation;
  {
    std::lock_guard lock(mFlushMutex);
    generation = ++mFlushRequested;
  }
  mFlushWake.notify_one();
  return generation;
}

void SqliteStore::Flush() { RequestFlush(); }

bool SqliteStore::FlushAndWait(std::chrono::milliseconds limit) {
  const std::uint64_t generation = RequestFlush();
  std::unique_lock lock(mFlushMutex);
  return mFlushWake.wait_for(lock, limit, [&] { return mFlushDone >= generation; });
}

void SqliteStore::FlushLoop() {
  std::unique_lock lock(mFlushMutex);
  for (;;) {
    mFlushWake.wait(lock, [&] { return mFlushRequested > mFlushDone || mStopping; });
    const std::uint64_t target = mFlushRequested;
    const bool last = mStopping;
    lock.unlock();
    FlushNow();
    lock.lock();
    mFlushDone = target;
    mFlushWake.notify_all();
    if (last && mFlushDone == mFlushRequested) return;
  }
}

void SqliteStore::FlushNow() noexcept {
  // A passive checkpoint waits for nobody: it syncs the WAL, copies what no reader still needs
  // into the database file and syncs that. It skips the WAL sync when it can copy nothing, so
  // the WAL is synced here as well; that covers every commit made before this flush began.
  sqlite3_wal_checkpoint_v2(mFlushDb, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  const std::string wal = mPath.string() + "-wal";
  const int fd = ::open(wal.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fdatasync(fd);
    ::close(fd);
  }
  ProfileSynced();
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
        return Value(Foreign{fmt::format("an integer outside 32 bits ({})", v)});
      }
      return Value(static_cast<int>(v));
    }
    case SQLITE_TEXT: {
      auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mSelect, 0));
      const int bytes = sqlite3_column_bytes(mSelect, 0);
      if (!text && bytes > 0) Fail("read", key);  // out of memory
      return Value(std::string(text ? text : "", static_cast<std::size_t>(bytes)));
    }
    case SQLITE_FLOAT:
      return Value(Foreign{fmt::format("a REAL ({})", sqlite3_column_double(mSelect, 0))});
    case SQLITE_BLOB:
      return Value(Foreign{fmt::format("a BLOB of {} bytes", sqlite3_column_bytes(mSelect, 0))});
    default:
      return Value(Foreign{"a NULL"});
  }
}

bool SqliteStore::CopyValue(std::string_view from, std::string_view to) {
  {
    std::lock_guard lock(mMutex);
    EnsureFileInPlace(to);
    StatementReset reset{mCopy};
    if (BindKey(mCopy, from) != SQLITE_OK ||
        sqlite3_bind_text64(mCopy, 2, to.data(), to.size(), SQLITE_STATIC, SQLITE_UTF8) !=
            SQLITE_OK ||
        sqlite3_step(mCopy) != SQLITE_DONE) {
      Fail("copy", from);
    }
    if (sqlite3_changes(mDb) == 0) return false;
  }
  CountSet();
  return true;
}

void SqliteStore::CountSet() {
  if (mSetsSinceFlush.fetch_add(1, std::memory_order_relaxed) + 1 >= kSetsPerFlush) {
    mSetsSinceFlush.store(0, std::memory_order_relaxed);
    RequestFlush();
  }
}

template <class Bind>
void SqliteStore::Upsert(std::string_view key, Bind bindValue) {
  std::lock_guard lock(mMutex);
  EnsureFileInPlace(key);
  StatementReset reset{mUpsert};
  if (BindKey(mUpsert, key) != SQLITE_OK || bindValue(mUpsert) != SQLITE_OK) Fail("write", key);
  // Autocommit: the single statement is its own transaction, committed when step returns.
  if (sqlite3_step(mUpsert) != SQLITE_DONE) Fail("write", key);
  CountSet();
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
  EnsureFileInPlace(key);
  StatementReset reset{mDelete};
  if (BindKey(mDelete, key) != SQLITE_OK) Fail("delete", key);
  if (sqlite3_step(mDelete) != SQLITE_DONE) Fail("delete", key);
  return sqlite3_changes(mDb) > 0;
}

}  // namespace engine
