#include "server/store.h"

#include "server/log.h"
#include "server/poll_briefly.h"
#include "server/postgres_engine.h"
#include "server/sqlite_engine.h"

#include <pthread.h>

#include <algorithm>
#include <bit>
#include <future>
#include <utility>

namespace server {
namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t MicrosSince(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

std::unique_ptr<StoreEngine> OpenEngine(const StoreOptions& options) {
  if (IsPostgresUrl(options.path)) {
    if (options.durability != Durability::Full) {
      throw StoreError("PostgreSQL keeps synchronous_commit on: --synchronous normal is SQLite's");
    }
    return std::make_unique<PostgresEngine>(options.path);
  }
  return std::make_unique<SqliteEngine>(options.path, options.durability);
}

}  // namespace

std::string InvalidWriteReason(const Write& write, size_t maxNameBytes) {
  std::string reason;
  const auto noNul = [&](const char* field, std::string_view text) {
    if (reason.empty() && text.find('\0') != std::string_view::npos) {
      reason = std::string(field) + " contains a NUL character, which cannot be stored";
    }
  };
  const auto nameFits = [&](const char* what, const std::string& name) {
    if (reason.empty() && name.size() > maxNameBytes) {
      reason = std::string(what) + " is longer than " + std::to_string(maxNameBytes) + " bytes";
    }
  };
  if (const auto* w = std::get_if<LogInfoWrite>(&write)) {
    const LogInfo& r = w->record;
    const auto view = [](const std::optional<std::string>& t) {
      return t ? std::string_view(*t) : std::string_view();
    };
    noNul("deviceId", view(r.deviceId));
    noNul("eventType", r.eventType);
    noNul("eventInfo", view(r.eventInfo));
    noNul("region", view(r.region));
    // The record names its device's player, so the name's limit holds here too.
    if (r.eventType == kNameChangeEvent && r.eventInfo)
      nameFits("the name in eventInfo", *r.eventInfo);
  } else if (const auto* c = std::get_if<ConsoleLogWrite>(&write)) {
    noNul("data", c->data);
  } else if (const auto* n = std::get_if<NameWrite>(&write)) {
    noNul("name", n->name);
    nameFits("name", n->name);
  }
  return reason;
}

bool IsPostgresUrl(std::string_view path) {
  return path.starts_with("postgresql://") || path.starts_with("postgres://");
}

int WriterCounters::BucketOf(std::uint64_t groupSize) {
  if (groupSize <= 1) return 0;
  return std::min(kBuckets - 1, static_cast<int>(std::bit_width(groupSize)) - 1);
}

std::string WriterCounters::BucketName(int bucket) {
  if (bucket == 0) return "1";
  const std::uint64_t low = std::uint64_t{1} << bucket;
  if (bucket == kBuckets - 1) return std::to_string(low) + "+";
  return std::to_string(low) + "-" + std::to_string(2 * low - 1);
}

Store::Store(StoreOptions options) : mOptions(std::move(options)) {
  mEngine = OpenEngine(mOptions);
  Start();
}

Store::Store(StoreOptions options, std::unique_ptr<StoreEngine> engine)
    : mOptions(std::move(options)), mEngine(std::move(engine)) {
  Start();
}

void Store::Start() {
  mDescription = mEngine->Describe();
  mSeparateFlush = mEngine->FlushesSeparately();
  if (mSeparateFlush) {
    mFlusher = std::thread([this] {
      pthread_setname_np(pthread_self(), "arcane-flush");
      FlushLoop();
    });
  }
  mWriter = std::thread([this] {
    pthread_setname_np(pthread_self(), "arcane-writer");
    WriterLoop();
  });
}

Store::~Store() { Close(); }

void Store::Submit(Write write, WriteDone done, std::shared_ptr<CompletionSink> sink) {
  if (std::string invalid = InvalidWriteReason(write, mOptions.maxNameBytes); !invalid.empty()) {
    done(WriteResult{false, 0, std::move(invalid), WriteResult::Failure::Invalid});
    return;
  }
  const char* refusal = nullptr;
  {
    std::lock_guard lock(mQueueMutex);
    if (mStopping) {
      refusal = "the store is closed";
    } else if (!mAvailable.load(std::memory_order_relaxed)) {
      refusal = "the database is unavailable";
    } else if (mQueue.size() >= mOptions.maxQueued) {
      refusal = "too many writes waiting for the database";
    } else {
      mQueue.push_back({std::move(write), std::move(done), std::move(sink)});
      mQueueLength.store(mQueue.size(), std::memory_order_release);
      // The writer sleeps until the queue holds the group it waits for (see WriterLoop).
      if (mQueue.size() == mWakeAt) mQueueCv.notify_one();
      return;
    }
  }
  mCounters.refused.fetch_add(1, std::memory_order_relaxed);
  done(WriteResult{false, 0, refusal});
}

WriteResult Store::SubmitAndWait(Write write) {
  std::promise<WriteResult> promise;
  auto future = promise.get_future();
  Submit(std::move(write), [&promise](const WriteResult& r) { promise.set_value(r); });
  return future.get();
}

void Store::WriterLoop() {
  if (mSeparateFlush) return FlushingWriterLoop();
  std::vector<Pending> group;
  // Each answered client usually sends its next write within a few tens of microseconds. A
  // commit started at the first of them would carry only that one and make the rest wait a
  // whole flush. Worse, clients settle into two cohorts that take turns, each committing while
  // the other waits, which halves the writes per flush. So after answering N writes, while M
  // more arrived during that commit, the writer waits briefly for N + M to be queued: both
  // cohorts then share the next flush. The wait is bounded by a fraction of the commit time (a
  // flush-bound database waits longer than a fast one), so it never costs more than a small
  // share of the throughput.
  size_t expected = 1;
  double commitMicros = 0;  // moving average of the commit time
  Clock::time_point answeredAt{};
  for (;;) {
    PollBriefly([this] { return mQueueLength.load(std::memory_order_acquire) > 0; });
    {
      std::unique_lock lock(mQueueMutex);
      const auto idleStart = Clock::now();
      if (mQueue.empty() && !mStopping) {
        mQueueCv.wait(lock, [this] { return !mQueue.empty() || mStopping; });
      }
      if (expected > 1 && mQueue.size() < expected && !mStopping) {
        const auto limit = answeredAt + std::chrono::microseconds(static_cast<std::int64_t>(
                                            std::min(kMaxGroupWaitMicros, commitMicros / 2)));
        mWakeAt = expected;
        mQueueCv.wait_until(lock, limit, [&] { return mQueue.size() >= expected || mStopping; });
        mWakeAt = 1;
      }
      mCounters.idleMicros.fetch_add(MicrosSince(idleStart), std::memory_order_relaxed);
      if (mQueue.empty()) return;  // stopping and drained
      const size_t n = std::min(mQueue.size(), mOptions.maxBatch);
      group.reserve(n);
      for (size_t i = 0; i < n; ++i) {
        group.push_back(std::move(mQueue.front()));
        mQueue.pop_front();
      }
      mQueueLength.store(mQueue.size(), std::memory_order_release);
    }
    const auto start = Clock::now();
    const size_t arrivedMeanwhile = CommitAndAnswer(group);
    answeredAt = Clock::now();
    const double took = std::chrono::duration<double, std::micro>(answeredAt - start).count();
    commitMicros = commitMicros == 0 ? took : 0.9 * commitMicros + 0.1 * took;
    expected = std::min(group.size() + arrivedMeanwhile, mOptions.maxBatch);
    group.clear();
  }
}

size_t Store::CommitAndAnswer(std::vector<Pending>& group) {
  std::vector<Write> writes;
  writes.reserve(group.size());
  for (Pending& p : group) writes.push_back(std::move(p.write));
  std::vector<WriteResult> results(group.size());

  const auto commitStart = Clock::now();
  try {
    mEngine->CommitGroup(writes, results);
  } catch (...) {
    FailGroup(group, results, MicrosSince(commitStart));
    return 0;
  }
  CountCommit(group.size(), MicrosSince(commitStart));
  size_t arrivedMeanwhile;
  {
    std::lock_guard lock(mQueueMutex);
    arrivedMeanwhile = mQueue.size();
  }
  Answer(group, results);
  mEngine->AfterCommit();
  return arrivedMeanwhile;
}

void Store::FailGroup(std::vector<Pending>& group, std::vector<WriteResult>& results,
                      std::uint64_t micros) {
  WriteResult failed;
  std::string lostReason;  // set when the database went away
  try {
    throw;
  } catch (const CommitOutcomeUnknown& e) {
    lostReason = e.what();
    failed = WriteResult{false, 0, "the connection to the database was lost during the commit",
                         WriteResult::Failure::OutcomeUnknown};
  } catch (const StoreUnavailable& e) {
    lostReason = e.what();
    failed = WriteResult{false, 0, "the database is unavailable"};
  } catch (const std::exception& e) {
    LogError("store: commit of {} writes failed: {}", group.size(), e.what());
    failed = WriteResult{false, 0, std::string("commit failed: ") + e.what()};
  } catch (...) {
    LogError("store: commit of {} writes failed", group.size());
    failed = WriteResult{false, 0, "commit failed"};
  }
  for (WriteResult& r : results) r = failed;
  CountCommit(group.size(), micros);
  if (!lostReason.empty()) {
    // Before the answers go out: a client that tries again at once is refused at once.
    std::lock_guard lock(mQueueMutex);
    mAvailable.store(false, std::memory_order_relaxed);
  }
  Answer(group, results);
  if (!lostReason.empty()) WaitForDatabase(lostReason);
}

void Store::CountCommit(size_t groupSize, std::uint64_t micros) {
  mCounters.commitMicros.fetch_add(micros, std::memory_order_relaxed);
  mCounters.commits.fetch_add(1, std::memory_order_relaxed);
  mCounters.writes.fetch_add(groupSize, std::memory_order_relaxed);
  mCounters.groups[WriterCounters::BucketOf(groupSize)].fetch_add(1, std::memory_order_relaxed);
  if (groupSize > mCounters.maxGroup.load(std::memory_order_relaxed)) {
    mCounters.maxGroup.store(groupSize, std::memory_order_relaxed);
  }
}

void Store::FlushingWriterLoop() {
  // Each commit adds its pages to the next flush, and a group committed while a flush runs only
  // waits for it; flushes of one file do not overlap on the disk either (a second flush thread
  // only makes each flush slower). So one transaction stays open while a flush runs and takes
  // each write as it arrives, and the writer commits it the moment the flush is done: the next
  // flush starts after a commit of a few microseconds rather than after the whole group's
  // statements, while the flushed group's answers go out.
  std::vector<Pending> open;  // applied to the open transaction, not yet committed
  std::vector<WriteResult> results;
  std::vector<Pending> taken;
  std::vector<Write> writes;
  std::uint64_t statementMicros = 0;
  const auto flusherFree = [this] {
    return !mFlushPending.load(std::memory_order_acquire) &&
           !mFlushBusy.load(std::memory_order_acquire);
  };
  // Called in a catch block: the open transaction is lost, and with it every write applied to it.
  const auto failOpen = [&](Clock::time_point start) {
    FailGroup(open, results, statementMicros + MicrosSince(start));
    open.clear();
    results.clear();
    statementMicros = 0;
  };
  for (;;) {
    const bool roomLeft = open.size() < mOptions.maxBatch;
    PollBriefly([&] {
      return (roomLeft && mQueueLength.load(std::memory_order_acquire) > 0) ||
             (!open.empty() && flusherFree());
    });
    {
      std::unique_lock lock(mQueueMutex);
      const auto idleStart = Clock::now();
      // The flush thread notifies this condition too when it becomes free.
      mQueueCv.wait(lock, [&] {
        return (roomLeft && !mQueue.empty()) || (!open.empty() && flusherFree()) || mStopping;
      });
      mCounters.idleMicros.fetch_add(MicrosSince(idleStart), std::memory_order_relaxed);
      if (mQueue.empty() && open.empty()) return;  // stopping and drained
      const size_t n = roomLeft ? std::min(mQueue.size(), mOptions.maxBatch - open.size()) : 0;
      for (size_t i = 0; i < n; ++i) {
        taken.push_back(std::move(mQueue.front()));
        mQueue.pop_front();
      }
      mQueueLength.store(mQueue.size(), std::memory_order_release);
    }
    if (!taken.empty()) {
      for (Pending& p : taken) writes.push_back(std::move(p.write));
      const size_t first = results.size();
      results.resize(first + taken.size());
      for (Pending& p : taken) open.push_back(std::move(p));
      taken.clear();
      const auto start = Clock::now();
      try {
        mEngine->ApplyToOpenGroup(writes, std::span(results).subspan(first));
        statementMicros += MicrosSince(start);
      } catch (...) {
        failOpen(start);
      }
      writes.clear();
    }
    // Once the stopping writer has taken the last write, it commits without waiting for more.
    if (open.empty() || !flusherFree()) continue;
    const auto start = Clock::now();
    try {
      mEngine->CommitOpenGroup();
    } catch (...) {
      failOpen(start);
      continue;
    }
    CountCommit(open.size(), statementMicros + MicrosSince(start));
    statementMicros = 0;
    {
      std::lock_guard lock(mFlushMutex);
      mToFlush = Committed{std::move(open), std::move(results)};
      mFlushPending.store(true, std::memory_order_release);
    }
    mFlushCv.notify_one();
    open.clear();
    results.clear();
    mEngine->AfterCommit();
  }
}

void Store::Answer(std::vector<Pending>& group, std::vector<WriteResult>& results) {
  // Hand the completions back: one call per sink, so waking an io thread costs once per group
  // and thread rather than once per answer. A server has a few sinks: a list beats a map.
  const auto answerStart = Clock::now();
  std::uint64_t failed = 0;
  std::vector<std::pair<std::shared_ptr<CompletionSink>, std::vector<Completion>>> bySink;
  for (size_t i = 0; i < group.size(); ++i) {
    if (!results[i].ok) ++failed;
    if (!group[i].done) continue;
    if (!group[i].sink) {
      group[i].done(results[i]);
      continue;
    }
    auto it = std::find_if(bySink.begin(), bySink.end(),
                           [&](const auto& entry) { return entry.first == group[i].sink; });
    if (it == bySink.end()) {
      bySink.emplace_back(std::move(group[i].sink), std::vector<Completion>{});
      it = std::prev(bySink.end());
      it->second.reserve(group.size());
    }
    it->second.push_back(Completion{std::move(group[i].done), std::move(results[i])});
  }
  for (auto& [sink, completions] : bySink) sink->RunAll(std::move(completions));
  mCounters.failed.fetch_add(failed, std::memory_order_relaxed);
  mCounters.answerMicros.fetch_add(MicrosSince(answerStart), std::memory_order_relaxed);
}

void Store::FlushLoop() {
  // The writer hands over a group only while this thread is free, so there is one at a time.
  Committed c;
  for (;;) {
    PollBriefly([this] { return mFlushPending.load(std::memory_order_acquire); });
    {
      std::unique_lock lock(mFlushMutex);
      mFlushCv.wait(lock, [this] { return mToFlush.has_value() || mFlushStopping; });
      if (!mToFlush) return;  // stopping and drained
      // Busy before the slot reads empty, so the writer never sees this thread free while it
      // takes the group.
      mFlushBusy.store(true, std::memory_order_release);
      c = std::move(*mToFlush);
      mToFlush.reset();
      mFlushPending.store(false, std::memory_order_release);
    }
    // The flush covers everything committed before it began.
    const auto start = Clock::now();
    std::string error;
    try {
      mEngine->Flush();
    } catch (const std::exception& e) {
      error = e.what();
    }
    {
      // Under the queue's lock, which the writer waits on: it cannot miss the change.
      std::lock_guard lock(mQueueMutex);
      mFlushBusy.store(false, std::memory_order_release);
    }
    mQueueCv.notify_one();
    mCounters.flushMicros.fetch_add(MicrosSince(start), std::memory_order_relaxed);
    mCounters.flushes.fetch_add(1, std::memory_order_relaxed);
    mCounters.flushedWrites.fetch_add(c.group.size(), std::memory_order_relaxed);
    if (!error.empty()) {
      // Committed, so readers see it, but perhaps not on the disk: neither stored nor not.
      LogError("store: flush of {} writes failed: {}", c.group.size(), error);
      for (WriteResult& r : c.results) {
        if (r.ok) {
          r = WriteResult{false, 0, "flush to disk failed: " + error,
                          WriteResult::Failure::OutcomeUnknown};
        }
      }
    }
    Answer(c.group, c.results);
  }
}

void Store::ReportOutage(const std::string& reason) {
  // One line when the outage starts and one when it ends, however long it lasts and however
  // many reads and writes meet it.
  std::lock_guard lock(mOutageMutex);
  if (mOutageSince) return;
  mOutageSince = Clock::now();
  LogError("store: lost the database {}: {}; answering 503 until it is back", mDescription, reason);
}

void Store::ReportRecovered() {
  std::lock_guard lock(mOutageMutex);
  if (!mOutageSince) return;
  LogNotice("store: the database {} is back after {:.1f} s", mDescription,
            std::chrono::duration<double>(Clock::now() - *mOutageSince).count());
  mOutageSince.reset();
}

void Store::WaitForDatabase(const std::string& reason) {
  ReportOutage(reason);
  std::deque<Pending> refused;
  {
    std::lock_guard lock(mQueueMutex);
    mAvailable.store(false, std::memory_order_relaxed);
    refused.swap(mQueue);
    mQueueLength.store(0, std::memory_order_release);
  }
  for (Pending& p : refused) {
    mCounters.refused.fetch_add(1, std::memory_order_relaxed);
    if (p.done) p.done(WriteResult{false, 0, "the database is unavailable"});
  }
  auto delay = std::chrono::milliseconds(100);
  for (;;) {
    {
      std::unique_lock lock(mQueueMutex);
      if (mQueueCv.wait_for(lock, delay, [this] { return mStopping; })) return;
    }
    if (mEngine->Reconnect()) break;
    delay = std::min(delay * 2, std::chrono::milliseconds(5000));
  }
  mAvailable.store(true, std::memory_order_relaxed);
  ReportRecovered();
}

template <class F>
auto Store::Read(F&& read) {
  try {
    auto result = read();
    if (mAvailable.load(std::memory_order_relaxed)) ReportRecovered();
    return result;
  } catch (const StoreUnavailable& e) {
    ReportOutage(e.what());
    throw;
  }
}

std::vector<PlayerScore> Store::HighScores(int limit) {
  return Read([&] { return mEngine->HighScores(limit); });
}

StoreStats Store::ReadStats(std::int64_t nowMs, int hours) {
  return Read([&] { return mEngine->ReadStats(nowMs, hours); });
}

WriterCounters Store::Counters() const {
  WriterCounters c;
  c.commits = mCounters.commits.load(std::memory_order_relaxed);
  c.writes = mCounters.writes.load(std::memory_order_relaxed);
  c.failed = mCounters.failed.load(std::memory_order_relaxed);
  c.refused = mCounters.refused.load(std::memory_order_relaxed);
  c.maxGroup = mCounters.maxGroup.load(std::memory_order_relaxed);
  for (int i = 0; i < WriterCounters::kBuckets; ++i) {
    c.groups[i] = mCounters.groups[i].load(std::memory_order_relaxed);
  }
  c.commitMicros = mCounters.commitMicros.load(std::memory_order_relaxed);
  c.answerMicros = mCounters.answerMicros.load(std::memory_order_relaxed);
  c.idleMicros = mCounters.idleMicros.load(std::memory_order_relaxed);
  c.flushes = mCounters.flushes.load(std::memory_order_relaxed);
  c.flushedWrites = mCounters.flushedWrites.load(std::memory_order_relaxed);
  c.flushMicros = mCounters.flushMicros.load(std::memory_order_relaxed);
  {
    std::lock_guard lock(mQueueMutex);
    c.queued = mQueue.size();
  }
  c.available = available();
  return c;
}

void Store::Close() {
  std::call_once(mCloseOnce, [this] {
    {
      std::lock_guard lock(mQueueMutex);
      mStopping = true;
    }
    mQueueCv.notify_all();
    if (mWriter.joinable()) mWriter.join();
    // The writer has handed over its last group: the flush thread drains and ends.
    {
      std::lock_guard lock(mFlushMutex);
      mFlushStopping = true;
    }
    mFlushCv.notify_all();
    if (mFlusher.joinable()) mFlusher.join();
    // Writes refused by an outage that lasted to the end were answered by WaitForDatabase;
    // anything else queued was committed by the writer before it returned.
    std::deque<Pending> left;
    {
      std::lock_guard lock(mQueueMutex);
      left.swap(mQueue);
    }
    for (Pending& p : left) {
      if (p.done) p.done(WriteResult{false, 0, "the store is closed"});
    }
    mEngine->Close();
  });
}

}  // namespace server
