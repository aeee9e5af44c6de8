// Runs the project's real binaries from tests: one-shot runs with captured output and a time
// limit, and long-lived children (servers) stopped by their own PID.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

/// Path of a built binary, from the build folder ctest passes in ARCANE_BINARY_DIR.
std::filesystem::path BuiltBinary(const std::string& relative);

struct ProcessResult {
  int exitCode = -1;   // -1 when killed for running past the limit
  std::string output;  // stdout and stderr together, in order
  bool timedOut = false;
};

/// Runs `argv` to completion (killed after `limit`), with `env` added to the environment.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         std::chrono::milliseconds limit = std::chrono::seconds(60),
                         const std::vector<std::string>& env = {});

/// A child process that lives until Stop() or destruction (SIGTERM, then SIGKILL after 5 s), its
/// output in `log`, with `env` added to the environment.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& log,
                        const std::vector<std::string>& env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return mPid; }
  bool running();
  /// Sends `signal` and waits for the exit; returns the exit code (or 128 + signal).
  int Stop(int signal = 15);

 private:
  pid_t mPid = -1;
  int mExit = -1;
};

/// A TCP port on 127.0.0.1 that was free a moment ago.
int FreeLoopbackPort();
/// True once something accepts connections on 127.0.0.1:`port`, waiting up to `limit`.
bool WaitForPort(int port, std::chrono::milliseconds limit);

}  // namespace testing_support
