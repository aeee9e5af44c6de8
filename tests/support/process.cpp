/*
 * Starts programs with posix_spawn, collects their exit status and probes loopback ports.
 * RunProcess and ChildProcess both describe the child's standard streams as file actions and hand
 * them to Spawn, which builds the argument and environment arrays. RunProcess reads a pipe until
 * it ends or time runs out, while ChildProcess sends output to a log and polls for the exit. Both
 * turn the wait status into one number through DecodeStatus.
 */
#include "tests/support/process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace testing_support {
namespace {

// The pointers lead into the given strings, which must outlive the result and stay unchanged. The
// closing null marks the end of the array for posix_spawn.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

/// The parent's environment with `extra` ("NAME=value") added; an extra name replaces the
/// parent's value (a lookup takes the first match, so a duplicate would not).
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  const auto named = [&extra](const char* entry) {
    const std::string_view e(entry);
    for (const std::string& x : extra) {
      const std::size_t eq = x.find('=');
      // Compares the name with its '=': for "HOME=/tmp" eq is 4, so the five characters "HOME="
      // must match and "HOMEPAGE=x" is kept. An extra without '=' replaces nothing.
      if (eq != std::string::npos && e.size() > eq && e.substr(0, eq + 1) == x.substr(0, eq + 1)) {
        return true;
      }
    }
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!named(*e)) env.emplace_back(*e);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// argv needs at least one element, and argv[0] must be a path, since posix_spawn does not search
// PATH.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            posix_spawn_file_actions_t* actions) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = Environment(extraEnv);
  auto cargs = CStrings(args);
  auto cenv = CStrings(env);
  pid_t pid = -1;
  // posix_spawn returns the error number itself, so the message is built from rc and not errno.
  const int rc = posix_spawn(&pid, cargs[0], actions, nullptr, cargs.data(), cenv.data());
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

// An exit with 3 gives 3; death by SIGKILL (9) gives 128 + 9 = 137, as shells report it.
int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::filesystem::path BuiltBinary(const std::string& relative) {
  const char* dir = std::getenv("ARCANE_BINARY_DIR");
  if (dir == nullptr) throw std::runtime_error("ARCANE_BINARY_DIR is not set (run through ctest)");
  return std::filesystem::path(dir) / relative;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                         const std::vector<std::string>& env) {
  int pipeFds[2];
  // Close-on-exec keeps the original pipe ends out of the child; the dup2 copies on 1 and 2 do not
  // carry the flag and stay open.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  // A child that reads its input gets end of file at once instead of waiting on the test's
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  try {
    pid = Spawn(argv, env, &actions);
  } catch (...) {
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[0]);
    close(pipeFds[1]);
    throw;
  }
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, read would never report end of file and each run would last
  // until the limit.
  close(pipeFds[1]);

  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  for (;;) {
    // Worked out afresh each round, so steady output cannot stretch the limit: after 59 s of 60,
    // poll waits at most 1,000 ms.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd p{pipeFds[0], POLLIN, 0};
    // A time-out or an interrupted poll goes back to the deadline check.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = read(pipeFds[0], buf, sizeof buf);
    if (n <= 0) break;
    result.output.append(buf, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  // Reaps the child, killed or not, so no zombie stays behind.
  waitpid(pid, &status, 0);
  result.exitCode = result.timedOut ? -1 : DecodeStatus(status);
  return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& log,
                           const std::vector<std::string>& env) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Actions run in the order added: stdout must already be the log when stderr is copied from it.
  // Sharing one open file also keeps the two from overwriting each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  try {
    mPid = Spawn(argv, env, &actions);
  } catch (...) {
    posix_spawn_file_actions_destroy(&actions);
    throw;
  }
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (mPid > 0 && running()) Stop(SIGTERM);
}

// Also reaps: the first call after the exit stores the code and clears mPid, because the system
// may give a reaped PID to another process.
bool ChildProcess::running() {
  if (mPid <= 0) return false;
  int status = 0;
  const pid_t r = waitpid(mPid, &status, WNOHANG);
  if (r == mPid) {
    mExit = DecodeStatus(status);
    mPid = -1;
    return false;
  }
  return r == 0;
}

int ChildProcess::Stop(int signal) {
  // Already reaped: returns the stored code and sends no signal.
  if (mPid <= 0) return mExit;
  kill(mPid, signal);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      // running() has just returned true, so the child is not reaped and mPid still names it. The
      // result is then 137.
      kill(mPid, SIGKILL);
      int status = 0;
      waitpid(mPid, &status, 0);
      mExit = DecodeStatus(status);
      mPid = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return mExit;
}

int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname then writes the chosen port into addr.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    throw std::runtime_error("no free loopback port");
  }
  close(fd);
  return ntohs(addr.sin_port);
}

// Tries at least once if limit is positive, with a new socket each time and 20 ms between tries. A
// success is a real connection, closed at once, which the server will see.
bool WaitForPort(int port, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace testing_support
