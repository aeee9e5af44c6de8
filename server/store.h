// The server's store: telemetry, console lines, heart-beats and players, kept in SQLite (the
// embedded default) or PostgreSQL (several instances sharing one database). One dedicated
// writer thread commits queued writes in groups (one transaction and one flush for everything
// that arrived meanwhile), so each write is durable before its completion runs and throughput
// does not pay one flush per request. Where the database can flush apart from its commits
// (SQLite's WAL), a flush thread makes each committed group durable while the writer gathers
// the next one into an open transaction, so the disk's flush and the statements overlap.
// Completions are handed back in bulk, per executor, so neither thread wakes io threads one answer
// at a time.
#pragma once

#include "server/records.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace server {

/// Durability of a commit: Full flushes every commit to disk before it is answered (nothing
/// acknowledged is lost on power failure); Normal (SQLite only) survives a process crash.
enum class Durability { Full, Normal };

struct StoreOptions {
  /// A SQLite file (created with its schema when missing) or a "postgresql://" / "postgres://"
  /// connection URL (libpq's form; a password is better kept in PGPASSFILE or PGPASSWORD).
  std::string path;
  Durability durability = Durability::Full;
  size_t maxBatch = 1024;      // writes per transaction
  size_t maxQueued = 1 << 16;  // writes waiting for the writer; more are refused at once
  size_t maxNameBytes = 256;   // a player's name, by whichever write sets it
};

/// Thrown when the database cannot be opened, set up or written; names what failed.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
/// The database went away (a lost connection): the store answers every write with an error
/// until it has reconnected.
class StoreUnavailable : public StoreError {
 public:
  using StoreError::StoreError;
};
/// The connection went away after the commit was sent and before its answer came: the writes
/// may or may not be stored. The store then waits for the database as after StoreUnavailable.
class CommitOutcomeUnknown : public StoreUnavailable {
 public:
  using StoreUnavailable::StoreUnavailable;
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
  /// Why a write that is not ok failed: nothing was stored (the database refused it or was
  /// unreachable), the write itself is unfit to store (the client's fault, stored nowhere), or
  /// the commit's outcome is unknown (it may be stored).
  enum class Failure { NotStored, Invalid, OutcomeUnknown } failure = Failure::NotStored;
};

/// Why `write` cannot be stored as it is (text holding a NUL, which PostgreSQL refuses, or a
/// name longer than `maxNameBytes`), or empty. Both stores refuse the same writes.
std::string InvalidWriteReason(const Write& write, size_t maxNameBytes);
/// Runs once the write is committed or has failed; must be quick and must not throw.
using WriteDone = std::function<void(const WriteResult&)>;

/// A finished write's completion with its result, ready to run.
struct Completion {
  WriteDone done;
  WriteResult result;
  void operator()() const { done(result); }
};

/// Where completions run: the store hands each committed group's completions to their sink in
/// one call (from the writer thread), which runs them on its own thread. Thread-safe.
class CompletionSink {
 public:
  virtual ~CompletionSink() = default;
  virtual void RunAll(std::vector<Completion> completions) = 0;
};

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

/// What the writer has done since start, for the status page and the load benchmark.
struct WriterCounters {
  static constexpr int kBuckets = 8;  // group sizes 1, 2-3, 4-7, ..., 64-127, 128 and more
  std::uint64_t commits = 0;          // groups committed (or failed)
  std::uint64_t writes = 0;           // writes in them
  std::uint64_t failed = 0;           // writes answered with an error
  std::uint64_t refused = 0;          // writes refused without queueing (closed, down, full)
  std::uint64_t maxGroup = 0;
  std::array<std::uint64_t, kBuckets> groups{};  // commits per group-size bucket
  std::uint64_t commitMicros = 0;   // in the database: statements and the commit's flush
  std::uint64_t answerMicros = 0;   // handing completions back
  std::uint64_t idleMicros = 0;     // waiting for work
  std::uint64_t flushes = 0;        // flushes of the flush thread (0 where commits flush)
  std::uint64_t flushedWrites = 0;  // writes made durable by them
  std::uint64_t flushMicros = 0;    // time in them
  std::uint64_t queued = 0;         // waiting now
  bool available = true;            // false while the database is unreachable
  static int BucketOf(std::uint64_t groupSize);
  static std::string BucketName(int bucket);  // "1", "2-3", ..., "128+"
};

/// The database behind the store. CommitGroup runs on the writer thread only; the reads on
/// any thread.
class StoreEngine {
 public:
  virtual ~StoreEngine() = default;
  /// Applies `writes` in one transaction and commits it, filling `results`: a write that fails
  /// alone leaves the others of its group intact. Throws StoreError when nothing was committed
  /// (StoreUnavailable when the database went away).
  virtual void CommitGroup(std::span<const Write> writes, std::span<WriteResult> results) = 0;
  /// After StoreUnavailable: one attempt to reach the database again; true when it is back.
  virtual bool Reconnect() { return true; }
  /// Called on the writer thread after each commit (background upkeep such as checkpoints).
  virtual void AfterCommit() {}
  /// True when CommitGroup does not reach the disk by itself and Flush makes every commit so
  /// far durable: the store then answers a group only after a Flush that began after its commit.
  virtual bool FlushesSeparately() const { return false; }
  /// Makes every committed group durable; runs on the flush thread while the writer may be
  /// committing. Throws StoreError when the flush failed.
  virtual void Flush() {}
  /// Where commits flush apart: CommitGroup in two steps, so writes join one open transaction
  /// as they arrive and CommitOpenGroup commits it. A write that fails alone is answered in
  /// `results`; both throw StoreError when the transaction is lost (nothing of it is stored).
  /// By default the writes are committed at once.
  virtual void ApplyToOpenGroup(std::span<const Write> writes, std::span<WriteResult> results) {
    CommitGroup(writes, results);
  }
  virtual void CommitOpenGroup() {}
  virtual std::vector<PlayerScore> HighScores(int limit) = 0;
  virtual StoreStats ReadStats(std::int64_t nowMs, int hours) = 0;
  /// Ends background work and closes the database; the writer has stopped.
  virtual void Close() = 0;
  /// The database for logs and the status page: a path or a URL without its password.
  virtual std::string Describe() const = 0;
};

class Store {
 public:
  /// Opens the database named by `options.path` and starts the writer. Throws StoreError.
  explicit Store(StoreOptions options);
  /// The same over an engine already open (`options.path` only names it).
  Store(StoreOptions options, std::unique_ptr<StoreEngine> engine);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  /// Queues `write`; `done` runs once it is committed or has failed: through `sink` when given,
  /// else on the writer thread. Thread-safe. When the write is unfit to store
  /// (InvalidWriteReason), the store is closed, the database is unreachable or the queue is full,
  /// `done` runs at once on the calling thread with an error.
  ///
  /// Waking the writer: Submit notifies it only when the queue has just reached mWakeAt, which
  /// the writer sets under the queue's lock before it sleeps: 1 while it waits for any write
  /// (the push onto an empty queue wakes it), or the size of the group it waits to gather after
  /// a commit (the push that completes the group wakes it; its timed wait covers the rest). The
  /// writer checks the queue under the same lock before sleeping, and a push changes the size by
  /// one under it, so the size always passes mWakeAt while the writer waits and no wake-up is
  /// lost; pushes that would not complete what the writer waits for cost no notification. The
  /// flush thread notifies the same condition when it becomes free.
  void Submit(Write write, WriteDone done, std::shared_ptr<CompletionSink> sink = nullptr);
  /// Submit and wait for the result (tests and tools).
  WriteResult SubmitAndWait(Write write);

  /// The high-score list: each known device's best "Player Kill<N>" count (only counts above 0)
  /// with its latest name, best first, ties by the earlier-seen player.
  std::vector<PlayerScore> HighScores(int limit);
  /// Counts for the status page; `byHour` covers the `hours` hours up to `nowMs`.
  StoreStats ReadStats(std::int64_t nowMs, int hours);
  WriterCounters Counters() const;
  /// False while the database is unreachable (writes are refused meanwhile).
  bool available() const { return mAvailable.load(std::memory_order_relaxed); }

  /// Commits everything queued, stops the writer and closes the database. Idempotent.
  void Close();

  const std::string& path() const { return mOptions.path; }
  /// The database for logs and the status page (no password).
  std::string Describe() const { return mDescription; }
  bool durable() const { return mOptions.durability == Durability::Full; }

 private:
  struct Pending {
    Write write;
    WriteDone done;
    std::shared_ptr<CompletionSink> sink;
  };

  // A committed group waiting for the flush that makes it durable.
  struct Committed {
    std::vector<Pending> group;
    std::vector<WriteResult> results;
  };

  void Start();
  void WriterLoop();
  /// The writer where a flush thread makes commits durable.
  void FlushingWriterLoop();
  void FlushLoop();
  void CountCommit(size_t groupSize, std::uint64_t micros);
  /// Commits and answers `group`; returns how many writes were queued meanwhile.
  size_t CommitAndAnswer(std::vector<Pending>& group);
  /// The one failure path of both writer loops, called in the catch block of a failed commit:
  /// answers every write of `group` by what the exception says (the outcome unknown, the
  /// database unavailable, or the commit failed), and waits for a database that went away.
  void FailGroup(std::vector<Pending>& group, std::vector<WriteResult>& results,
                 std::uint64_t micros);
  /// Runs the completions of `group` with `results`, one hand-over per sink.
  void Answer(std::vector<Pending>& group, std::vector<WriteResult>& results);
  /// While the database is away: retries with back-off until it is back or the store closes.
  void WaitForDatabase(const std::string& reason);
  void ReportOutage(const std::string& reason);
  void ReportRecovered();
  template <class F>
  auto Read(F&& read);

  StoreOptions mOptions;
  std::unique_ptr<StoreEngine> mEngine;
  std::string mDescription;

  static constexpr double kMaxGroupWaitMicros = 2000;

  mutable std::mutex mQueueMutex;  // guards mQueue, mStopping, mWakeAt
  std::condition_variable mQueueCv;
  std::deque<Pending> mQueue;
  std::atomic<size_t> mQueueLength{0};  // mQueue.size(), for polling without the lock
  bool mStopping = false;
  size_t mWakeAt = 1;  // queue size at which Submit wakes the writer (see Submit)
  std::atomic<bool> mAvailable{true};
  std::thread mWriter;
  bool mSeparateFlush = false;
  std::mutex mFlushMutex;                  // guards mToFlush, mFlushStopping
  std::condition_variable mFlushCv;        // the flush thread waits for groups
  std::optional<Committed> mToFlush;       // the committed group waiting for its flush
  std::atomic<bool> mFlushPending{false};  // mToFlush is set, for polling without the lock
  std::atomic<bool> mFlushBusy{false};     // a flush is running; cleared under mQueueMutex
  bool mFlushStopping = false;
  std::thread mFlusher;
  std::once_flag mCloseOnce;
  std::mutex mOutageMutex;  // guards mOutageSince
  std::optional<std::chrono::steady_clock::time_point> mOutageSince;

  struct AtomicCounters {
    std::atomic<std::uint64_t> commits{0}, writes{0}, failed{0}, refused{0}, maxGroup{0};
    std::array<std::atomic<std::uint64_t>, WriterCounters::kBuckets> groups{};
    std::atomic<std::uint64_t> commitMicros{0}, answerMicros{0}, idleMicros{0};
    std::atomic<std::uint64_t> flushes{0}, flushedWrites{0}, flushMicros{0};
  } mCounters;
};

/// True when `path` names a PostgreSQL database rather than a SQLite file.
bool IsPostgresUrl(std::string_view path);

}  // namespace server
