// Nothing accepted is lost: the built arcane-server binary is stopped by SIGTERM or SIGINT after
// answering writes, or by SIGKILL while writes are in flight, and the database still holds every
// answered record. A
// graceful stop also answers requests in flight and closes WebSockets with "going away".
#include "server/store.h"

#include <boost/beast/websocket.hpp>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "server_test_support.h"

namespace {

using namespace server_test;

// The build's arcane-server: from ARCANE_BINARY_DIR when ctest sets it, else next to this test
// binary's folder (build/<preset>/tests/server_tests -> build/<preset>/server/arcane-server).
std::string ServerBinary() {
  if (const char* dir = std::getenv("ARCANE_BINARY_DIR")) {
    return std::string(dir) + "/server/arcane-server";
  }
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "server" / "arcane-server").string();
}

// The server binary as a child process; stderr is collected by a reader thread.
class ServerProcess {
 public:
  explicit ServerProcess(const std::string& db) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    mPid = ::fork();
    if (mPid == 0) {
      ::dup2(fds[1], 2);
      const std::string bin = ServerBinary();
      ::execl(bin.c_str(), bin.c_str(), "--port", "0", "--db", db.c_str(), "--threads", "2",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    mReader = std::thread([this, fd = fds[0]] {
      char buf[4096];
      for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        std::lock_guard lock(mMutex);
        mErr.append(buf, static_cast<size_t>(n));
      }
      ::close(fd);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
    while (std::chrono::steady_clock::now() < deadline) {
      std::smatch m;
      const std::string err = Stderr();
      if (std::regex_search(err, m, listening)) {
        mPort = static_cast<unsigned short>(std::stoi(m[1]));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string err = Stderr();
    Kill();  // the destructor does not run for a throwing constructor
    throw std::runtime_error("server " + ServerBinary() + " did not start: " + err);
  }
  ~ServerProcess() { Kill(); }
  void Kill() {
    if (mPid > 0 && !mReaped) {
      ::kill(mPid, SIGKILL);
      ::waitpid(mPid, nullptr, 0);
      mReaped = true;
    }
    if (mReader.joinable()) mReader.join();
  }
  unsigned short port() const { return mPort; }
  std::string Stderr() {
    std::lock_guard lock(mMutex);
    return mErr;
  }
  /// Sends `signal` and waits (10 s at most) for the exit; the wait status, or -1 on time-out.
  int SignalAndWait(int signal) {
    ::kill(mPid, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(mPid, &status, WNOHANG) == mPid) {
        mReaped = true;
        if (mReader.joinable()) mReader.join();
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  pid_t mPid = -1;
  bool mReaped = false;
  unsigned short mPort = 0;
  std::thread mReader;
  std::mutex mMutex;  // guards mErr
  std::string mErr;
};

std::string KeepAlivePost(const std::string& body) {
  return "POST /api/logInfo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Posts `count` records on one keep-alive connection; returns how many were answered 200.
int PostRecords(unsigned short port, int count, const std::string& device) {
  RawConnection c(port);
  int ok = 0;
  for (int i = 0; i < count; ++i) {
    c.Send(KeepAlivePost(LogInfoJson(device, "Player Kill" + std::to_string(i + 1))));
    if (c.ReadResponse().status == 200) ++ok;
  }
  return ok;
}

std::int64_t StoredRecords(const std::string& db) {
  server::Store store({db});
  return store.ReadStats(server::NowMs(), 24).logInfo;
}

struct StopCase {
  const char* name;
  int signal;
};

const StopCase kStops[] = {
    {"sigterm", SIGTERM},
    {"sigint", SIGINT},
};

class StopTest : public testing::TestWithParam<StopCase> {};

TEST_P(StopTest, AnsweredRecordsSurvive) {
  const StopCase& c = GetParam();
  TempDir dir;
  const std::string db = dir.File("arcane.db");
  int answered = 0;
  {
    ServerProcess proc(db);
    answered = PostRecords(proc.port(), 40, "phone-1");
    ASSERT_EQ(answered, 40);
    const int status = proc.SignalAndWait(c.signal);
    ASSERT_NE(status, -1) << "server did not exit: " << proc.Stderr();
    const std::string err = proc.Stderr();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
    const std::string stopLine =
        std::string("stopped on ") + (c.signal == SIGTERM ? "SIGTERM" : "SIGINT") + ": 40 requests";
    EXPECT_NE(err.find(stopLine), std::string::npos) << err;
  }
  EXPECT_EQ(StoredRecords(db), answered);
  // And the high score derived from them is there on the next start.
  server::Store store({db});
  EXPECT_EQ(store.HighScores(10).at(0).playerKill, 40);
}

INSTANTIATE_TEST_SUITE_P(Server, StopTest, testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

// The event infos of every stored telemetry record.
std::set<std::string> StoredEventInfos(const std::string& db) {
  sqlite3* conn = nullptr;
  std::set<std::string> infos;
  if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(conn, "SELECT event_info FROM log_info", -1, &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      if (auto* text = sqlite3_column_text(stmt, 0))
        infos.emplace(reinterpret_cast<const char*>(text));
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(conn);
  return infos;
}

// Blocks until `count` reaches `target`; false when `limit` passed first.
bool WaitFor(const std::atomic<int>& count, int target, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (count < target) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// SIGKILL lands while clients still post: every record that was answered is in the database,
// whatever was in flight.
TEST(KillStop, AnsweredRecordsSurviveAKillInFlight) {
  TempDir dir;
  const std::string db = dir.File("arcane.db");
  constexpr int kClients = 6;
  std::mutex mutex;  // guards answered
  std::vector<std::string> answered;
  std::atomic<int> count{0};
  {
    ServerProcess proc(db);
    std::vector<std::thread> clients;
    for (int t = 0; t < kClients; ++t) {
      clients.emplace_back([&, t] {
        RawConnection c(proc.port());
        for (int i = 0; i < 5000; ++i) {
          const std::string info = "c" + std::to_string(t) + "-" + std::to_string(i);
          if (!c.Send(KeepAlivePost(LogInfoJson("dev" + std::to_string(t), "Main Menu", info)))) {
            break;
          }
          if (c.ReadResponse(std::chrono::seconds(2)).status != 200) break;
          std::lock_guard lock(mutex);
          answered.push_back(info);
          ++count;
        }
      });
    }
    const bool reached = WaitFor(count, 300, std::chrono::seconds(20));
    const int status = proc.SignalAndWait(SIGKILL);
    for (auto& c : clients) c.join();
    ASSERT_TRUE(reached) << "only " << count << " posts answered: " << proc.Stderr();
    ASSERT_TRUE(status != -1 && WIFSIGNALED(status));
  }
  const std::set<std::string> stored = StoredEventInfos(db);
  for (const std::string& info : answered) EXPECT_TRUE(stored.contains(info)) << info;
  // Posts that were still going when the kill came: some requests were in flight.
  EXPECT_LT(answered.size(), size_t{kClients} * 5000);
}

TEST(GracefulStop, ClosesWebSocketsAsGoingAway) {
  TempDir dir;
  ServerProcess proc(dir.File("arcane.db"));
  WsClient client(proc.port());
  ASSERT_TRUE(client.ConnectStomp());
  ASSERT_TRUE(client.Subscribe("sub-0", "/topic"));
  std::thread stopper([&] { proc.SignalAndWait(SIGTERM); });
  EXPECT_TRUE(client.ExpectClose());
  EXPECT_EQ(client.closeCode(), static_cast<int>(boost::beast::websocket::close_code::going_away));
  stopper.join();
}

TEST(GracefulStop, RequestsInFlightAreAnsweredAndKept) {
  TempDir dir;
  server::ServerOptions options;
  options.port = 0;
  options.dbPath = dir.File("arcane.db");
  options.threads = 2;
  auto srv = std::make_unique<server::Server>(options);
  srv->Start();
  const unsigned short port = srv->port();

  constexpr int kClients = 8;
  std::atomic<int> answered{0};
  std::atomic<bool> go{true};
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t) {
    clients.emplace_back([&, t] {
      RawConnection c(port);
      for (int i = 0; i < 10000 && go; ++i) {
        if (!c.Send(KeepAlivePost(LogInfoJson("dev" + std::to_string(t), "Main Menu")))) break;
        const HttpResponse r = c.ReadResponse();
        if (r.status != 200) break;
        ++answered;
        // A graceful stop ends keep-alive: the answer says so and the connection closes.
        if (r.Header("connection") == "close") break;
      }
    });
  }
  const bool reached = WaitFor(answered, 200, std::chrono::seconds(20));
  srv->Stop();
  go = false;
  for (auto& c : clients) c.join();
  srv.reset();
  ASSERT_TRUE(reached) << "only " << answered << " posts answered";
  // Every answered record is stored; a request whose answer was cut off may be stored too.
  EXPECT_GE(StoredRecords(options.dbPath), answered.load());
  EXPECT_LE(StoredRecords(options.dbPath), answered.load() + kClients);
}

}  // namespace
