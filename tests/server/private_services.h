// Private PostgreSQL and RabbitMQ instances for the tests, and the arcane-server binary as a
// child process. Each service gets its own temp folder and free loopback ports, runs as a child
// of the test (as an unprivileged user when the tests run as root, which PostgreSQL requires),
// dies with the test process, and is stopped by its PID. Start() says why when the packages are
// not installed, so the test can skip with that reason.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server_test_support.h"

namespace server_test {

/// A free TCP port on 127.0.0.1 (bound once and released).
unsigned short FreeLoopbackPort();

/// A child process: argv and extra environment, output to `logFile` (or collected when empty).
class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> argv;
    std::vector<std::string> env;  // "KEY=VALUE" added to the test's environment
    std::string logFile;           // stdout and stderr go here; empty: kept in memory (Output)
    std::optional<uid_t> uid;      // run as this user (and gid) when set
    std::optional<gid_t> gid;
    std::string workDir;
  };
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  /// Starts the child; false (with `error` set) when fork or exec fails.
  bool Start(const Options& options, std::string& error);
  bool running();
  pid_t pid() const { return mPid; }
  /// SIGTERM, then SIGKILL after `grace`; returns the wait status (-1 if none was running).
  int Stop(std::chrono::milliseconds grace = std::chrono::seconds(10));
  /// Waits for the exit; past `limit` kills it. The wait status, or -1 when it was killed.
  int Wait(std::chrono::milliseconds limit);
  /// SIGKILL and reap.
  void Kill();
  /// What the child wrote, when it was collected in memory.
  std::string Output();

 private:
  int Reap(bool wait);
  pid_t mPid = -1;
  std::thread mReader;
  std::mutex mMutex;  // guards mOutput
  std::string mOutput;
};

/// A PostgreSQL server of its own: initdb in a temp folder, postgres on a free loopback port,
/// trust authentication for the user "arcane".
class PrivatePostgres {
 public:
  /// Null with `why` set when it cannot run here (the reason names the missing package).
  static std::unique_ptr<PrivatePostgres> Start(std::string& why);
  /// Start, then CreateDatabase(database); throws when the database cannot be created.
  static std::unique_ptr<PrivatePostgres> StartWithDatabase(const std::string& database,
                                                            std::string& why);
  ~PrivatePostgres();
  /// A URL for `database` (created first with CreateDatabase).
  std::string Url(const std::string& database) const;
  bool CreateDatabase(const std::string& database, std::string& error);
  /// Stops it (SIGINT, a fast shutdown), or kills it outright.
  void Stop();
  /// An immediate shutdown (SIGQUIT): every session is told it is terminated and ended at once,
  /// with no checkpoint, as when the database is stopped in a hurry.
  void StopImmediately();
  void Kill();
  /// Starts it again on the same folder and port; false with the log tail in `error`.
  bool Restart(std::string& error);
  unsigned short port() const { return mPort; }
  /// What the server has logged so far.
  std::string Log() const;

 private:
  PrivatePostgres() = default;
  bool Launch(std::string& error);
  TempDir mDir;
  std::string mBin;  // /usr/lib/postgresql/N/bin
  unsigned short mPort = 0;
  std::optional<uid_t> mUid;
  std::optional<gid_t> mGid;
  ChildProcess mProcess;
};

/// A RabbitMQ node of its own with the STOMP plugin: a private node name, Erlang port mapper,
/// data and config folder, listening on loopback only. Start-up takes a few seconds (a minute or
/// more on a loaded machine).
class PrivateRabbit {
 public:
  static std::unique_ptr<PrivateRabbit> Start(std::string& why);
  ~PrivateRabbit();
  std::string StompUrl() const;
  unsigned short stompPort() const { return mStompPort; }
  void Stop();
  /// Kills the node outright (SIGKILL), as a crash would.
  void Kill() { mNode.Kill(); }
  bool Restart(std::string& error);

 private:
  PrivateRabbit() = default;
  bool Launch(std::string& error);
  TempDir mDir;
  unsigned short mStompPort = 0, mEpmdPort = 0, mDistPort = 0;
  ChildProcess mEpmd;
  ChildProcess mNode;
};

/// The built arcane-server binary as a child process with the given extra flags; it listens on
/// a free loopback port, read from its start line.
class ServerChild {
 public:
  /// Starts and waits (30 s at most) for the start line; false with its output in `error`.
  bool Start(const std::vector<std::string>& flags, std::string& error);
  unsigned short port() const { return mPort; }
  ChildProcess& process() { return mProcess; }
  std::string Output() { return mProcess.Output(); }

 private:
  ChildProcess mProcess;
  unsigned short mPort = 0;
};

/// Path of the build's arcane-server.
std::string ArcaneServerBinary();

}  // namespace server_test
