/*
 * Finds a display on which the render tests can open a GL window, once per process. It first
 * starts a private Xvfb server, learns its display number through a pipe and points SDL at it
 * through environment variables. If no GL window opens there, the server is stopped and SDL's
 * offscreen driver is tried. The result carries a description that also gathers the reasons for
 * failure.
 */
#include "tests/render/test_display.h"

#include "engine/render/sdl_window.h"
#include "engine/render/window_app.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

// GL drivers keep a few allocations until the process ends; they are not ours to report.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

namespace render_testing {
namespace {

// Owns the server process: a positive mPid means there is a child still to be stopped and reaped.
class Xvfb {
 public:
  /// Starts Xvfb and waits (at most 15 s) for the display number it chose.
  bool Start(std::string& why) {
    int fds[2];
    // Close-on-exec drops both original ends in the server. The copy made by dup does not inherit
    // the flag, so that one stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
      why = "pipe failed";
      return false;
    }
    mPid = fork();
    if (mPid < 0) {
      why = "fork failed";
      return false;
    }
    if (mPid == 0) {
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      // The write end must survive exec: Xvfb writes the display number into it.
      const int fd = dup(fds[1]);
      const std::string fdText = std::to_string(fd);
      execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1280x800x24",
             "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      // Reached when exec fails. Unlike exit, _exit skips the exit handlers and stdio buffers
      // copied from the parent.
      _exit(127);
    }
    // While the parent held a write end, read could never report end of file after the child died.
    close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      // Waits in slices of 100 ms so that the deadline is checked even when nothing arrives.
      if (poll(&p, 1, 100) <= 0) continue;
      char c = 0;
      if (read(fds[0], &c, 1) != 1) break;  // Xvfb exited (not installed, or failed)
      if (c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      why = "Xvfb did not start (is the xvfb package installed?)";
      Stop();
      return false;
    }
    display = ":" + number;
    return true;
  }

  void Stop() {
    if (mPid <= 0) return;
    kill(mPid, SIGTERM);
    // Allows about 5 seconds (50 * 100 ms) for a clean exit before killing. Resetting mPid makes a
    // later call, such as the destructor's, do nothing.
    for (int i = 0; i < 50; ++i) {
      if (waitpid(mPid, nullptr, WNOHANG) == mPid) {
        mPid = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(mPid, SIGKILL);
    waitpid(mPid, nullptr, 0);
    mPid = -1;
  }

  ~Xvfb() { Stop(); }

  std::string display;

 private:
  pid_t mPid = -1;
};

/// Whether a GL 3.3 window really opens (video may start while GL cannot, say without EGL).
bool GlWindowOpens(std::string& why) {
  if (!engine::render::DisplayAvailable()) {
    why = "SDL video does not start";
    return false;
  }
  try {
    engine::render::SdlWindow probe("display probe", 64, 64, false);
    return true;
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
}

TestDisplay Setup(Xvfb& xvfb) {
  TestDisplay d;
  std::string why;
  if (xvfb.Start(why)) {
    // The environment must be set before the probe starts SDL video, which reads it to choose a
    // driver and display.
    setenv("DISPLAY", xvfb.display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    std::string glWhy;
    if (GlWindowOpens(glWhy)) {
      d.available = true;
      d.description = "Xvfb " + xvfb.display;
      return d;
    }
    why = "no GL window on Xvfb " + xvfb.display + ": " + glWhy;
    xvfb.Stop();
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string offscreenWhy;
  if (GlWindowOpens(offscreenWhy)) {
    d.available = true;
    d.description = "offscreen (" + why + ")";
    return d;
  }
  d.description = why + "; SDL's offscreen driver gives none either: " + offscreenWhy;
  return d;
}

}  // namespace

const TestDisplay& EnsureDisplay() {
  // Declared before the result because Setup needs it. Being static, the server lives until the
  // process exits, and its destructor then stops it.
  static Xvfb xvfb;
  static const TestDisplay display = Setup(xvfb);
  return display;
}

bool UnderCi() {
  const char* ci = std::getenv("CI");
  if (ci == nullptr) return false;
  const std::string v = ci;
  // The comparison is case-sensitive, so "False" still counts as CI.
  return !v.empty() && v != "0" && v != "false";
}

}  // namespace render_testing
