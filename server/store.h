// The server's SQLite store. One dedicated writer thread owns the write connection and commits
// queued writes in groups (one transaction, one fsync, for everything that arrived meanwhile),
// so each write is durable before its completion runs and throughput does not pay one fsync per
// request. Reads use a second connection behind a mutex, and a checkpoint thread a third; WAL
// lets all three run at once. Every statement is prepared; client text is only ever bound as a
// parameter.
#pragma once

#include "server/records.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;

namespace server {

/// Durability of a commit: Full fsyncs the WAL at every commit (nothing acknowledged is lost on
/// power failure); Normal only survives a process crash. Full is the default.
enum class Durability { Full, Normal };

struct StoreOptions {
  std::string path;  // a file; created with its schema when missing
  Durability durability = Durability::Full;
  size_t maxBatch = 1024;  // writes per transaction
};

/// Thrown by the constructor when the database cannot be opened or set up; names the path.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LogInfoWrite {
  std::int64_t receivedMs = 0;  // arrival, Unix milliseconds
  LogInfo record;
};
struct ConsoleLogWrite {
  std::int64_t receivedMs = 0;
  std::string data;
};
struct HeartBeatWrite {
  std::int64_t receivedMs = 0;
  std::int64_t playerId = 0;
  std::int64_t roomId = 0;
};
struct NameWrite {
  std::int64_t receivedMs = 0;
  std::int64_t playerId = 0;
  std::string name;
};
using Write = std::variant<LogInfoWrite, ConsoleLogWrite, HeartBeatWrite, NameWrite>;

struct WriteResult {
  bool ok = false;
  std::int64_t rowId = 0;  // id of the stored row
  std::string error;       // set when !ok
};
/// Runs on the writer thread after the commit; must be quick and must not throw.
using WriteDone = std::function<void(const WriteResult&)>;

struct StoreStats {
  struct TypeCount {
    std::string eventType;
    std::int64_t count = 0;
  };
  struct HourCount {
    std::int64_t hourStartMs = 0;
    std::int64_t count = 0;
  };
  std::vector<TypeCount> byType;  // most frequent first, at most kStatsTypes
  std::vector<HourCount> byHour;  // oldest first; hours without records are absent
  std::int64_t logInfo = 0, consoleLog = 0, heartBeat = 0, nameUpdate = 0, players = 0;
};
inline constexpr int kStatsTypes = 100;

class Store {
 public:
  explicit Store(StoreOptions options);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  /// Queues `write`; `done` runs once it is committed or has failed. Thread-safe. After Close()
  /// `done` runs at once, on the calling thread, with an error.
  void Submit(Write write, WriteDone done);
  /// Submit and wait for the result (tests and tools).
  WriteResult SubmitAndWait(Write write);

  /// The high-score list: each known device's best "Player Kill<N>" count (only counts above 0)
  /// with its latest name, best first, ties by the earlier-seen player.
  std::vector<PlayerScore> HighScores(int limit);
  /// Counts for the status page; `byHour` covers the `hours` hours up to `nowMs`.
  StoreStats ReadStats(std::int64_t nowMs, int hours);

  /// Commits everything queued, stops the writer and closes the database. Idempotent.
  void Close();

  const std::string& path() const { return mOptions.path; }

 private:
  struct Pending {
    Write write;
    WriteDone done;
  };
  struct Statements;

  void WriterLoop();
  void CheckpointLoop();
  WriteResult ApplyOne(const Write& write);
  WriteResult Apply(const Write& write);
  bool NeedsSeveralStatements(const Write& write) const;
  /// True unless the writer knows the device's player row already holds this record's news.
  bool PlayerRowIsStale(const std::string& deviceId, const std::string& eventType) const;

  StoreOptions mOptions;
  sqlite3* mWriteDb = nullptr;  // writer thread only (and the constructor)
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

  std::mutex mQueueMutex;  // guards mQueue, mStopping
  std::condition_variable mQueueCv;
  std::deque<Pending> mQueue;
  bool mStopping = false;
  std::thread mWriter;
  std::condition_variable mCheckpointCv;  // waits on mQueueMutex; woken after each commit
  sqlite3* mCheckpointDb = nullptr;       // checkpoint thread only
  std::atomic<int> mWalPages{0};          // WAL size after the last commit, in pages
  static constexpr int kCheckpointPages = 1000;
  std::thread mCheckpointer;
  std::once_flag mCloseOnce;
};

}  // namespace server
