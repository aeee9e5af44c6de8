// The embedded store: one SQLite file in WAL mode. The writer's connection commits groups; reads
// use a second connection behind a mutex, and a checkpoint thread a third; WAL lets all three
// run at once. Under full durability the store's flush thread flushes the WAL between commits.
// Every statement is prepared; client text is only ever bound as a parameter.
#pragma once

#include "server/store.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

struct sqlite3;

namespace server {

class SqliteEngine : public StoreEngine {
 public:
  SqliteEngine(std::string path, Durability durability);
  ~SqliteEngine() override;

  void CommitGroup(std::span<const Write> writes, std::span<WriteResult> results) override;
  void ApplyToOpenGroup(std::span<const Write> writes, std::span<WriteResult> results) override;
  void CommitOpenGroup() override;
  void AfterCommit() override;
  bool FlushesSeparately() const override { return mWalFd >= 0; }
  void Flush() override;
  std::vector<PlayerScore> HighScores(int limit) override;
  StoreStats ReadStats(std::int64_t nowMs, int hours) override;
  void Close() override;
  std::string Describe() const override { return mPath; }

  /// The log's length, in pages, past which the writer copies it into the database itself
  /// (waiting for the checkpoint thread's pass), so it starts over however slow the disk is.
  static constexpr int kMaxWalPages = 3000;

 private:
  struct Statements;

  void CheckpointLoop();
  void RollBackOpenGroup();
  void OpenWalForFlush();
  WriteResult ApplyOne(const Write& write);
  WriteResult Apply(const Write& write);
  bool NeedsSeveralStatements(const Write& write) const;
  /// True unless the writer knows the device's player row already holds this record's news.
  bool PlayerRowIsStale(const std::string& deviceId, const std::string& eventType) const;

  std::string mPath;
  Durability mDurability;
  sqlite3* mWriteDb = nullptr;  // writer thread only (and the constructor)
  int mWalFd = -1;              // the WAL, flushed by the store's flush thread (Full only)
  bool mGroupOpen = false;      // writer thread only: a transaction is open
  std::unique_ptr<Statements> mWrite;
  // Writer thread only: each device's best kill count as stored, so most records skip the
  // player row. Cleared when a write fails (it may hold rolled-back values) or grows too big.
  std::unordered_map<std::string, int> mBestKill;
  static constexpr size_t kMaxCachedDevices = 100000;
  // Writer thread only: records per (hour, event type) in the group being committed.
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> mBatchHours;

  std::mutex mReadMutex;  // guards mReadDb and mRead
  sqlite3* mReadDb = nullptr;
  std::unique_ptr<Statements> mRead;

  std::mutex mCheckpointMutex;  // guards mStopping
  std::mutex mCheckpointRun;    // held by whoever is copying the log into the database
  std::condition_variable mCheckpointCv;
  bool mStopping = false;
  sqlite3* mCheckpointDb = nullptr;  // checkpoint thread only
  std::atomic<int> mWalPages{0};     // WAL size after the last commit, in pages
  std::atomic<int> mWalCopied{0};    // frames the checkpoint thread had copied at its last pass
  static constexpr int kCheckpointPages = 1000;
  static constexpr int kTailPages = 200;  // what the writer copies itself to restart the log
  std::thread mCheckpointer;
  bool mClosed = false;
};

}  // namespace server
