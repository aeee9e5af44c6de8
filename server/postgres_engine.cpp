#include "server/postgres_engine.h"

#include "server/log.h"
#include "server/schema.h"

#include <libpq-fe.h>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

namespace server {
namespace {

// libpq's messages span lines; the log takes one line per event.
std::string OneLine(const std::string& m) {
  std::string out;
  for (char ch : m) {
    if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
    if (ch != ' ' || (!out.empty() && out.back() != ' ')) out.push_back(ch);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Owns one PGresult.
struct Result {
  PGresult* r = nullptr;
  explicit Result(PGresult* res) : r(res) {}
  ~Result() { PQclear(r); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ExecStatusType status() const { return r ? PQresultStatus(r) : PGRES_FATAL_ERROR; }
  bool ok() const { return status() == PGRES_COMMAND_OK || status() == PGRES_TUPLES_OK; }
  std::string Error(PGconn* c) const {
    std::string m = r ? PQresultErrorMessage(r) : "";
    if (m.empty()) m = PQerrorMessage(c);
    m = OneLine(m);
    return m.empty() ? "unknown error" : m;
  }
  std::int64_t Int(int row, int col) const { return std::stoll(PQgetvalue(r, row, col)); }
  std::string Text(int row, int col) const {
    return std::string(PQgetvalue(r, row, col), static_cast<size_t>(PQgetlength(r, row, col)));
  }
  int rows() const { return PQntuples(r); }
};

std::string ConnectionError(PGconn* c) { return OneLine(c ? PQerrorMessage(c) : "out of memory"); }

// A failure is an outage when the connection itself is gone; otherwise the statement failed.
[[noreturn]] void Fail(PGconn* c, const std::string& what) {
  if (PQstatus(c) != CONNECTION_OK) throw StoreUnavailable(what);
  throw StoreError(what);
}

void Exec(PGconn* c, const char* sql) {
  Result r(PQexec(c, sql));
  if (!r.ok()) Fail(c, std::string(sql).substr(0, 60) + ": " + r.Error(c));
}

// Parameters of one statement as libpq takes them: text, or null.
class Params {
 public:
  Params& Add(std::int64_t v) {
    mValues.push_back(std::to_string(v));
    return *this;
  }
  Params& Add(const std::string& v) {
    mValues.push_back(v);
    return *this;
  }
  Params& Add(const std::optional<std::string>& v) {
    mValues.push_back(v);
    return *this;
  }
  int size() const { return static_cast<int>(mValues.size()); }
  std::vector<const char*> Pointers() const {
    std::vector<const char*> p;
    for (const auto& v : mValues) p.push_back(v ? v->c_str() : nullptr);
    return p;
  }
  std::vector<int> Lengths() const {
    std::vector<int> l;
    for (const auto& v : mValues) l.push_back(v ? static_cast<int>(v->size()) : 0);
    return l;
  }

 private:
  std::vector<std::optional<std::string>> mValues;
};

Result ExecPrepared(PGconn* c, const char* name, const Params& p) {
  const auto values = p.Pointers();
  const auto lengths = p.Lengths();
  const std::vector<int> formats(values.size(), 0);
  return Result(
      PQexecPrepared(c, name, p.size(), values.data(), lengths.data(), formats.data(), 0));
}

struct Prepared {
  const char* name;
  const char* sql;
};

// Client text is only ever bound as a parameter of these.
constexpr Prepared kWriterStatements[] = {
    {"insert_log_info",
     "INSERT INTO log_info(received_ms, device_id, event_type, event_info, region)"
     " VALUES($1::bigint, $2::text, $3::text, $4::text, $5::text) RETURNING id"},
    // Updates first and inserts only a new device, so ids are not used up by conflicts and a
    // device's id is the same as SQLite would give it. Another instance adding the same device
    // at once is met by ON CONFLICT.
    {"upsert_player",
     "WITH up AS (UPDATE player SET best_kill = GREATEST(best_kill, $2::integer)"
     " WHERE device_id = $1::text RETURNING best_kill),"
     " ins AS (INSERT INTO player(device_id, best_kill, first_seen_ms)"
     " SELECT $1::text, $2::integer, $3::bigint WHERE NOT EXISTS (SELECT 1 FROM up)"
     " ON CONFLICT (device_id) DO UPDATE SET best_kill = GREATEST(player.best_kill,"
     " excluded.best_kill) RETURNING best_kill)"
     " SELECT best_kill FROM up UNION ALL SELECT best_kill FROM ins"},
    // Records may commit slightly out of arrival order; the latest arrival's name wins.
    {"name_by_device",
     "UPDATE player SET name = $1::text, name_ms = $2::bigint"
     " WHERE device_id = $3::text AND (name_ms IS NULL OR name_ms <= $2::bigint)"},
    {"add_event_hour",
     "INSERT INTO event_hour(hour, event_type, n) VALUES($1::bigint, $2::text, $3::bigint)"
     " ON CONFLICT(hour, event_type) DO UPDATE SET n = event_hour.n + excluded.n"},
    {"insert_console",
     "INSERT INTO console_log(received_ms, data) VALUES($1::bigint, $2::text) RETURNING id"},
    {"insert_heartbeat",
     "INSERT INTO heartbeat(received_ms, player_id, room_id)"
     " VALUES($1::bigint, $2::bigint, $3::bigint) RETURNING id"},
    {"insert_name",
     "INSERT INTO name_update(received_ms, player_id, name)"
     " VALUES($1::bigint, $2::bigint, $3::text) RETURNING id"},
    {"name_by_id",
     "UPDATE player SET name = $1::text, name_ms = $2::bigint"
     " WHERE id = $3::bigint AND (name_ms IS NULL OR name_ms <= $2::bigint)"},
};

constexpr Prepared kReaderStatements[] = {
    {"high_scores",
     "SELECT id, coalesce(name, ''), best_kill FROM player WHERE best_kill > 0"
     " ORDER BY best_kill DESC, id ASC LIMIT $1::bigint"},
    // Byte order for equal counts, as SQLite sorts.
    {"by_type",
     "SELECT event_type, sum(n)::bigint AS total FROM event_hour GROUP BY event_type"
     " ORDER BY total DESC, event_type COLLATE \"C\" ASC LIMIT $1::bigint"},
    {"by_hour",
     "SELECT hour, sum(n)::bigint FROM event_hour WHERE hour >= $1::bigint GROUP BY hour"
     " ORDER BY hour"},
    // Identity values are used up by rolled-back inserts, so rows are counted, not numbered.
    {"totals",
     "SELECT (SELECT coalesce(sum(n), 0)::bigint FROM event_hour),"
     " (SELECT count(*) FROM console_log), (SELECT count(*) FROM heartbeat),"
     " (SELECT count(*) FROM name_update), (SELECT count(*) FROM player)"},
};

// Brings the database to the current schema. The advisory lock makes instances that start
// together take turns; each version commits with its number.
void Migrate(PGconn* c) {
  Exec(c, "BEGIN");
  try {
    Exec(c, "SELECT pg_advisory_xact_lock(7263540114)");
    Exec(c, "CREATE TABLE IF NOT EXISTS schema_version(version integer NOT NULL)");
    Result v(PQexec(c, "SELECT coalesce(max(version), 0) FROM schema_version"));
    if (!v.ok()) Fail(c, "reading the schema version: " + v.Error(c));
    const std::int64_t current = v.Int(0, 0);
    for (const Migration& m : Migrations()) {
      if (m.version <= current) continue;
      for (const char* sql : m.postgres) Exec(c, sql);
      // The version is our own number, not client text.
      const std::string insert =
          "INSERT INTO schema_version VALUES(" + std::to_string(m.version) + ")";
      Exec(c, insert.c_str());
    }
    Exec(c, "COMMIT");
  } catch (const StoreError&) {
    PQclear(PQexec(c, "ROLLBACK"));
    throw;
  }
}

// The URL without its password, for logs and the status page.
std::string DescribeUrl(const std::string& url) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (!options) {
    PQfreemem(error);
    return "postgresql://(unparsable URL)";
  }
  std::map<std::string, std::string> v;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (o->val && *o->val) v[o->keyword] = o->val;
  }
  PQconninfoFree(options);
  std::string d = "postgresql://";
  if (v.contains("user")) d += v["user"] + "@";
  d += v.contains("host") ? v["host"] : (v.contains("hostaddr") ? v["hostaddr"] : "localhost");
  if (v.contains("port")) d += ":" + v["port"];
  if (v.contains("dbname")) d += "/" + v["dbname"];
  return d;
}

}  // namespace

// What each statement of a group's pipeline answers, so its result lands in the right place.
struct PostgresEngine::Sent {
  enum Kind { Plain, RowId, BestKill } kind = Plain;
  size_t write = 0;      // index in the group
  std::string deviceId;  // BestKill
};

PostgresEngine::PostgresEngine(std::string url)
    : mUrl(std::move(url)), mDescription(DescribeUrl(mUrl)) {
  mWriteConn = Open(true);
  try {
    mReadConn = Open(false);
  } catch (const StoreError&) {
    PQfinish(mWriteConn);
    throw;
  }
}

PostgresEngine::~PostgresEngine() { Close(); }

PGconn* PostgresEngine::Open(bool writer) {
  // A bounded connect, unless the URL says otherwise (its own value wins).
  const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {"5", "arcane-server", mUrl.c_str(), nullptr};
  PGconn* c = PQconnectdbParams(keys, values, 1);
  if (!c || PQstatus(c) != CONNECTION_OK) {
    const std::string message = ConnectionError(c);
    PQfinish(c);
    throw StoreUnavailable("cannot connect to " + mDescription + ": " + message);
  }
  // The server's notices and warnings (such as "terminating connection due to immediate
  // shutdown command") would reach stderr raw: they become log lines like any other.
  PQsetNoticeProcessor(
      c,
      [](void*, const char* message) {
        LogLine(LogLevel::Warning, "store: PostgreSQL says: " + OneLine(message));
      },
      nullptr);
  try {
    if (PQsetClientEncoding(c, "UTF8") != 0) Fail(c, "cannot use UTF8: " + ConnectionError(c));
    // A commit is answered only once it is flushed, whatever the server's default.
    Exec(c, "SET synchronous_commit = on");
    // Notices (such as "already exists, skipping") would go to stderr unasked.
    Exec(c, "SET client_min_messages = warning");
    if (writer) Migrate(c);
    const std::span<const Prepared> statements = writer
                                                     ? std::span<const Prepared>(kWriterStatements)
                                                     : std::span<const Prepared>(kReaderStatements);
    for (const Prepared& p : statements) {
      Result r(PQprepare(c, p.name, p.sql, 0, nullptr));
      if (!r.ok()) Fail(c, std::string("cannot prepare ") + p.name + ": " + r.Error(c));
    }
  } catch (const StoreError&) {
    PQfinish(c);
    throw;
  }
  return c;
}

void PostgresEngine::DropWriter() {
  PQfinish(mWriteConn);
  mWriteConn = nullptr;
}

bool PostgresEngine::Reconnect() {
  DropWriter();
  try {
    mWriteConn = Open(true);
    return true;
  } catch (const StoreError&) {
    return false;
  }
}

void PostgresEngine::CommitGroup(std::span<const Write> writes, std::span<WriteResult> results) {
  if (!mWriteConn) throw StoreUnavailable("not connected to " + mDescription);
  std::string error;
  try {
    if (RunGroup(writes, results, error)) return;
    mBestKill.clear();  // it may hold values of the rolled-back writes
    if (writes.size() == 1) {
      LogError("store: write failed: {}", error);
      results[0] = WriteResult{false, 0, error};
      return;
    }
    // One write spoiled the group's transaction: commit each on its own, so only it fails.
    for (size_t i = 0; i < writes.size(); ++i) {
      if (!RunGroup(writes.subspan(i, 1), results.subspan(i, 1), error)) {
        mBestKill.clear();
        LogError("store: write failed: {}", error);
        results[i] = WriteResult{false, 0, error};
      }
    }
  } catch (const StoreUnavailable&) {
    mBestKill.clear();
    DropWriter();
    throw;
  }
}

bool PostgresEngine::RunGroup(std::span<const Write> writes, std::span<WriteResult> results,
                              std::string& error) {
  PGconn* c = mWriteConn;
  // A connection the database has already closed (a restart, an immediate shutdown) shows as
  // such once its pending input is read: then nothing of the group is sent, and it is known not
  // to be stored. (This also logs the notice the database may have sent on its way out.)
  if (PQconsumeInput(c) != 1 || PQstatus(c) != CONNECTION_OK) {
    throw StoreUnavailable("lost the connection: " + ConnectionError(c));
  }
  if (PQenterPipelineMode(c) != 1) Fail(c, "cannot enter pipeline mode: " + ConnectionError(c));
  std::vector<Sent> sent;
  const auto send = [&](const char* name, const Params& p, Sent what) {
    const auto values = p.Pointers();
    const auto lengths = p.Lengths();
    const std::vector<int> formats(values.size(), 0);
    if (PQsendQueryPrepared(c, name, p.size(), values.data(), lengths.data(), formats.data(), 0) !=
        1)
      Fail(c, "cannot send a statement: " + ConnectionError(c));
    sent.push_back(std::move(what));
  };
  const auto sendSql = [&](const char* sql) {
    if (PQsendQueryParams(c, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) {
      Fail(c, std::string("cannot send ") + sql + ": " + ConnectionError(c));
    }
    sent.push_back(Sent{});
  };

  sendSql("BEGIN");
  // Statements that lock a player row go after the inserts, ordered by device and then by id,
  // as in every other instance: groups of two instances touching the same players then wait
  // for each other instead of deadlocking (which PostgreSQL ends only after a second, failing
  // one group). A device's own statements keep their order. The hourly counts come last, in
  // the map's order.
  struct PlayerStatement {
    bool byId;
    std::string device;
    std::int64_t playerId;
    const char* name;
    Params params;
    Sent what;
  };
  std::vector<PlayerStatement> playerStatements;
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> hours;
  for (size_t i = 0; i < writes.size(); ++i) {
    if (const auto* w = std::get_if<LogInfoWrite>(&writes[i])) {
      const LogInfo& r = w->record;
      send("insert_log_info",
           Params{}
               .Add(w->receivedMs)
               .Add(r.deviceId)
               .Add(r.eventType)
               .Add(r.eventInfo)
               .Add(r.region),
           Sent{Sent::RowId, i, {}});
      if (r.deviceId && !r.deviceId->empty()) {
        const int kills = KillCountOf(r.eventType).value_or(0);
        const auto known = mBestKill.find(*r.deviceId);
        // Most records neither introduce a device nor beat its best: skip the player row then.
        if (known == mBestKill.end() || kills > known->second) {
          playerStatements.push_back(
              {false, *r.deviceId, 0, "upsert_player",
               Params{}.Add(*r.deviceId).Add(std::int64_t{kills}).Add(w->receivedMs),
               Sent{Sent::BestKill, i, *r.deviceId}});
          // The stored best is at least this from here on; the answer below may raise it.
          if (mBestKill.size() >= kMaxCachedDevices) mBestKill.clear();
          mBestKill[*r.deviceId] = kills;
        }
        if (r.eventType == kNameChangeEvent && r.eventInfo) {
          playerStatements.push_back(
              {false, *r.deviceId, 0, "name_by_device",
               Params{}.Add(*r.eventInfo).Add(w->receivedMs).Add(*r.deviceId), Sent{}});
        }
      }
      ++hours[{w->receivedMs / 3600000, r.eventType}];
    } else if (const auto* cw = std::get_if<ConsoleLogWrite>(&writes[i])) {
      send("insert_console", Params{}.Add(cw->receivedMs).Add(cw->data), Sent{Sent::RowId, i, {}});
    } else if (const auto* h = std::get_if<HeartBeatWrite>(&writes[i])) {
      send("insert_heartbeat", Params{}.Add(h->receivedMs).Add(h->playerId).Add(h->roomId),
           Sent{Sent::RowId, i, {}});
    } else if (const auto* n = std::get_if<NameWrite>(&writes[i])) {
      send("insert_name", Params{}.Add(n->receivedMs).Add(n->playerId).Add(n->name),
           Sent{Sent::RowId, i, {}});
      // The game sends id 0 until the server hands out ids; 0 names no player.
      if (n->playerId != 0) {
        playerStatements.push_back({true,
                                    {},
                                    n->playerId,
                                    "name_by_id",
                                    Params{}.Add(n->name).Add(n->receivedMs).Add(n->playerId),
                                    Sent{}});
      }
    }
  }
  std::stable_sort(playerStatements.begin(), playerStatements.end(),
                   [](const PlayerStatement& a, const PlayerStatement& b) {
                     return std::tie(a.byId, a.device, a.playerId) <
                            std::tie(b.byId, b.device, b.playerId);
                   });
  for (PlayerStatement& p : playerStatements) send(p.name, p.params, std::move(p.what));
  for (const auto& [key, count] : hours) {
    send("add_event_hour", Params{}.Add(key.first).Add(key.second).Add(count), Sent{});
  }
  sendSql("COMMIT");
  // From here the database may have the COMMIT: a connection lost before its answer leaves the
  // group's outcome unknown, unless an earlier statement had already failed it.
  bool failed = false;
  const auto lost = [&](const std::string& why) {
    if (failed) throw StoreUnavailable("lost the connection: " + why);
    throw CommitOutcomeUnknown("lost the connection during the commit: " + why);
  };
  if (PQpipelineSync(c) != 1) lost("cannot send the group: " + ConnectionError(c));

  // Every statement answers one result (then a null); after a failure the rest answer
  // "aborted"; the sync answers last.
  for (const Sent& s : sent) {
    Result r(PQgetResult(c));
    if (!r.r && PQstatus(c) != CONNECTION_OK) lost(ConnectionError(c));
    while (PGresult* extra = PQgetResult(c)) PQclear(extra);
    if (!r.ok()) {
      if (PQstatus(c) != CONNECTION_OK) lost(r.Error(c));
      if (!failed && r.status() != PGRES_PIPELINE_ABORTED) error = r.Error(c);
      failed = true;
      continue;
    }
    if (s.kind == Sent::RowId && r.rows() == 1) {
      results[s.write] = WriteResult{true, r.Int(0, 0), {}};
    } else if (s.kind == Sent::BestKill && r.rows() == 1) {
      mBestKill[s.deviceId] = static_cast<int>(r.Int(0, 0));
    }
  }
  {
    // The COMMIT was answered: whatever happens to the connection now, the group's outcome is
    // known. A connection that is gone is found and reopened by the next group.
    Result sync(PQgetResult(c));
    if (sync.status() != PGRES_PIPELINE_SYNC) return !failed;
  }
  if (PQexitPipelineMode(c) != 1) Fail(c, "cannot leave pipeline mode: " + ConnectionError(c));
  if (!failed) return true;
  if (error.empty()) error = "the group was aborted";
  if (PQtransactionStatus(c) != PQTRANS_IDLE) Exec(c, "ROLLBACK");
  return false;
}

template <class F>
auto PostgresEngine::Read(F&& read) {
  std::lock_guard lock(mReadMutex);
  // A read connection left over from before a database restart fails at its first use: one
  // more try on a fresh connection tells that apart from an outage.
  for (int attempt = 0;; ++attempt) {
    if (!mReadConn) mReadConn = Open(false);
    try {
      return read(mReadConn);
    } catch (const StoreUnavailable&) {
      PQfinish(mReadConn);
      mReadConn = nullptr;
      if (attempt > 0) throw;
    }
  }
}

std::vector<PlayerScore> PostgresEngine::HighScores(int limit) {
  return Read([&](PGconn* c) {
    Result r(ExecPrepared(c, "high_scores", Params{}.Add(std::int64_t{limit})));
    if (!r.ok()) Fail(c, "high scores: " + r.Error(c));
    std::vector<PlayerScore> scores;
    for (int i = 0; i < r.rows(); ++i) {
      scores.push_back({r.Int(i, 0), r.Text(i, 1), static_cast<int>(r.Int(i, 2))});
    }
    return scores;
  });
}

StoreStats PostgresEngine::ReadStats(std::int64_t nowMs, int hours) {
  return Read([&](PGconn* c) {
    StoreStats stats;
    try {
      // One snapshot so the tables agree with each other.
      Exec(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
      Result totals(ExecPrepared(c, "totals", Params{}));
      Result byType(ExecPrepared(c, "by_type", Params{}.Add(std::int64_t{kStatsTypes})));
      Result byHour(ExecPrepared(c, "by_hour", Params{}.Add(nowMs / 3600000 - (hours - 1))));
      Exec(c, "COMMIT");
      for (const Result* r : {&totals, &byType, &byHour}) {
        if (!r->ok()) Fail(c, "status counts: " + r->Error(c));
      }
      if (totals.rows() == 1) {
        stats.logInfo = totals.Int(0, 0);
        stats.consoleLog = totals.Int(0, 1);
        stats.heartBeat = totals.Int(0, 2);
        stats.nameUpdate = totals.Int(0, 3);
        stats.players = totals.Int(0, 4);
      }
      for (int i = 0; i < byType.rows(); ++i) {
        stats.byType.push_back({byType.Text(i, 0), byType.Int(i, 1)});
      }
      for (int i = 0; i < byHour.rows(); ++i) {
        stats.byHour.push_back({byHour.Int(i, 0) * 3600000, byHour.Int(i, 1)});
      }
    } catch (const StoreError&) {
      if (PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) != PQTRANS_IDLE) {
        PQclear(PQexec(c, "ROLLBACK"));
      }
      throw;
    }
    return stats;
  });
}

void PostgresEngine::Close() {
  if (mClosed) return;
  mClosed = true;
  DropWriter();
  std::lock_guard lock(mReadMutex);
  PQfinish(mReadConn);
  mReadConn = nullptr;
}

}  // namespace server
