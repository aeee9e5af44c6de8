// Several server instances on one PostgreSQL commit groups that touch the same players at the
// same moment. Each must take the players' row locks in one order: otherwise two groups lock
// them crosswise and deadlock, which PostgreSQL breaks only after a second by failing one of
// them, so its writes wait that second and are then committed one by one.
#include "server/postgres_engine.h"

#include <gtest/gtest.h>

#include <thread>

#include "private_services.h"
#include "server_test_support.h"

namespace {

using namespace server_test;

TEST(PostgresLockOrder, InstancesWritingTheSamePlayersNeverDeadlock) {
  std::string why;
  auto pg = PrivatePostgres::StartWithDatabase("arcane", why);
  if (!pg) GTEST_SKIP() << why;
  server::PostgresEngine first(pg->Url("arcane"));
  server::PostgresEngine second(pg->Url("arcane"));

  // Every group raises each device's best, so each one updates every player row; the two
  // instances meet the devices in opposite orders.
  constexpr int kDevices = 8, kGroups = 150;
  const auto run = [&](server::PostgresEngine& engine, bool reversed) {
    for (int g = 0; g < kGroups; ++g) {
      std::vector<server::Write> writes;
      for (int d = 0; d < kDevices; ++d) {
        const int device = reversed ? kDevices - 1 - d : d;
        writes.push_back(server::LogInfoWrite{
            g, server::LogInfo{
                   "dev" + std::to_string(device), "Player Kill" + std::to_string(g + 1), {}, {}}});
      }
      std::vector<server::WriteResult> results(writes.size());
      engine.CommitGroup(writes, results);
      for (const auto& r : results) ASSERT_TRUE(r.ok) << r.error;
    }
  };
  std::thread a([&] { run(first, false); });
  std::thread b([&] { run(second, true); });
  a.join();
  b.join();

  const std::string log = pg->Log();
  EXPECT_EQ(log.find("deadlock detected"), std::string::npos) << log.substr(0, 2000);
  const auto scores = first.HighScores(kDevices);
  ASSERT_EQ(scores.size(), static_cast<size_t>(kDevices));
  for (const auto& s : scores) EXPECT_EQ(s.playerKill, kGroups);
  EXPECT_EQ(first.ReadStats(0, 1).logInfo, 2 * kDevices * kGroups);
}

}  // namespace
