// Recorded sessions. `--record FILE` plays a session (in a window or headless, by a person or the
// autoplay driver) on the simulated clock, offline, on a fresh in-memory profile, and writes its
// seed, its level and every input with the frame it came in; `--replay FILE` plays the inputs
// back headless in the same frames and prints the end state's hash, which matches the recorded
// one. Main thread.
#pragma once

#include "engine/input/input_tape.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace sim {

struct Recording {
  std::uint64_t seed = 5489u;
  /// Level started from the menu ("" for the menu alone).
  std::string level;
  /// Whether shown advertisements closed themselves.
  bool adsCloseThemselves = true;
  std::vector<engine::InputEvent> events;
  /// Frames the session ran.
  int frames = 0;
  std::uint64_t hash = 0;
};

/// A recording file that cannot be read; what() names the file and the line.
class RecordingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Frames a recording may run past its last input; more is refused as damage.
inline constexpr int kMaxTailFrames = 60 * 60 * 60;

/// Writes under a temporary name and renames into place; throws std::runtime_error naming the
/// path and the system's reason when it cannot be written.
void WriteRecording(const std::filesystem::path& path, const Recording& recording);
/// Throws RecordingError naming the line of any field out of its range.
Recording ReadRecording(const std::filesystem::path& path);

struct SessionOptions {
  std::uint64_t seed = 5489u;
  std::string level;
  bool autoplay = false;
  /// Frames to run; negative runs until the autoplayed level ends or a stop signal.
  int frames = -1;
  /// Runs the session in a window until it closes; null plays headless.
  std::function<int(engine::Engine&)> window;
};

/// The engine of a session, set up as a recording and its replay both need it (`serverUrl`
/// refuses connections: sessions are offline).
std::unique_ptr<engine::Engine> MakeSessionEngine(std::uint64_t seed, const std::string& serverUrl,
                                                  bool adsCloseThemselves);

/// The window's Escape key in a recorded session: the level's settings menu opens or closes, and
/// the press is on the tape.
void PressEscape(engine::Engine& engine);

/// Plays and records a session into `file`. Returns the exit code.
int RecordMain(const SessionOptions& options, const std::filesystem::path& file);
/// Plays `file` back headless, prints the hash and whether it matches. Returns the exit code
/// (1 when it differs).
int ReplayMain(const std::filesystem::path& file);

struct ReplayResult {
  std::uint64_t hash = 0;
  int frames = 0;
  /// Stick inputs whose stick was not there.
  int missed = 0;
  /// Cut short by `stop`.
  bool stopped = false;
};
/// Plays `recording` back on a fresh engine; stops early once `stop` reads true. `onFrame` hears
/// the frame count after each frame. Throws RecordingError when its level is not one of this game.
ReplayResult Replay(const Recording& recording, const std::atomic<bool>* stop = nullptr,
                    const std::function<void(int)>& onFrame = {});

}  // namespace sim
