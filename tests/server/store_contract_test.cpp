// Both stores answer alike: one table of write sequences and the high-score list and counts they
// must give, run against SQLite and against a private PostgreSQL.
#include "server/store.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "private_services.h"
#include "server_test_support.h"

namespace server {
// Found by argument lookup, so gtest compares and prints lists of scores.
inline bool operator==(const PlayerScore& a, const PlayerScore& b) {
  return a.id == b.id && a.name == b.name && a.playerKill == b.playerKill;
}
inline void PrintTo(const PlayerScore& s, std::ostream* os) {
  *os << "{" << s.id << ", \"" << s.name << "\", " << s.playerKill << "}";
}
}  // namespace server

namespace {

using namespace server;
using server_test::PrivatePostgres;
using server_test::TempDir;

// L and R below fill this struct by position, so the order of the fields must not change without
// them.
struct Step {
  enum Kind { Log, Rename } kind;
  // The arrival time handed to the store. Steps run in table order, but their times may go
  // backwards, which is how late arrivals are tested.
  std::int64_t ms;
  std::optional<std::string> device;  // Log: the device; Rename: unused
  std::string type;                   // Log: event type
  std::optional<std::string> text;    // Log: event info; Rename: the name
  std::int64_t playerId = 0;          // Rename
};

Step L(std::int64_t ms, std::optional<std::string> device, std::string type,
       std::optional<std::string> info = std::nullopt) {
  return {Step::Log, ms, std::move(device), std::move(type), std::move(info)};
}
Step R(std::int64_t ms, std::int64_t playerId, std::string name) {
  return {Step::Rename, ms, {}, {}, std::move(name), playerId};
}

struct Case {
  const char* name;
  std::vector<Step> steps;
  // Ids are compared too: both stores must number players from 1 in the order in which their
  // devices are first seen.
  std::vector<PlayerScore> scores;  // the expected list, best first
  std::int64_t players;             // devices known
};

std::vector<Case> Cases() {
  std::vector<Step> many;
  for (int i = 0; i < 12; ++i) {
    many.push_back(L(i, "d" + std::to_string(i), "Player Kill" + std::to_string(i + 1)));
  }
  std::vector<PlayerScore> topTen;
  for (int i = 11; i >= 2; --i) topTen.push_back({i + 1, "", i + 1});
  return {
      {"BestKillPerDeviceTiesByFirstSeen",
       {L(1, "d1", "Player Kill3"), L(2, "d2", "Player Kill5"), L(3, "d1", "Player Kill2"),
        L(4, "d3", "Player Kill5"), L(5, "d1", "Main Menu")},
       {{2, "", 5}, {3, "", 5}, {1, "", 3}},
       3},
      {"LatestArrivalNamesThePlayer",
       {L(1, "d1", "Player Kill1"), L(10, "d1", "Player ChangedName", "Alice"), R(20, 1, "Bob"),
        L(15, "d1", "Player ChangedName", "Late"), L(30, "d2", "Player Kill2"),
        L(31, "d2", "Player ChangedName", "Carol"), L(32, "d2", "Player ChangedName", "Dave")},
       {{2, "Dave", 2}, {1, "Bob", 1}},
       2},
      {"OnlyKillsAboveZeroAndKnownDevicesAreListed",
       {L(1, "quiet", "Main Menu"), L(2, "zero", "Player Kill0"),
        L(3, std::nullopt, "Player Kill9"), L(4, "", "Player Kill8"), L(5, "k", "Player Kill 4"),
        L(6, "k2", "Player Kill4"), R(7, 0, "nobody"), R(8, 99, "nobody either")},
       {{4, "", 4}},
       4},
      {"AtMostTenBestFirst", many, topTen, 12},
      {"ClientTextIsData",
       {L(1, "'; DROP TABLE player; --", "Player Kill7"),
        L(2, "'; DROP TABLE player; --", "Player ChangedName", "R\xC3\xA4nger \"7\" \\ %s")},
       {{1, "R\xC3\xA4nger \"7\" \\ %s", 7}},
       1},
  };
}

class StoreContract : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "PostgreSQL") {
      std::string why;
      mPostgres = PrivatePostgres::Start(why);
      if (!mPostgres) GTEST_SKIP() << why;
    }
  }
  // The store of one case: empty when `fresh`, else reopened over what the case wrote so far.
  std::unique_ptr<Store> Open(const std::string& name, bool fresh = true) {
    if (!mPostgres) return std::make_unique<Store>(StoreOptions{mDir.File(name + ".db")});
    std::string lowered;
    for (char c : name) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string error;
    if (fresh) {
      EXPECT_TRUE(mPostgres->CreateDatabase(lowered, error)) << error;
    }
    return std::make_unique<Store>(StoreOptions{mPostgres->Url(lowered)});
  }
  TempDir mDir;
  std::unique_ptr<PrivatePostgres> mPostgres;
};

// Each case runs twice: in one session, and with the store reopened before every step, so a
// rule that holds only through what one store remembers (its cache of best kills, say) and not
// through what it stored shows up as a difference.
TEST_P(StoreContract, HighScoresAndCounts) {
  for (const Case& c : Cases()) {
    for (const bool reopenEachStep : {false, true}) {
      const std::string name = std::string(c.name) + (reopenEachStep ? "Reopened" : "");
      SCOPED_TRACE(name);
      auto store = Open(name);
      std::int64_t logs = 0;
      for (const Step& s : c.steps) {
        if (reopenEachStep) {
          store->Close();
          store = Open(name, false);
        }
        const WriteResult r =
            s.kind == Step::Log
                ? store->SubmitAndWait(LogInfoWrite{s.ms, LogInfo{s.device, s.type, s.text, "FR"}})
                : store->SubmitAndWait(NameWrite{s.ms, s.playerId, *s.text});
        ASSERT_TRUE(r.ok) << r.error;
        logs += s.kind == Step::Log;
      }
      // What was stored, read back by a store that remembers nothing of the writes.
      store->Close();
      store = Open(name, false);
      EXPECT_EQ(store->HighScores(10), c.scores);
      const StoreStats stats = store->ReadStats(1000, 24);
      EXPECT_EQ(stats.logInfo, logs);
      EXPECT_EQ(stats.players, c.players);
      store->Close();
    }
  }
}

// Text one of the stores could not keep (PostgreSQL refuses a NUL in text) is refused by both,
// as the client's mistake, and leaves nothing behind.
TEST_P(StoreContract, TextWithNulIsRefusedAlike) {
  auto store = Open("Nul");
  const std::string nul("ab\0cd", 5);
  for (const Write& w : {Write{LogInfoWrite{1, LogInfo{"d1", "Player ChangedName", nul, {}}}},
                         Write{NameWrite{2, 1, nul}}, Write{ConsoleLogWrite{3, nul}}}) {
    const WriteResult r = store->SubmitAndWait(w);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure, WriteResult::Failure::Invalid);
    EXPECT_NE(r.error.find("contains a NUL character"), std::string::npos) << r.error;
  }
  const StoreStats stats = store->ReadStats(1000, 24);
  EXPECT_EQ(stats.logInfo + stats.nameUpdate + stats.consoleLog + stats.players, 0);
  EXPECT_TRUE(store->SubmitAndWait(LogInfoWrite{4, LogInfo{"d1", "Player Kill1", {}, {}}}).ok);
}

// Writes that arrive together share a commit; a group's results still go to their own writes.
TEST_P(StoreContract, ConcurrentWritesGetTheirOwnIds) {
  auto store = Open("Concurrent");
  constexpr int kWriters = 8, kEach = 50;
  std::vector<std::thread> writers;
  std::mutex m;
  std::set<std::int64_t> ids;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        // Submitted outside the lock, so that writes from different threads can overlap. The mutex
        // guards only the set of ids.
        const WriteResult r = store->SubmitAndWait(LogInfoWrite{
            i, LogInfo{"dev" + std::to_string(w), "Player Kill" + std::to_string(i + 1), {}, {}}});
        std::lock_guard lock(m);
        EXPECT_TRUE(r.ok) << r.error;
        ids.insert(r.rowId);
      }
    });
  }
  for (auto& t : writers) t.join();
  // The set drops duplicates, so a size of 400 proves that no two writes were given the same row
  // id.
  EXPECT_EQ(ids.size(), static_cast<size_t>(kWriters * kEach));
  const auto scores = store->HighScores(10);
  ASSERT_EQ(scores.size(), static_cast<size_t>(kWriters));
  // Each writer is its own device and counts up to 50, so a lower best score would mean a lost
  // write. Eight devices fit in the ten asked for.
  for (const auto& s : scores) EXPECT_EQ(s.playerKill, kEach);
  EXPECT_EQ(store->ReadStats(1000, 24).logInfo, kWriters * kEach);
}

// The string both selects the store in SetUp and names the test, so a change here must be made in
// SetUp too.
INSTANTIATE_TEST_SUITE_P(Stores, StoreContract, testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& info) { return info.param; });

}  // namespace
