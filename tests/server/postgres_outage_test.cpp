// The server on PostgreSQL when the database goes away: writes are answered 503 (never 200 for
// a record that was not stored), the outage is logged once, and the server reconnects by
// itself when the database is back.
#include "server/store.h"

#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <thread>

#include "private_services.h"
#include "server_test_support.h"

namespace {

using namespace server_test;

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PostgresOutage, WritesAre503UntilTheDatabaseIsBackAndNothingAnsweredIsLost) {
  std::string why;
  auto pg = PrivatePostgres::StartWithDatabase("arcane", why);
  if (!pg) GTEST_SKIP() << why;

  server::ServerOptions options;
  options.port = 0;
  options.dbPath = pg->Url("arcane");
  options.threads = 2;
  server::Server srv(options);
  srv.Start();
  const unsigned short port = srv.port();
  int stored = 0;
  const auto post = [&](int kills) {
    const int status = Request(port, "POST", "/api/logInfo",
                               LogInfoJson("d1", "Player Kill" + std::to_string(kills)))
                           .status;
    stored += status == 200;
    return status;
  };
  ASSERT_EQ(post(1), 200);

  testing::internal::CaptureStderr();
  pg->Kill();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(post(2), 503);
  EXPECT_EQ(Request(port, "GET", "/api/highScore").status, 503);
  EXPECT_FALSE(srv.store().available());

  std::string error;
  ASSERT_TRUE(pg->Restart(error)) << error;
  // The writer retries with back-off (at most 5 s apart).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  int status = 0;
  while (status != 200 && std::chrono::steady_clock::now() < deadline) {
    status = post(7);
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(status, 200) << log;
  EXPECT_EQ(Occurrences(log, "store: lost the database"), 1u) << log;
  EXPECT_EQ(Occurrences(log, "is back after"), 1u) << log;
  std::cerr << log;

  const HttpResponse scores = Request(port, "GET", "/api/highScore");
  EXPECT_EQ(scores.status, 200);
  EXPECT_NE(scores.body.find("\"playerKill\":7"), std::string::npos) << scores.body;
  EXPECT_EQ(srv.store().ReadStats(server::NowMs(), 24).logInfo, stored);
  srv.Stop();
}

// A database that cannot be reached at start is an error naming it, without its password.
TEST(PostgresOutage, UnreachableAtStartNamesTheDatabaseWithoutThePassword) {
  const unsigned short closed = FreeLoopbackPort();
  const std::string url = "postgresql://arcane:s3cret@127.0.0.1:" + std::to_string(closed) + "/x";
  try {
    server::Store store({url});
    FAIL() << "opened a database nobody serves";
  } catch (const server::StoreError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("postgresql://arcane@127.0.0.1:" + std::to_string(closed) + "/x"),
              std::string::npos)
        << message;
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
  }
}

}  // namespace
