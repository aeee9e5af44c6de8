#include "server/sqlite_engine.h"

#include "server/log.h"
#include "server/schema.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace server {
namespace {

// A prepared statement; reset and cleared after every use so bindings never leak between rows.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : mDb(db) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &mStmt, nullptr) != SQLITE_OK) {
      throw StoreError(std::string("cannot prepare \"") + sql + "\": " + sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(mStmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int i, std::int64_t v) {
    Check(sqlite3_bind_int64(mStmt, i, v));
    return *this;
  }
  Statement& Bind(int i, const std::string& v) {
    Check(sqlite3_bind_text(mStmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& Bind(int i, const std::optional<std::string>& v) {
    if (!v) {
      Check(sqlite3_bind_null(mStmt, i));
      return *this;
    }
    return Bind(i, *v);
  }
  /// Steps once; true while a row is available.
  bool Step() {
    const int rc = sqlite3_step(mStmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    const std::string message = sqlite3_errmsg(mDb);
    Reset();
    throw StoreError(message);
  }
  /// Runs a statement that returns no rows, then resets it.
  void Run() {
    while (Step()) {
    }
    Reset();
  }
  std::int64_t Int(int col) const { return sqlite3_column_int64(mStmt, col); }
  std::string Text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(mStmt, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(mStmt, col)))
             : std::string();
  }
  void Reset() {
    sqlite3_reset(mStmt);
    sqlite3_clear_bindings(mStmt);
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw StoreError(std::string("cannot bind: ") + sqlite3_errmsg(mDb));
  }
  sqlite3* mDb;
  sqlite3_stmt* mStmt = nullptr;
};

// Resets a statement when a read scope ends, also on an exception.
struct ResetOnExit {
  Statement& s;
  ~ResetOnExit() { s.Reset(); }
};

void RunOnce(sqlite3* db, const char* sql) { Statement(db, sql).Run(); }

// Brings the file to the current schema; each version's statements and its number commit
// together, so a crash half-way leaves the previous version.
void Migrate(sqlite3* db) {
  Statement version(db, "PRAGMA user_version");
  const std::int64_t current = version.Step() ? version.Int(0) : 0;
  version.Reset();
  for (const Migration& m : Migrations()) {
    if (m.version <= current) continue;
    RunOnce(db, "BEGIN IMMEDIATE");
    try {
      for (const char* sql : m.sqlite) RunOnce(db, sql);
      // PRAGMA takes no parameters; the version is our own number.
      RunOnce(db, ("PRAGMA user_version = " + std::to_string(m.version)).c_str());
      RunOnce(db, "COMMIT");
    } catch (const StoreError&) {
      RunOnce(db, "ROLLBACK");
      throw;
    }
  }
}

std::string PragmaText(sqlite3* db, const char* sql) {
  Statement s(db, sql);
  std::string value = s.Step() ? s.Text(0) : std::string();
  s.Reset();
  return value;
}

sqlite3* OpenDb(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    throw StoreError("cannot open database " + path + ": " + message);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  return db;
}

}  // namespace

struct SqliteEngine::Statements {
  // Writer side.
  std::unique_ptr<Statement> begin, commit, rollback, savepoint, release, rollbackTo;
  std::unique_ptr<Statement> insertLogInfo, upsertPlayer, nameByDevice, addEventHour;
  std::unique_ptr<Statement> insertConsole, insertHeartBeat, insertName, nameById;
  // Reader side.
  std::unique_ptr<Statement> highScores, byType, byHour, totals;

  static std::unique_ptr<Statements> ForWriter(sqlite3* db) {
    auto s = std::make_unique<Statements>();
    s->begin = std::make_unique<Statement>(db, "BEGIN IMMEDIATE");
    s->commit = std::make_unique<Statement>(db, "COMMIT");
    s->rollback = std::make_unique<Statement>(db, "ROLLBACK");
    s->savepoint = std::make_unique<Statement>(db, "SAVEPOINT item");
    s->release = std::make_unique<Statement>(db, "RELEASE item");
    s->rollbackTo = std::make_unique<Statement>(db, "ROLLBACK TO item");
    s->insertLogInfo = std::make_unique<Statement>(
        db,
        "INSERT INTO log_info(received_ms, device_id, event_type, event_info, region)"
        " VALUES(?1, ?2, ?3, ?4, ?5)");
    s->upsertPlayer = std::make_unique<Statement>(
        db,
        "INSERT INTO player(device_id, best_kill, first_seen_ms) VALUES(?1, ?2, ?3)"
        " ON CONFLICT(device_id) DO UPDATE SET best_kill = max(best_kill, excluded.best_kill)"
        " RETURNING best_kill");
    s->addEventHour = std::make_unique<Statement>(
        db,
        "INSERT INTO event_hour(hour, event_type, n) VALUES(?1, ?2, ?3)"
        " ON CONFLICT(hour, event_type) DO UPDATE SET n = n + excluded.n");
    // Records may commit slightly out of arrival order; the latest arrival's name wins.
    s->nameByDevice =
        std::make_unique<Statement>(db,
                                    "UPDATE player SET name = ?1, name_ms = ?2"
                                    " WHERE device_id = ?3 AND (name_ms IS NULL OR name_ms <= ?2)");
    s->insertConsole = std::make_unique<Statement>(
        db, "INSERT INTO console_log(received_ms, data) VALUES(?1, ?2)");
    s->insertHeartBeat = std::make_unique<Statement>(
        db, "INSERT INTO heartbeat(received_ms, player_id, room_id) VALUES(?1, ?2, ?3)");
    s->insertName = std::make_unique<Statement>(
        db, "INSERT INTO name_update(received_ms, player_id, name) VALUES(?1, ?2, ?3)");
    s->nameById =
        std::make_unique<Statement>(db,
                                    "UPDATE player SET name = ?1, name_ms = ?2"
                                    " WHERE id = ?3 AND (name_ms IS NULL OR name_ms <= ?2)");
    return s;
  }

  static std::unique_ptr<Statements> ForReader(sqlite3* db) {
    auto s = std::make_unique<Statements>();
    s->highScores = std::make_unique<Statement>(
        db,
        "SELECT id, coalesce(name, ''), best_kill FROM player WHERE best_kill > 0"
        " ORDER BY best_kill DESC, id ASC LIMIT ?1");
    s->byType = std::make_unique<Statement>(
        db,
        "SELECT event_type, sum(n) AS total FROM event_hour GROUP BY event_type"
        " ORDER BY total DESC, event_type ASC LIMIT ?1");
    s->byHour = std::make_unique<Statement>(
        db, "SELECT hour, sum(n) FROM event_hour WHERE hour >= ?1 GROUP BY hour ORDER BY hour");
    s->totals = std::make_unique<Statement>(db,
                                            "SELECT (SELECT coalesce(sum(n), 0) FROM event_hour),"
                                            " (SELECT coalesce(max(id), 0) FROM console_log),"
                                            " (SELECT coalesce(max(id), 0) FROM heartbeat),"
                                            " (SELECT coalesce(max(id), 0) FROM name_update),"
                                            " (SELECT coalesce(max(id), 0) FROM player)");
    return s;
  }
};

SqliteEngine::SqliteEngine(std::string path, Durability durability)
    : mPath(std::move(path)), mDurability(durability) {
  // Full durability flushes the WAL from the store's flush thread (Flush below) rather than
  // inside each commit, which is what synchronous=FULL would do: the same flush of the same
  // file, but overlapping the next group's statements. Checkpoints sync the WAL before and the
  // database after either way.
  const char* synchronous = "PRAGMA synchronous=NORMAL";
  try {
    mWriteDb = OpenDb(mPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const std::string mode = PragmaText(mWriteDb, "PRAGMA journal_mode=WAL");
    if (mode != "wal") {
      throw StoreError("database " + mPath + " cannot use WAL mode (got '" + mode + "')");
    }
    RunOnce(mWriteDb, synchronous);
    Migrate(mWriteDb);
    RunOnce(mWriteDb, "PRAGMA wal_autocheckpoint=0");  // the checkpoint thread does it
    sqlite3_wal_hook(
        mWriteDb,
        [](void* self, sqlite3*, const char*, int pages) {
          static_cast<SqliteEngine*>(self)->mWalPages.store(pages, std::memory_order_relaxed);
          return SQLITE_OK;
        },
        this);
    mWrite = Statements::ForWriter(mWriteDb);
    if (mDurability == Durability::Full) OpenWalForFlush();
    mCheckpointDb = OpenDb(mPath, SQLITE_OPEN_READWRITE);
    RunOnce(mCheckpointDb, synchronous);
    mReadDb = OpenDb(mPath, SQLITE_OPEN_READONLY);
    mRead = Statements::ForReader(mReadDb);
  } catch (const StoreError& e) {
    mRead.reset();
    mWrite.reset();
    sqlite3_close(mReadDb);
    sqlite3_close(mCheckpointDb);
    sqlite3_close(mWriteDb);
    if (mWalFd >= 0) ::close(mWalFd);
    throw StoreError(std::string(e.what()) + " (database " + mPath + ")");
  }
  mCheckpointer = std::thread([this] {
    pthread_setname_np(pthread_self(), "arcane-ckpt");
    CheckpointLoop();
  });
}

SqliteEngine::~SqliteEngine() { Close(); }

void SqliteEngine::CommitGroup(std::span<const Write> writes, std::span<WriteResult> results) {
  ApplyToOpenGroup(writes, results);
  CommitOpenGroup();
}

void SqliteEngine::ApplyToOpenGroup(std::span<const Write> writes, std::span<WriteResult> results) {
  try {
    if (!mGroupOpen) {
      mBatchHours.clear();
      mWrite->begin->Run();
      mGroupOpen = true;
    }
    for (size_t i = 0; i < writes.size(); ++i) results[i] = ApplyOne(writes[i]);
  } catch (const StoreError&) {
    RollBackOpenGroup();
    throw;
  }
}

void SqliteEngine::CommitOpenGroup() {
  if (!mGroupOpen) return;
  try {
    for (const auto& [key, n] : mBatchHours) {
      mWrite->addEventHour->Bind(1, key.first).Bind(2, key.second).Bind(3, n).Run();
    }
    mWrite->commit->Run();
    mGroupOpen = false;
  } catch (const StoreError&) {
    RollBackOpenGroup();
    throw;
  }
}

void SqliteEngine::RollBackOpenGroup() {
  mGroupOpen = false;
  try {
    if (!sqlite3_get_autocommit(mWriteDb)) mWrite->rollback->Run();
  } catch (const StoreError&) {
  }
  mBestKill.clear();  // it may hold values of the rolled-back writes
}

void SqliteEngine::OpenWalForFlush() {
  // The WAL exists once the connection is in WAL mode and lives as long as it is open.
  const char* wal = sqlite3_filename_wal(sqlite3_db_filename(mWriteDb, "main"));
  mWalFd = wal ? ::open(wal, O_RDONLY | O_CLOEXEC) : -1;
  if (mWalFd < 0) {
    throw StoreError(std::string("cannot open the write-ahead log ") + (wal ? wal : "") +
                     " to flush it: " + std::strerror(errno));
  }
}

void SqliteEngine::Flush() {
  // fdatasync flushes the file's data whichever descriptor names it, so this covers every frame
  // the writer's connection has written.
  if (::fdatasync(mWalFd) != 0) {
    throw StoreError(std::string("cannot flush the write-ahead log: ") + std::strerror(errno));
  }
}

void SqliteEngine::AfterCommit() {
  const int pages = mWalPages.load(std::memory_order_relaxed);
  if (pages < kCheckpointPages) return;
  // The checkpoint thread copies the log into the database while commits go on, so under
  // steady load some frames are always newer than its copy and the log never starts over: it
  // would grow without end, and every flush would pay for growing the file. Once the thread has
  // copied all but a short tail, the writer copies the tail itself (no commit can run meanwhile)
  // and its next commit writes the log from the start again. Where the disk is slow, each pass
  // of the thread takes longer than the writer needs to add a tail's worth of pages, and the
  // tail is never short: past kMaxWalPages the writer waits for the pass and copies the rest.
  const int copied = mWalCopied.load(std::memory_order_relaxed);
  const bool shortTail = copied > 0 && copied <= pages && pages - copied <= kTailPages;
  const bool tooLong = pages >= kMaxWalPages;
  if (shortTail || tooLong) {
    std::unique_lock run(mCheckpointRun, std::defer_lock);
    if (tooLong) {
      run.lock();
    } else if (!run.try_lock()) {
      return;  // the thread is copying now; the next commit looks again
    }
    int log = 0;
    int done = 0;
    const int rc =
        sqlite3_wal_checkpoint_v2(mWriteDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &done);
    if (rc == SQLITE_OK && done == log) {
      mWalCopied.store(0, std::memory_order_relaxed);
      return;
    }
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
      LogError("store: checkpoint failed: {}", sqlite3_errmsg(mWriteDb));
    }
  }
  mCheckpointCv.notify_one();
}

WriteResult SqliteEngine::ApplyOne(const Write& write) {
  // A write of several statements gets a savepoint, so a failing one leaves nothing half done
  // and the rest of its group intact; a single statement is atomic by itself.
  const bool several = NeedsSeveralStatements(write);
  if (several) mWrite->savepoint->Run();
  try {
    WriteResult r = Apply(write);
    if (several) mWrite->release->Run();
    return r;
  } catch (const StoreError& e) {
    if (several) {
      mWrite->rollbackTo->Run();
      mWrite->release->Run();
    }
    mBestKill.clear();
    LogError("store: write failed: {}", e.what());
    return WriteResult{false, 0, e.what()};
  }
}

bool SqliteEngine::NeedsSeveralStatements(const Write& write) const {
  if (const auto* w = std::get_if<LogInfoWrite>(&write)) {
    const LogInfo& r = w->record;
    if (!r.deviceId || r.deviceId->empty()) return false;
    return r.eventType == kNameChangeEvent || PlayerRowIsStale(*r.deviceId, r.eventType);
  }
  if (const auto* n = std::get_if<NameWrite>(&write)) return n->playerId != 0;
  return false;
}

bool SqliteEngine::PlayerRowIsStale(const std::string& deviceId,
                                    const std::string& eventType) const {
  const auto it = mBestKill.find(deviceId);
  if (it == mBestKill.end()) return true;
  const std::optional<int> kills = KillCountOf(eventType);
  return kills && *kills > it->second;
}

WriteResult SqliteEngine::Apply(const Write& write) {
  Statements& s = *mWrite;
  WriteResult result{true, 0, {}};
  if (const auto* w = std::get_if<LogInfoWrite>(&write)) {
    const LogInfo& r = w->record;
    s.insertLogInfo->Bind(1, w->receivedMs)
        .Bind(2, r.deviceId)
        .Bind(3, r.eventType)
        .Bind(4, r.eventInfo)
        .Bind(5, r.region)
        .Run();
    result.rowId = sqlite3_last_insert_rowid(mWriteDb);
    if (r.deviceId && !r.deviceId->empty()) {
      // Most records neither introduce a device nor beat its best: skip the player row then.
      if (PlayerRowIsStale(*r.deviceId, r.eventType)) {
        const int kills = KillCountOf(r.eventType).value_or(0);
        Statement& up = *s.upsertPlayer;
        ResetOnExit reset{up};
        up.Bind(1, *r.deviceId).Bind(2, std::int64_t{kills}).Bind(3, w->receivedMs);
        const int best = up.Step() ? static_cast<int>(up.Int(0)) : kills;
        while (up.Step()) {
        }
        if (mBestKill.size() >= kMaxCachedDevices) mBestKill.clear();
        mBestKill[*r.deviceId] = best;
      }
      if (r.eventType == kNameChangeEvent && r.eventInfo) {
        s.nameByDevice->Bind(1, *r.eventInfo).Bind(2, w->receivedMs).Bind(3, *r.deviceId).Run();
      }
    }
    ++mBatchHours[{w->receivedMs / 3600000, r.eventType}];
  } else if (const auto* c = std::get_if<ConsoleLogWrite>(&write)) {
    s.insertConsole->Bind(1, c->receivedMs).Bind(2, c->data).Run();
    result.rowId = sqlite3_last_insert_rowid(mWriteDb);
  } else if (const auto* h = std::get_if<HeartBeatWrite>(&write)) {
    s.insertHeartBeat->Bind(1, h->receivedMs).Bind(2, h->playerId).Bind(3, h->roomId).Run();
    result.rowId = sqlite3_last_insert_rowid(mWriteDb);
  } else if (const auto* n = std::get_if<NameWrite>(&write)) {
    s.insertName->Bind(1, n->receivedMs).Bind(2, n->playerId).Bind(3, n->name).Run();
    result.rowId = sqlite3_last_insert_rowid(mWriteDb);
    // The game sends id 0 until the server hands out ids; 0 names no player.
    if (n->playerId != 0) {
      s.nameById->Bind(1, n->name).Bind(2, n->receivedMs).Bind(3, n->playerId).Run();
    }
  }
  return result;
}

void SqliteEngine::CheckpointLoop() {
  // Checkpoints copy the WAL into the database file and fsync it. Done here, on a connection of
  // its own, they never stall a commit; PASSIVE never waits for the writer either.
  std::unique_lock lock(mCheckpointMutex);
  while (!mStopping) {
    mCheckpointCv.wait_for(lock, std::chrono::milliseconds(500));
    if (mStopping) break;
    lock.unlock();
    int walFrames = 0, copied = 0;
    int rc;
    {
      std::lock_guard run(mCheckpointRun);
      rc = sqlite3_wal_checkpoint_v2(mCheckpointDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, &walFrames,
                                     &copied);
      if (rc == SQLITE_OK) mWalCopied.store(copied, std::memory_order_relaxed);
    }
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
      LogError("store: checkpoint failed: {}", sqlite3_errmsg(mCheckpointDb));
    }
    lock.lock();
  }
}

std::vector<PlayerScore> SqliteEngine::HighScores(int limit) {
  std::lock_guard lock(mReadMutex);
  if (!mRead) throw StoreError("the store is closed");
  Statement& q = *mRead->highScores;
  ResetOnExit reset{q};
  q.Bind(1, std::int64_t{limit});
  std::vector<PlayerScore> scores;
  while (q.Step()) {
    scores.push_back({q.Int(0), q.Text(1), static_cast<int>(q.Int(2))});
  }
  return scores;
}

StoreStats SqliteEngine::ReadStats(std::int64_t nowMs, int hours) {
  std::lock_guard lock(mReadMutex);
  if (!mRead) throw StoreError("the store is closed");
  StoreStats stats;
  // One read transaction so the tables agree with each other.
  RunOnce(mReadDb, "BEGIN");
  try {
    {
      Statement& q = *mRead->totals;
      ResetOnExit reset{q};
      if (q.Step()) {
        stats.logInfo = q.Int(0);
        stats.consoleLog = q.Int(1);
        stats.heartBeat = q.Int(2);
        stats.nameUpdate = q.Int(3);
        stats.players = q.Int(4);
      }
    }
    {
      Statement& q = *mRead->byType;
      ResetOnExit reset{q};
      q.Bind(1, std::int64_t{kStatsTypes});
      while (q.Step()) stats.byType.push_back({q.Text(0), q.Int(1)});
    }
    {
      Statement& q = *mRead->byHour;
      ResetOnExit reset{q};
      q.Bind(1, nowMs / 3600000 - (hours - 1));
      while (q.Step()) stats.byHour.push_back({q.Int(0) * 3600000, q.Int(1)});
    }
  } catch (...) {
    RunOnce(mReadDb, "COMMIT");
    throw;
  }
  RunOnce(mReadDb, "COMMIT");
  return stats;
}

void SqliteEngine::Close() {
  if (mClosed) return;
  mClosed = true;
  {
    std::lock_guard lock(mCheckpointMutex);
    mStopping = true;
  }
  mCheckpointCv.notify_all();
  if (mCheckpointer.joinable()) mCheckpointer.join();
  sqlite3_close(mCheckpointDb);
  mCheckpointDb = nullptr;
  {
    std::lock_guard lock(mReadMutex);
    mRead.reset();
    sqlite3_close(mReadDb);
    mReadDb = nullptr;
  }
  if (mWriteDb) {
    // Fold the WAL back into the database so the file stands alone after a clean stop.
    try {
      RunOnce(mWriteDb, "PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const StoreError& e) {
      LogError("store: final checkpoint failed: {}", e.what());
    }
  }
  mWrite.reset();
  sqlite3_close(mWriteDb);
  mWriteDb = nullptr;
  if (mWalFd >= 0) ::close(mWalFd);
  mWalFd = -1;
}

}  // namespace server
