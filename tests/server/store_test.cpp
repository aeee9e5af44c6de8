// The store and the high-score list derived from it: what is kept, how names and kill counts
// become GamePlayer records, and that it all survives reopening.
#include "server/store.h"

#include "server/records.h"
#include "server/sqlite_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "server_test_support.h"

namespace {

using namespace server;
using server_test::TempDir;

// Waits for the answer before returning, so successive calls are stored in the order written. The
// device is always a present string: an empty one is sent as "" and not as null. The time is
// chosen by the caller, which lets tests make a later write carry an earlier arrival.
WriteResult Log(Store& s, std::int64_t ms, std::string device, std::string type,
                std::optional<std::string> info = std::nullopt) {
  return s.SubmitAndWait(LogInfoWrite{
      ms, LogInfo{std::move(device), std::move(type), std::move(info), std::string("France")}});
}

TEST(KillCount, ReadsOnlyExactPlayerKillTypes) {
  struct Case {
    const char* type;
    // Empty means the type is no kill event at all, which differs from a count of 0.
    std::optional<int> kills;
  };
  // What follows the prefix must be digits alone and fit an int. 2147483647 is the largest count
  // accepted, and one more gives no count where a wrapped number would have been wrong.
  const Case cases[] = {
      {"Player Kill1", 1},
      {"Player Kill0", 0},
      {"Player Kill10000", 10000},
      {"Player Kill", {}},
      {"Player Kill3x", {}},
      {"Player Killer", {}},
      {"Player Kill-1", {}},
      {"player kill3", {}},
      {"Player Kill 3", {}},
      {"Player Kill99999999999", {}},
      {"Player Kill2147483647", 2147483647},
      {"Player Kill2147483648", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(KillCountOf(c.type), c.kills) << c.type;
}

TEST(LogInfoParse, Table) {
  struct Case {
    const char* name;
    const char* body;
    const char* error;  // empty: accepted
  };
  // The rows follow the checks from the outside in: valid JSON, then an object, then the type of
  // each known member, then a non-empty eventType. A missing, null or empty eventType gets one
  // message and a number another. Members count at the top level alone, and when one is repeated
  // its last value is judged.
  const Case cases[] = {
      {"full record", R"({"deviceId":"d","eventType":"Main Menu","eventInfo":"x","region":"FR"})",
       ""},
      {"null event info",
       R"({"deviceId":"d","eventType":"Main Menu","eventInfo":null,"region":"FR"})", ""},
      {"only event type", R"({"eventType":"Main Menu"})", ""},
      {"extra member ignored", R"({"eventType":"Main Menu","extra":[1,2]})", ""},
      {"not json", "deviceId=d", "body is not valid JSON"},
      {"empty body", "", "body is not valid JSON"},
      {"truncated", R"({"eventType":"Main)", "body is not valid JSON"},
      {"array", R"([{"eventType":"Main Menu"}])", "body must be a JSON object"},
      {"string", R"("Main Menu")", "body must be a JSON object"},
      {"missing event type", R"({"deviceId":"d"})", "eventType must be a non-empty string"},
      {"empty event type", R"({"eventType":""})", "eventType must be a non-empty string"},
      {"null event type", R"({"eventType":null})", "eventType must be a non-empty string"},
      {"numeric event type", R"({"eventType":5})", "eventType must be a string or null"},
      {"numeric device", R"({"eventType":"a","deviceId":7})", "deviceId must be a string or null"},
      {"object info", R"({"eventType":"a","eventInfo":{}})", "eventInfo must be a string or null"},
      {"bool region", R"({"eventType":"a","region":true})", "region must be a string or null"},
      {"invalid utf8", "{\"eventType\":\"\xFF\"}", "body is not valid JSON"},
      {"trailing bytes", R"({"eventType":"a"} x)", "body is not valid JSON"},
      {"nested members ignored", R"({"x":{"eventType":5,"region":[]},"eventType":"a"})", ""},
      {"nested only", R"({"x":{"eventType":"a"}})", "eventType must be a non-empty string"},
      {"repeated member: the last counts", R"({"eventType":5,"eventType":"a"})", ""},
      {"repeated member: the last refused", R"({"eventType":"a","eventType":[1]})",
       "eventType must be a string or null"},
  };
  for (const Case& c : cases) {
    const LogInfoParse p = ParseLogInfo(c.body);
    EXPECT_EQ(p.error, c.error) << c.name;
    // A record is present exactly when there is no error, so callers can test either one.
    EXPECT_EQ(p.record.has_value(), std::string_view(c.error).empty()) << c.name;
  }
  // A null member and a missing one end up alike: eventInfo is null here and region is absent, and
  // both must come out as empty optionals, not as empty strings.
  const LogInfoParse p = ParseLogInfo(R"({"deviceId":"d","eventType":"T","eventInfo":null})");
  ASSERT_TRUE(p.record);
  EXPECT_EQ(p.record->deviceId, "d");
  EXPECT_EQ(p.record->eventType, "T");
  EXPECT_FALSE(p.record->eventInfo);
  EXPECT_FALSE(p.record->region);
}

TEST(LogInfoParse, RefusesHugeField) {
  // One byte over the limit, 16385 in all. The letters need no JSON escaping, so the body can be
  // put together by hand.
  const std::string big(kMaxLogInfoField + 1, 'x');
  EXPECT_EQ(ParseLogInfo(R"({"eventType":"a","eventInfo":")" + big + "\"}").error,
            "eventInfo is longer than 16384 bytes");
}

TEST(HighScoreJson, HasTheGamePlayerForm) {
  // The comparison is on exact text, so member order and spacing count too. A score supplies id,
  // name and kills; color, gold, energy and PlayerLevels are the same for each player. The quotes
  // in the first name show that client text is escaped.
  EXPECT_EQ(HighScoreJson({{7, "Ranger \"7\"", 5}, {9, "", 2}}),
            R"([{"id":7,"name":"Ranger \"7\"","color":null,"playerKill":5,"gold":0,)"
            R"("energy":100,"PlayerLevels":{}},{"id":9,"name":"","color":null,"playerKill":2,)"
            R"("gold":0,"energy":100,"PlayerLevels":{}}])");
  EXPECT_EQ(HighScoreJson({}), "[]");
}

TEST(Store, HighScoresAreBestKillPerDeviceWithLatestName) {
  TempDir dir;
  Store s({dir.File("s.db")});
  ASSERT_TRUE(Log(s, 100, "alpha", "Main Menu").ok);
  ASSERT_TRUE(Log(s, 110, "alpha", "Player Kill1").ok);
  ASSERT_TRUE(Log(s, 120, "alpha", "Player Kill2").ok);
  ASSERT_TRUE(Log(s, 130, "alpha", "Player Kill3").ok);
  ASSERT_TRUE(Log(s, 140, "alpha", "Player Kill2").ok);  // killed itself: the count went down
  ASSERT_TRUE(Log(s, 150, "alpha", "Player ChangedName", "Alpha").ok);
  ASSERT_TRUE(Log(s, 160, "alpha", "Player ChangedName", "Alpha Two").ok);
  ASSERT_TRUE(Log(s, 200, "bravo", "Player Kill5").ok);
  ASSERT_TRUE(Log(s, 300, "charlie", "Main Menu").ok);   // no kills: not listed
  ASSERT_TRUE(Log(s, 310, "delta", "Player Kill0").ok);  // zero kills: not listed
  ASSERT_TRUE(Log(s, 320, "echo", "Player Kill3").ok);   // ties alpha; alpha was first
  ASSERT_TRUE(Log(s, 330, "", "Player Kill9").ok);       // no device: stored, not a player

  // The list must run bravo with 5, then alpha with 3, then echo with 3. Alpha's later Kill2 does
  // not lower its best, and bravo never sent a name, so its name is empty.
  const auto scores = s.HighScores(10);
  ASSERT_EQ(scores.size(), 3u);
  EXPECT_EQ(scores[0].name, "");
  EXPECT_EQ(scores[0].playerKill, 5);
  EXPECT_EQ(scores[1].name, "Alpha Two");
  EXPECT_EQ(scores[1].playerKill, 3);
  EXPECT_EQ(scores[2].playerKill, 3);
  // Ids are given out as devices are first seen, so equal kills are ordered by the smaller id.
  EXPECT_LT(scores[1].id, scores[2].id);
  EXPECT_EQ(s.HighScores(1).size(), 1u);

  const StoreStats stats = s.ReadStats(1000, 24);
  // All 12 events are kept, including the one without a device. The players are the five named
  // devices, so charlie and delta count here although the score list leaves them out.
  EXPECT_EQ(stats.logInfo, 12);
  EXPECT_EQ(stats.players, 5);
}

TEST(Store, LatestArrivalNameWinsEvenWhenCommittedFirst) {
  TempDir dir;
  Store s({dir.File("s.db")});
  ASSERT_TRUE(Log(s, 100, "alpha", "Player Kill1").ok);
  ASSERT_TRUE(Log(s, 300, "alpha", "Player ChangedName", "Later").ok);
  // This event is committed last but arrived at 200, before the name from 300. Names are ordered
  // by arrival time, so it is stored without replacing "Later".
  ASSERT_TRUE(Log(s, 200, "alpha", "Player ChangedName", "Earlier").ok);
  EXPECT_EQ(s.HighScores(10).at(0).name, "Later");
}

TEST(Store, UpdatePlayerNameRenamesByServerIdOnly) {
  TempDir dir;
  Store s({dir.File("s.db")});
  ASSERT_TRUE(Log(s, 100, "alpha", "Player Kill4").ok);
  // The id is assigned by the store, so it is read back from the list before it is used for
  // renaming.
  const std::int64_t id = s.HighScores(10).at(0).id;
  // Id 0 is what the game sends; it names nobody but is kept.
  EXPECT_TRUE(s.SubmitAndWait(NameWrite{200, 0, "Nobody"}).ok);
  EXPECT_EQ(s.HighScores(10).at(0).name, "");
  EXPECT_TRUE(s.SubmitAndWait(NameWrite{300, id, "Renamed"}).ok);
  EXPECT_EQ(s.HighScores(10).at(0).name, "Renamed");
  // A rename that arrived earlier than the current name is still answered ok, because the write
  // itself is kept. It just does not change the name.
  EXPECT_TRUE(s.SubmitAndWait(NameWrite{250, id, "Stale"}).ok);
  EXPECT_EQ(s.HighScores(10).at(0).name, "Renamed");
  // The unknown id 0 and the stale rename are counted along with the one that took effect.
  EXPECT_EQ(s.ReadStats(1000, 24).nameUpdate, 3);
}

TEST(Store, KeepsEveryKindOfWriteAcrossReopen) {
  TempDir dir;
  const std::string path = dir.File("s.db");
  {
    // The inner scope destroys this store before the path is opened again, so what follows is read
    // from the file and not from memory.
    Store s({path});
    // Row ids start at 1 and follow the order of the writes. The times place two events in the
    // sixth hour since zero and one in the seventh, which the hourly counts below rely on.
    EXPECT_EQ(Log(s, 3600000 * 5 + 1, "alpha", "Player Kill2").rowId, 1);
    EXPECT_EQ(Log(s, 3600000 * 5 + 2, "alpha", "Main Menu").rowId, 2);
    EXPECT_EQ(Log(s, 3600000 * 6 + 3, "bravo", "Main Menu").rowId, 3);
    EXPECT_TRUE(s.SubmitAndWait(ConsoleLogWrite{10, "EXCEPTION boom"}).ok);
    EXPECT_TRUE(s.SubmitAndWait(HeartBeatWrite{11, 0, 0}).ok);
    EXPECT_TRUE(s.SubmitAndWait(NameWrite{12, 0, "x"}).ok);
  }
  Store s({path});
  // The current time is passed in, 10 ms into the last event's hour, so both hours lie within the
  // 24 asked for.
  const StoreStats stats = s.ReadStats(3600000 * 6 + 10, 24);
  EXPECT_EQ(stats.logInfo, 3);
  EXPECT_EQ(stats.consoleLog, 1);
  EXPECT_EQ(stats.heartBeat, 1);
  EXPECT_EQ(stats.nameUpdate, 1);
  // The heartbeat and the rename both carry player id 0 and create no player. Alpha and bravo come
  // from their log events.
  EXPECT_EQ(stats.players, 2);
  ASSERT_EQ(stats.byType.size(), 2u);
  EXPECT_EQ(stats.byType[0].eventType, "Main Menu");
  EXPECT_EQ(stats.byType[0].count, 2);
  ASSERT_EQ(stats.byHour.size(), 2u);
  // Events are grouped by the start of their hour, oldest first: 5 × 3600000 holds the first two,
  // and the next hour holds the third.
  EXPECT_EQ(stats.byHour[0].hourStartMs, 3600000 * 5);
  EXPECT_EQ(stats.byHour[0].count, 2);
  EXPECT_EQ(stats.byHour[1].count, 1);
  EXPECT_EQ(s.HighScores(10).at(0).playerKill, 2);
}

TEST(Store, ClientTextIsDataNotSql) {
  TempDir dir;
  Store s({dir.File("s.db")});
  // The same text serves as device, event info and player name. If any of them were pasted into a
  // statement, the table would be dropped or the insert would fail, and the counts or the name
  // below would differ.
  const std::string evil = "x'); DROP TABLE log_info; --";
  ASSERT_TRUE(Log(s, 1, evil, "Player Kill1", evil).ok);
  ASSERT_TRUE(Log(s, 2, evil, "Player ChangedName", evil).ok);
  EXPECT_EQ(s.ReadStats(10, 24).logInfo, 2);
  EXPECT_EQ(s.HighScores(10).at(0).name, evil);
}

TEST(Store, ConcurrentWritersAllCommitted) {
  TempDir dir;
  Store s({dir.File("s.db"), Durability::Normal});
  constexpr int kThreads = 8, kEach = 200;
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread writes as its own device, so the threads compete for the writer but not for each
    // other's scores.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        if (Log(s, i, "dev" + std::to_string(t), "Player Kill" + std::to_string(i)).ok) ++ok;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(ok.load(), kThreads * kEach);
  EXPECT_EQ(s.ReadStats(10, 24).logInfo, kThreads * kEach);
  EXPECT_EQ(s.HighScores(100).size(), static_cast<size_t>(kThreads));
  // Kill counts run from 0 to 199 in each thread, so the best is kEach - 1. The zero at the start
  // does not keep a device off the list once a higher count follows.
  EXPECT_EQ(s.HighScores(1).at(0).playerKill, kEach - 1);
}

// An engine whose commits need a separate flush, recording what happened in which order.
class FlushingEngine : public StoreEngine {
 public:
  // The test and the engine share this record, since the store takes ownership of the engine and
  // the test could not reach it otherwise. The mutex guards the events and both failure settings,
  // as the store and the test's threads use them at the same time.
  struct Log {
    std::mutex mutex;
    std::vector<std::string> events;  // "apply N", "commit", "flush-begin", "flush-end"
    bool failFlush = false;
    // Zero matches no write in these tests, whose ids start at 1.
    std::int64_t failApplyOf = 0;  // the write whose statement loses the whole transaction
    void Add(std::string e) {
      std::lock_guard lock(mutex);
      events.push_back(std::move(e));
    }
  };
  explicit FlushingEngine(std::shared_ptr<Log> log) : mLog(std::move(log)) {}
  // Made of the same two steps as the split path, so the events have one form whichever way the
  // store commits.
  void CommitGroup(std::span<const Write> writes, std::span<WriteResult> results) override {
    ApplyToOpenGroup(writes, results);
    CommitOpenGroup();
  }
  void ApplyToOpenGroup(std::span<const Write> writes, std::span<WriteResult> results) override {
    for (size_t i = 0; i < writes.size(); ++i) {
      // The player id doubles as the identity of the write. The tests with this engine must submit
      // heartbeats alone, since std::get throws on any other kind.
      const auto id = std::get<HeartBeatWrite>(writes[i]).playerId;
      {
        // The lock ends with this block because Add below takes the same mutex, and locking it
        // twice in one thread would be an error.
        std::lock_guard lock(mLog->mutex);
        // Throwing here leaves this result and those after it unset, as when a database loses the
        // transaction, so the store has to answer the whole group itself.
        if (id == mLog->failApplyOf) throw StoreError("database is locked");
      }
      results[i] = WriteResult{true, id, {}};
      mLog->Add("apply " + std::to_string(id));
    }
  }
  void CommitOpenGroup() override { mLog->Add("commit"); }
  // This sends the store down the path where a commit alone is not enough to answer a write.
  bool FlushesSeparately() const override { return true; }
  void Flush() override {
    mLog->Add("flush-begin");
    bool fail;
    {
      std::lock_guard lock(mLog->mutex);
      // The setting is copied under the lock and acted on after "flush-end", so a failing flush
      // still leaves both of its events in the record.
      fail = mLog->failFlush;
    }
    mLog->Add("flush-end");
    if (fail) throw StoreError("disk said no");
  }
  std::vector<PlayerScore> HighScores(int) override { return {}; }
  StoreStats ReadStats(std::int64_t, int) override { return {}; }
  void Close() override {}
  std::string Describe() const override { return "fake"; }

 private:
  std::shared_ptr<Log> mLog;
};

TEST(Store, SeparateFlushAnswersOnlyWritesAFinishedFlushCovers) {
  auto log = std::make_shared<FlushingEngine::Log>();
  Store s({"fake"}, std::make_unique<FlushingEngine>(log));
  constexpr int kThreads = 4, kEach = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // The ids run from 1 to 400 without repeats: thread 3 at i = 99 gives 400. Each write can
        // thus be found by its own "apply" entry.
        const std::int64_t id = t * kEach + i + 1;
        const WriteResult r = s.SubmitAndWait(HeartBeatWrite{1, id, 0});
        EXPECT_TRUE(r.ok);
        // By the time the answer runs, its transaction was committed and a flush that began
        // after that commit has ended.
        std::lock_guard lock(log->mutex);
        // Each search starts where the one before ended, so the entries must appear in the order
        // apply, commit, flush-begin, flush-end. A flush that was already running at the commit
        // does not count, because its begin lies before the commit. The lock is held throughout,
        // since other writes could make the vector grow and move its elements.
        const auto& e = log->events;
        const auto applied = std::find(e.begin(), e.end(), "apply " + std::to_string(id));
        ASSERT_NE(applied, e.end());
        const auto commit = std::find(applied, e.end(), "commit");
        ASSERT_NE(commit, e.end()) << "answered before its transaction was committed";
        const auto begin = std::find(commit, e.end(), "flush-begin");
        ASSERT_NE(begin, e.end()) << "answered before any flush after its commit";
        EXPECT_NE(std::find(begin, e.end(), "flush-end"), e.end());
      }
    });
  }
  for (auto& th : threads) th.join();
  // One flush may cover several commits, so there can be fewer flushes than commits but never
  // more.
  EXPECT_LE(s.Counters().flushes, s.Counters().commits);
  // Although flushes are shared, each of the 400 writes is counted once as covered.
  EXPECT_EQ(s.Counters().flushedWrites, std::uint64_t{kThreads * kEach});
}

TEST(Store, FailedFlushOrLostTransactionAnswersItsWritesWithAnErrorAndTheStoreGoesOn) {
  auto log = std::make_shared<FlushingEngine::Log>();
  Store s({"fake"}, std::make_unique<FlushingEngine>(log));
  log->failFlush = true;
  const WriteResult failed = s.SubmitAndWait(HeartBeatWrite{1, 1, 0});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "flush to disk failed: disk said no");
  // Committed, so perhaps stored: the answer must not say it was not.
  EXPECT_EQ(failed.failure, WriteResult::Failure::OutcomeUnknown);
  {
    // The store's threads may be using the record by now, so the setting is changed under its
    // lock.
    std::lock_guard lock(log->mutex);
    log->failFlush = false;
  }
  // The failure belongs to the flush that met it. The next write gets a flush of its own, and the
  // failed count stays at one.
  EXPECT_TRUE(s.SubmitAndWait(HeartBeatWrite{1, 2, 0}).ok);
  EXPECT_EQ(s.Counters().failed, 1u);

  // A statement that loses the open transaction fails it; the next write starts afresh.
  {
    std::lock_guard lock(log->mutex);
    // This is the id of the next write, so the engine throws while applying it and before anything
    // is committed.
    log->failApplyOf = 3;
  }
  const WriteResult lost = s.SubmitAndWait(HeartBeatWrite{1, 3, 0});
  EXPECT_FALSE(lost.ok);
  // Nothing was committed this time, so the error speaks of a failed commit and not of a failed
  // flush as above.
  EXPECT_EQ(lost.error, "commit failed: database is locked");
  EXPECT_TRUE(s.SubmitAndWait(HeartBeatWrite{1, 4, 0}).ok);
}

// An engine whose next commit fails as scripted, with or without a separate flush.
class FailingEngine : public StoreEngine {
 public:
  // Shared with the engine in the same way as the record above, so a test can set the next failure
  // and count reconnects after handing the engine over.
  struct Script {
    std::mutex mutex;
    std::function<void()> failNext;  // throws; cleared once used
    int reconnects = 0;
  };
  FailingEngine(std::shared_ptr<Script> script, bool separateFlush)
      : mScript(std::move(script)), mSeparateFlush(separateFlush) {}
  void CommitGroup(std::span<const Write> writes, std::span<WriteResult> results) override {
    // Both ways of committing go through one function, so a scripted failure strikes whichever
    // loop the store is running.
    ApplyToOpenGroup(writes, results);
  }
  void ApplyToOpenGroup(std::span<const Write> writes, std::span<WriteResult> results) override {
    std::function<void()> fail;
    {
      std::lock_guard lock(mScript->mutex);
      // Taking the function out and clearing it in one step under the lock makes it strike a
      // single time: the next group finds nothing and succeeds. It is called after the lock is
      // released, as it leaves by throwing.
      fail = std::exchange(mScript->failNext, nullptr);
    }
    if (fail) fail();
    for (size_t i = 0; i < writes.size(); ++i) results[i] = WriteResult{true, 1, {}};
  }
  // Reports success at the first attempt, so the store should leave its waiting state almost at
  // once, and the count shows that it entered it.
  bool Reconnect() override {
    std::lock_guard lock(mScript->mutex);
    ++mScript->reconnects;
    return true;
  }
  bool FlushesSeparately() const override { return mSeparateFlush; }
  std::vector<PlayerScore> HighScores(int) override { return {}; }
  StoreStats ReadStats(std::int64_t, int) override { return {}; }
  void Close() override {}
  std::string Describe() const override { return "fake"; }

 private:
  std::shared_ptr<Script> mScript;
  bool mSeparateFlush;
};

// Both writer loops (commits that flush, and commits with a flush apart) meet every failure the
// same way: the answer says what is known of the writes, a lost database is waited for, and the
// store goes on.
TEST(Store, BothWriterLoopsAnswerEveryKindOfFailureAlike) {
  using Failure = WriteResult::Failure;
  struct Case {
    const char* name;
    std::function<void()> fail;
    // What the client may conclude: NotStored means the write can be sent again, while
    // OutcomeUnknown means it may already be in the database.
    Failure failure;
    const char* error;
    bool waitsForTheDatabase;
  };
  // The type of the exception decides the answer. Losing the connection before the commit leaves
  // nothing stored, and losing it during the commit leaves that open. Any other exception becomes
  // "commit failed: " with its text, and the store does not wait for the database.
  const Case cases[] = {
      {"database lost", [] { throw StoreUnavailable("connection reset"); }, Failure::NotStored,
       "the database is unavailable", true},
      {"lost during the commit", [] { throw CommitOutcomeUnknown("connection reset"); },
       Failure::OutcomeUnknown, "the connection to the database was lost during the commit", true},
      {"commit refused", [] { throw StoreError("database is locked"); }, Failure::NotStored,
       "commit failed: database is locked", false},
      {"anything else", [] { throw std::runtime_error("out of memory"); }, Failure::NotStored,
       "commit failed: out of memory", false},
  };
  for (const bool separateFlush : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (separateFlush ? ", flush apart" : ", commit flushes"));
      auto script = std::make_shared<FailingEngine::Script>();
      // Each of the eight combinations gets its own store and script, so a reconnect counted in
      // one cannot satisfy another.
      Store s({"fake"}, std::make_unique<FailingEngine>(script, separateFlush));
      script->failNext = c.fail;
      const WriteResult r = s.SubmitAndWait(HeartBeatWrite{1, 1, 0});
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.failure, c.failure);
      EXPECT_EQ(r.error, c.error);
      // A lost database is retried until it is back (at once here), then writes go on.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // The failed answer can arrive before the reconnect has happened. Waiting until the store is
      // available keeps the next write from being sent into the outage.
      while (!s.available() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_TRUE(s.SubmitAndWait(HeartBeatWrite{1, 2, 0}).ok);
      // The lock is declared after the store, so it is released before the store is destroyed and
      // cannot hold up an engine call made while closing.
      std::lock_guard lock(script->mutex);
      // This is an equality so that it works both ways: a lost database must lead to a reconnect,
      // and an ordinary failure must not.
      EXPECT_EQ(script->reconnects > 0, c.waitsForTheDatabase);
    }
  }
}

// What no database could store, or a name past its limit by any path, is refused before it is
// queued, as the client's mistake.
TEST(Store, RefusesUnfitWritesAsInvalid) {
  // The length is given because a string built from the pointer alone would stop at the NUL and
  // hold just "ab".
  const std::string nul("ab\0cd", 5);
  // One byte past the limit of 256 for names. Dropping a letter with substr(1) gives the longest
  // name still accepted.
  const std::string longName(257, 'n');
  struct Case {
    const char* name;
    Write write;
    const char* error;  // empty: accepted
  };
  // A name can arrive in two ways, by NameWrite or as the eventInfo of a name change, and both
  // have the same limit with their own message. The same 257 bytes are fine as the info of another
  // event. Each NUL message names the field it was found in.
  const Case cases[] = {
      {"NUL in event info", LogInfoWrite{1, LogInfo{"d", "Main Menu", nul, {}}},
       "eventInfo contains a NUL character, which cannot be stored"},
      {"NUL in device", LogInfoWrite{1, LogInfo{nul, "Main Menu", {}, {}}},
       "deviceId contains a NUL character, which cannot be stored"},
      {"NUL in event type", LogInfoWrite{1, LogInfo{"d", nul, {}, {}}},
       "eventType contains a NUL character, which cannot be stored"},
      {"NUL in region", LogInfoWrite{1, LogInfo{"d", "Main Menu", {}, nul}},
       "region contains a NUL character, which cannot be stored"},
      {"NUL in console data", ConsoleLogWrite{1, nul},
       "data contains a NUL character, which cannot be stored"},
      {"NUL in a name", NameWrite{1, 0, nul},
       "name contains a NUL character, which cannot be stored"},
      {"long name", NameWrite{1, 0, longName}, "name is longer than 256 bytes"},
      {"long name by telemetry",
       LogInfoWrite{1, LogInfo{"d", std::string(kNameChangeEvent), longName, {}}},
       "the name in eventInfo is longer than 256 bytes"},
      {"long info of another event", LogInfoWrite{1, LogInfo{"d", "Main Menu", longName, {}}}, ""},
      {"name at the limit by telemetry",
       LogInfoWrite{1, LogInfo{"d", std::string(kNameChangeEvent), longName.substr(1), {}}}, ""},
  };
  TempDir dir;
  Store s({dir.File("s.db")});
  int stored = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WriteResult r = s.SubmitAndWait(c.write);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.ok, std::string_view(c.error).empty());
    // NotStored is also what the field holds in a successful result, so it has meaning only when
    // ok is false.
    EXPECT_EQ(r.failure, r.ok ? WriteResult::Failure::NotStored : WriteResult::Failure::Invalid);
    stored += r.ok;
  }
  // Two rows of the table are accepted, so the three counts must add up to 2. A refused write that
  // still left a record would raise the sum.
  const StoreStats stats = s.ReadStats(10, 24);
  EXPECT_EQ(stats.logInfo + stats.consoleLog + stats.nameUpdate, stored);
}

// The write-ahead log's header: page size and the checkpoint sequence, which counts how often
// the log started over.
struct WalHeader {
  std::uint32_t pageSize = 0;
  // The difference between two readings tells how many times the log began again. A single value
  // says little, as the starting number is not assumed.
  std::uint32_t restarts = 0;
};
WalHeader ReadWalHeader(const std::string& wal) {
  // Starting from zeros means that a missing or short file gives a page size of 0, which the test
  // using this checks for.
  unsigned char b[32] = {};
  std::ifstream in(wal, std::ios::binary);
  in.read(reinterpret_cast<char*>(b), sizeof b);
  // The header's numbers are stored big-endian. Each byte is widened to 32 unsigned bits before
  // the shift, since a byte of 128 or more shifted by 24 as an int would not fit.
  const auto be32 = [&](int at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | std::uint32_t{b[at + 3]};
  };
  // In SQLite's log format the page size is at byte 8 and the checkpoint sequence at byte 12 of
  // the 32-byte header.
  return {be32(8), be32(12)};
}

TEST(Store, WriteAheadLogStartsOverUnderSteadyWrites) {
  // Commits one write at a time, back to back: the log must be folded into the database and
  // restarted on the way, rather than growing by every commit's pages, however slowly the
  // checkpoint thread keeps up.
  TempDir dir;
  const std::string path = dir.File("s.db");
  Store s({path, Durability::Normal});
  constexpr int kWrites = 12000;
  // One write is needed before the first reading so that the log exists and has a header.
  ASSERT_TRUE(Log(s, 0, "dev0", "Main Menu").ok);
  const WalHeader first = ReadWalHeader(path + "-wal");
  std::uintmax_t largest = 0;
  for (int i = 1; i < kWrites; ++i) {
    ASSERT_TRUE(Log(s, i, "dev" + std::to_string(i % 50), "Main Menu").ok);
    // The size is sampled at every hundredth write, which is often enough to see steady growth
    // without a file query for each commit.
    if (i % 100 == 0) largest = std::max(largest, std::filesystem::file_size(path + "-wal"));
  }
  const WalHeader last = ReadWalHeader(path + "-wal");
  ASSERT_GT(first.pageSize, 0u);
  // The log holds at most the longest log allowed plus the commit that passed it (a few pages).
  // Each commit adds at least one page, so the writes fill that several times over and the log
  // starts over at least as often; without restarts 12,000 commits make well over 50 MB.
  constexpr int kMostFrames = SqliteEngine::kMaxWalPages + 64;
  // The subtraction is unsigned, so the difference stays right even if the sequence wraps past its
  // largest value.
  const std::uint32_t restarts = last.restarts - first.restarts;
  EXPECT_GE(restarts, std::uint32_t{kWrites / kMostFrames})
      << "the log started over " << restarts << " times";
  // The file is a 32-byte header followed by frames, each a 24-byte header and one page. With
  // 4096-byte pages a frame takes 4120 bytes. The sum is done in the wide type so that it cannot
  // overflow 32 bits.
  const std::uintmax_t bound = 32 + std::uintmax_t{24 + first.pageSize} * kMostFrames;
  EXPECT_LE(largest, bound) << "the write-ahead log grew to " << largest << " bytes";
  // Restarting the log must not lose anything: the first write and the 11,999 from the loop are
  // all there.
  EXPECT_EQ(s.ReadStats(10, 24).logInfo, kWrites);
}

TEST(Store, WritesAfterCloseFailAtOnce) {
  TempDir dir;
  Store s({dir.File("s.db")});
  s.Close();
  // After Close the call has to return with an error. Waiting for an answer that no writer will
  // give would hang the caller.
  const WriteResult r = s.SubmitAndWait(HeartBeatWrite{1, 0, 0});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "the store is closed");
}

TEST(Store, UnopenableDatabaseNamesThePath) {
  TempDir dir;
  try {
    // The temporary folder exists but the folder inside it does not, so opening fails in the
    // constructor and no store is left to close.
    Store s({dir.File("missing-folder/s.db")});
    FAIL() << "opened a database in a missing folder";
  } catch (const StoreError& e) {
    // The path has to be in the message so that whoever starts the server can see which setting is
    // wrong.
    EXPECT_NE(std::string(e.what()).find("missing-folder/s.db"), std::string::npos) << e.what();
  }
}

}  // namespace
