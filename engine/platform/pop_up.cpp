// Pop-ups through notify-send, when a desktop notification daemon runs.
#include "engine/platform/pop_up.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace engine {
namespace {

// Runs `argv` without a shell (nothing in it is interpreted), bounded to 2 s by timeout(1), and
// returns its exit status (-1 when it could not run) with its standard output in `out`.
int Run(std::vector<std::string> argv, std::string* out = nullptr) {
  argv.insert(argv.begin(), {"timeout", "2"});
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  if (out != nullptr && pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (out != nullptr) {
    close(pipeFds[1]);
    if (rc == 0) {
      char buf[512];
      ssize_t n;
      while ((n = read(pipeFds[0], buf, sizeof buf)) > 0 && out->size() < 4096) {
        out->append(buf, static_cast<std::size_t>(n));
      }
    }
    close(pipeFds[0]);
  }
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A desktop notification daemon owns this name on the session bus.
bool DaemonRunning() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return false;
  std::string reply;
  const int rc = Run({"dbus-send", "--session", "--print-reply", "--reply-timeout=500",
                      "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.Notifications"},
                     &reply);
  return rc == 0 && reply.find("boolean true") != std::string::npos;
}

}  // namespace

void ShowPopUp(const std::string& title, const std::string& text) {
  if (DaemonRunning()) Run({"notify-send", "--app-name=Arcane Arena", title, text});
}

}  // namespace engine
