// The shared store: a PostgreSQL database that several server instances write at once. The
// writer's connection sends each group as one pipeline (BEGIN, the prepared statements, COMMIT)
// so a group costs one round trip and one WAL flush; synchronous_commit stays on, so a commit
// is on disk before its writes are answered. Reads use a second connection behind a mutex.
// A lost connection is reported as StoreUnavailable and reopened by Reconnect.
#pragma once

#include "server/store.h"

#include <mutex>
#include <unordered_map>

struct pg_conn;

namespace server {

class PostgresEngine : public StoreEngine {
 public:
  /// Connects (libpq URL), brings the schema up to date and prepares the statements.
  explicit PostgresEngine(std::string url);
  ~PostgresEngine() override;

  void CommitGroup(std::span<const Write> writes, std::span<WriteResult> results) override;
  bool Reconnect() override;
  std::vector<PlayerScore> HighScores(int limit) override;
  StoreStats ReadStats(std::int64_t nowMs, int hours) override;
  void Close() override;
  std::string Describe() const override { return mDescription; }

 private:
  struct Sent;
  /// Sends and reads one group's pipeline; false when a statement failed (the transaction
  /// rolled back and `error` says why). Throws StoreUnavailable when the connection is gone.
  bool RunGroup(std::span<const Write> writes, std::span<WriteResult> results, std::string& error);
  pg_conn* Open(bool writer);
  /// Runs `read` on the read connection (opened when needed), once more on a fresh one when
  /// the connection turns out to be gone. Throws StoreUnavailable when the database is away.
  template <class F>
  auto Read(F&& read);
  void DropWriter();

  std::string mUrl;
  std::string mDescription;
  pg_conn* mWriteConn = nullptr;  // writer thread only (and the constructor)
  // Writer thread only: each device's best kill count as last stored by this instance; a record
  // that does not beat it skips the player row. Cleared when a group fails.
  std::unordered_map<std::string, int> mBestKill;
  static constexpr size_t kMaxCachedDevices = 100000;

  std::mutex mReadMutex;  // guards mReadConn
  pg_conn* mReadConn = nullptr;
  bool mClosed = false;
};

}  // namespace server
