// The server on PostgreSQL when the database goes away: writes are answered 503 (never 200 for
// a record that was not stored), the outage is logged once, and the server reconnects by
// itself when the database is back.
#include "server/store.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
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

// The event infos stored in the database at `url`, read past the server.
std::set<std::string> StoredInfos(const std::string& url) {
  std::set<std::string> infos;
  PGconn* c = PQconnectdb(url.c_str());
  PGresult* r = PQexec(c, "SELECT event_info FROM log_info WHERE event_info IS NOT NULL");
  for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i) {
    infos.insert(PQgetvalue(r, i, 0));
  }
  PQclear(r);
  PQfinish(c);
  return infos;
}

// The database is stopped in a hurry (an immediate shutdown) while clients post, and started
// again. Every answer tells the truth (200 stored, 503 not stored; the outcome of a commit cut off
// before its answer is unknown, 504), the outage makes one line when it starts and one when it
// ends, whatever the database says on its way out is a line of the log like any other, and the
// first read after it is answered, not failed on a connection from before the restart.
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
  std::mutex mutex;                              // guards the answers
  std::map<int, std::set<std::string>> answers;  // by status: the event infos
  std::atomic<int> next{0};
  const auto post = [&](int kills) {
    const std::string info = "post-" + std::to_string(next++);
    const int status = Request(port, "POST", "/api/logInfo",
                               LogInfoJson("d1", "Player Kill" + std::to_string(kills), info))
                           .status;
    std::lock_guard lock(mutex);
    answers[status].insert(info);
    return status;
  };
  ASSERT_EQ(post(1), 200);
  // A read now leaves the read connection open across the restart.
  ASSERT_EQ(Request(port, "GET", "/api/highScore").status, 200);

  testing::internal::CaptureStderr();
  // Clients keep posting while the database stops under them.
  std::atomic<bool> posting{true};
  std::vector<std::thread> clients;
  for (int t = 0; t < 4; ++t) {
    clients.emplace_back([&] {
      for (int i = 0; i < 2000 && posting; ++i) post(2);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pg->StopImmediately();
  posting = false;
  for (auto& c : clients) c.join();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(post(2), 503);
  EXPECT_FALSE(srv.store().available());

  std::string error;
  ASSERT_TRUE(pg->Restart(error)) << error;
  // The writer retries with back-off (at most 5 s apart).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (status != 200 && std::chrono::steady_clock::now() < deadline) {
    status = post(7);
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const HttpResponse scores = Request(port, "GET", "/api/highScore");
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(status, 200) << log;
  EXPECT_EQ(scores.status, 200) << scores.body << log;
  EXPECT_NE(scores.body.find("\"playerKill\":7"), std::string::npos) << scores.body;
  EXPECT_EQ(Occurrences(log, "store: lost the database"), 1u) << log;
  EXPECT_EQ(Occurrences(log, "is back after"), 1u) << log;
  const std::regex prefixed(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ arcane-server (info|warning|error): .*)");
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(std::regex_match(line, prefixed))
        << "a log line without the log's prefix: " << line;
  }
  std::cerr << log;

  const std::set<std::string> stored = StoredInfos(pg->Url("arcane"));
  for (const std::string& info : answers[200]) EXPECT_TRUE(stored.contains(info)) << info;
  for (const std::string& info : answers[503]) EXPECT_FALSE(stored.contains(info)) << info;
  for (const auto& [code, infos] : answers) {
    EXPECT_TRUE(code == 200 || code == 503 || code == 504) << code << " for " << infos.size();
  }
  std::cerr << "answers: " << answers[200].size() << " stored, " << answers[503].size()
            << " not stored, " << answers[504].size() << " unknown (of which "
            << std::count_if(answers[504].begin(), answers[504].end(),
                             [&](const std::string& i) { return stored.contains(i); })
            << " stored)\n";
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
