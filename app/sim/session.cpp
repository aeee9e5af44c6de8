/*
 * Plays a game session while its inputs are taped, saves the tape as a text file of one record per
 * line, and plays such a file back headless to compare the end states by hash. Recording and
 * replay have to go through the same states for the hashes to agree, so both build the engine
 * through MakeSessionEngine, start in the same scene and, when headless, step by the same frame
 * length. On replay the text is parsed and range-checked first; then one cursor over the events is
 * advanced from two places, inside a frame's Update and between frames. The stop flag is shared by
 * the record and replay commands, so one process runs one of them at a time.
 */
#include "app/sim/session.h"

#include "app/sim/match.h"
#include "app/sim/numbers.h"
#include "app/sim/output_file.h"
#include "app/sim/progress_bar.h"
#include "app/sim/state_hash.h"
#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/input/input_actions.h"
#include "engine/platform/audio.h"
#include "engine/ui/input_replay.h"
#include "game/autoplay/autoplay_driver.h"
#include "game/autoplay/level_launcher.h"
#include "game/autoplay/menu_autoplay.h"
#include "game/menus/menu_handler.h"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sim {
namespace {

using engine::InputEvent;
using engine::InputKind;

// At namespace scope because std::signal takes a plain function pointer, so the handlers cannot
// capture anything. The loops read it between frames, which lets a frame already begun run to its
// end.
std::atomic<bool> gStop{false};

// Compared with the whole first line. The file is read in binary, so a copy whose line ends were
// turned into CR LF keeps the '\r' and is refused.
constexpr std::string_view kMagic = "arcane-arena recording 1";

/// The frame length a window gives a simulated clock, used headless too so both agree.
float FrameSeconds(engine::Engine& e) {
  // A rate of zero or less means no fixed target and would give a useless step, so 60 stands in:
  // 1/60, about 0.0167 seconds. The headless loops ask again before each Step, so a rate changed
  // by the game takes effect in the next frame.
  const int rate = e.time().targetFrameRate;
  return 1.0f / static_cast<float>(rate > 0 ? rate : 60);
}

// The fewest digits that read back as the same float (what std::to_chars writes, which some
// standard libraries lack for floating point).
std::string Float(float v) {
  char buf[32];
  for (int digits = 1;; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
    // Nine significant digits are enough to identify a float, so the search ends there; a NaN,
    // which equals nothing, leaves by the same limit. 0.1f returns "0.1" after one digit, while
    // one third needs eight, "0.33333334".
    if (digits >= 9 || std::strtof(buf, nullptr) == v) return buf;
  }
}

// The whole text as a float ("inf" and "nan" too: the line's checks refuse those by name).
bool ParseFloat(const std::string& text, float& out) {
  // Without this, strtof would consume nothing, the end test below would compare equal, and an
  // empty field would pass as zero.
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtof(text.c_str(), &end);
  // Trailing characters make the number invalid: "1.5x" stops at the x and is refused.
  return end == text.c_str() + text.size();
}

// Keeps an event on one line of the recording, since the reader splits the file at newlines. The
// backslash is escaped too; otherwise text that really holds a backslash followed by n would come
// back as a newline.
std::string EscapeText(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// Inverse of EscapeText. Pairs are consumed from left to right, so an escaped backslash followed
// by n gives a backslash and an n, not a newline. An unknown escape yields its second character,
// and a lone backslash at the end is kept.
std::string UnescapeText(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The largest window side a recording may set.
constexpr int kMaxScreenSide = 16384;

bool Flag(int v) { return v == 0 || v == 1; }

/// Why `e` cannot be fed to the game, or empty when it can: each field in the range its entry
/// point takes, so a damaged or crafted line never reaches an array index or a cast.
std::string CheckEvent(const InputEvent& e) {
  using engine::GamepadAxis;
  using engine::GamepadButton;
  using engine::KeyCode;
  // The kind must already be known to be in range here: the switch below accepts a value it does
  // not list.
  if (e.frame < 0) return "negative frame";
  if (!std::isfinite(e.x) || !std::isfinite(e.y)) return "a number that is not finite";
  const auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  switch (e.kind) {
    case InputKind::Key:
      if (!engine::IsValid(static_cast<KeyCode>(e.n))) return "unknown key " + std::to_string(e.n);
      break;
    case InputKind::GamepadAxis:
      if (!engine::IsValid(static_cast<GamepadAxis>(e.n))) {
        return "unknown gamepad axis " + std::to_string(e.n);
      }
      break;
    case InputKind::GamepadButton:
      if (!engine::IsValid(static_cast<GamepadButton>(e.n))) {
        return "unknown gamepad button " + std::to_string(e.n);
      }
      break;
    case InputKind::Spell:
      if (!in(e.n, 0, engine::InputActions::kSpellSlots - 1)) {
        return "unknown spell slot " + std::to_string(e.n);
      }
      break;
    case InputKind::Pointer:
    case InputKind::Jump:
    case InputKind::Sprint:
      if (!Flag(e.n)) return "a flag that is not 0 or 1";
      break;
    case InputKind::ScreenSize:
      // The two sides travel in different fields, one as the integer n and the other as the float
      // x, so both are tested against the same bounds.
      if (!in(e.n, 1, kMaxScreenSide) || !(e.x >= 1 && e.x <= kMaxScreenSide)) {
        return "a screen size outside 1 to " + std::to_string(kMaxScreenSide);
      }
      break;
    case InputKind::StickDrag:
    case InputKind::StickEnd:
    case InputKind::StickClick:
      // The text identifies the stick for these kinds, so an empty one could not be matched to
      // anything.
      if (e.text.empty()) return "a stick input without its stick";
      break;
    default:
      break;
  }
  return {};
}

// Shared by PressEscape and the replay's Feed, so a live press and a replayed one take the same
// path. In a scene without a menu handler it does nothing.
void ToggleSettings(engine::Engine& e) {
  if (auto* settings = e.FindObjectOfType<game::MenuHandler>()) settings->toggleSettingsMenu();
}

/// Feeds the inputs due at this point of the replay: `inFrame` true during a frame's Update
/// (where the drivers that made them acted), false between frames.
struct Feed {
  // Borrowed, not owned: the list must outlive the frames that are fed and must be set before Run,
  // which does not test it.
  const std::vector<InputEvent>* events = nullptr;
  // Index of the first event not yet fed. It moves forward only, so an event is fed at most once,
  // whichever of the two callers reaches it.
  std::size_t next = 0;
  int missed = 0;

  void Run(engine::Engine& e, bool inFrame) {
    const int frame = e.time().frameCount();
    while (next < events->size()) {
      const InputEvent& ev = (*events)[next];
      // With the count at 10, an Update takes what is left from frame 9 and earlier plus the
      // in-frame events of frame 10. An event of frame 10 that came between frames waits for the
      // call after the Step.
      const bool due =
          inFrame ? ev.frame < frame || (ev.frame == frame && ev.inFrame) : ev.frame <= frame;
      // Stops at the first event that is not due, even if a later one would be, so the inputs keep
      // their recorded order.
      if (!due) break;
      // Escape has no ReplayInput path here; it goes to the settings menu and counts as applied
      // whether or not a menu was found.
      const bool applied =
          ev.kind == InputKind::Escape ? (ToggleSettings(e), true) : engine::ReplayInput(e, ev);
      // An input that could not be applied is counted and passed over, not tried again in a later
      // frame.
      if (!applied) ++missed;
      ++next;
    }
  }
};

// Brings the in-frame half of the feeding into the engine's own Update order. The pointer is set
// right after AddComponent and before the first Step, since Update uses it unchecked.
class ReplayFeeder : public engine::Component {
 public:
  Feed* feed = nullptr;
  void Update() override { feed->Run(object().engine(), true); }
};

}  // namespace

namespace {

std::string RecordingText(const Recording& r) {
  std::ostringstream out;
  out << kMagic << "\n";
  out << "seed " << r.seed << "\n";
  // The reader extracts words, so an empty level needs a visible placeholder; "-" is turned back
  // into an empty string there.
  out << "level " << (r.level.empty() ? "-" : r.level) << "\n";
  out << "ads-close " << (r.adsCloseThemselves ? 1 : 0) << "\n";
  for (const InputEvent& e : r.events) {
    // The kind is stored as the enumerator's integer, so renumbering InputKind changes what
    // existing recordings mean. The text comes last because it may contain spaces.
    out << "e " << e.frame << ' ' << (e.inFrame ? 1 : 0) << ' ' << static_cast<int>(e.kind) << ' '
        << e.n << ' ' << Float(e.x) << ' ' << Float(e.y) << ' ' << EscapeText(e.text) << "\n";
  }
  // The frame count and hash close the file, which lets the reader recognise one that was cut
  // short.
  out << "frames " << r.frames << "\n";
  out << "hash " << FormatHash(r.hash) << "\n";
  return out.str();
}

}  // namespace

void WriteRecording(const std::filesystem::path& path, const Recording& r) {
  WriteWholeFile(path, RecordingText(r));
}

Recording ReadRecording(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RecordingError(path.string() + ": cannot be read");
  Recording r;
  std::string line;
  int number = 0;
  // Throws, so the code after a failed check can rely on the condition holding. It captures the
  // line counter by reference and reports the line being read.
  auto fail = [&](const std::string& what) {
    throw RecordingError(path.string() + ": line " + std::to_string(number) + ": " + what);
  };
  bool sawFrames = false, sawHash = false;
  while (std::getline(in, line)) {
    ++number;
    if (number == 1) {
      if (line != kMagic) fail("not an arcane-arena recording");
      continue;
    }
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "seed") {
      std::string text;
      fields >> text;
      const auto seed = ParseSeed(text);
      if (!seed) fail("bad seed (" + std::string(kSeedRange) + ")");
      r.seed = *seed;
    } else if (key == "level") {
      fields >> r.level;
      if (r.level == "-") r.level.clear();
    } else if (key == "ads-close") {
      // Any nonzero number means true. Like seed and level, this line may be absent, and the
      // default of Recording then stays.
      int v = 0;
      if (!(fields >> v)) fail("bad ads-close");
      r.adsCloseThemselves = v != 0;
    } else if (key == "e") {
      InputEvent e;
      // Read as integers first, so a wrong value is refused instead of being squeezed into a bool
      // or an enum.
      int inFrame = 0, kind = 0;
      std::string x, y;
      if (!(fields >> e.frame >> inFrame >> kind >> e.n >> x >> y)) fail("bad input line");
      // Relies on Escape being the last enumerator: a kind added after it would be refused until
      // this bound moves. It has to precede the cast and CheckEvent.
      if (kind < 0 || kind > static_cast<int>(InputKind::Escape)) fail("unknown input kind");
      if (!Flag(inFrame)) fail("bad input line: in-frame flag is not 0 or 1");
      if (!ParseFloat(x, e.x) || !ParseFloat(y, e.y)) {
        fail("bad number");
      }
      e.inFrame = inFrame != 0;
      e.kind = static_cast<InputKind>(kind);
      std::string rest;
      // Taken raw, not with >>, because the text may begin with or contain spaces. An event
      // without text leaves just the separating space, which becomes an empty string.
      std::getline(fields, rest);
      // One space separates the numbers from the text.
      if (!rest.empty()) e.text = UnescapeText(std::string_view(rest).substr(1));
      if (const std::string why = CheckEvent(e); !why.empty()) fail("bad input line: " + why);
      // Equal frames are fine, as several inputs can share one. A smaller frame would sit behind
      // later events in Feed and be applied too late.
      if (!r.events.empty() && (e.frame < r.events.back().frame)) fail("inputs out of order");
      r.events.push_back(std::move(e));
    } else if (key == "frames") {
      if (!(fields >> r.frames) || r.frames < 0) fail("bad frame count");
      sawFrames = true;
    } else if (key == "hash") {
      std::string hex;
      fields >> hex;
      std::uint64_t v = 0;
      if (hex.size() != 16 ||
          std::from_chars(hex.data(), hex.data() + hex.size(), v, 16).ec != std::errc{}) {
        fail("bad hash");
      }
      r.hash = v;
      sawHash = true;
    } else if (!key.empty()) {
      fail("unknown line \"" + key + "\"");
    }
  }
  // With no line read, the check of the first line did not run either, so the empty file is
  // refused here.
  if (number == 0) throw RecordingError(path.string() + ": empty");
  // A file cut between two event lines would otherwise parse cleanly and replay as a shorter
  // session.
  if (!sawFrames || !sawHash) {
    throw RecordingError(path.string() + ": cut short (no frame count or hash at its end)");
  }
  // A session ends at most a while after its last input (the autoplay driver acts every frame;
  // a person stops before this): a larger count is damage, and would replay for days.
  const long long lastInput = r.events.empty() ? 0 : r.events.back().frame;
  // Replay stops stepping at this count, so an input of a later frame would not come due. An input
  // of exactly the last frame is allowed.
  if (r.frames < lastInput) {
    throw RecordingError(path.string() + ": frame count " + std::to_string(r.frames) +
                         " ends before the last input (frame " + std::to_string(lastInput) + ")");
  }
  // The limit is 216000 frames, an hour at 60 per second: with the last input at frame 100, a
  // count up to 216100 passes.
  if (r.frames - lastInput > kMaxTailFrames) {
    throw RecordingError(path.string() + ": frame count " + std::to_string(r.frames) + " runs " +
                         std::to_string(r.frames - lastInput) +
                         " frames past the last input (at most " + std::to_string(kMaxTailFrames) +
                         ")");
  }
  return r;
}

std::unique_ptr<engine::Engine> MakeSessionEngine(std::uint64_t seed, const std::string& serverUrl,
                                                  bool adsCloseThemselves) {
  return MakeMatchEngine(seed, serverUrl, adsCloseThemselves);
}

// Replay repeats an Escape by calling ToggleSettings directly, so an effect added here beside the
// toggle would be missing from the replay. The tape entry is made first and stays in scope while
// the menu toggles.
void PressEscape(engine::Engine& e) {
  engine::InputTape::Entry tape(
      e, [] { return InputEvent{0, false, InputKind::Escape, 0, 0, 0, {}}; });
  ToggleSettings(e);
}

// Exit codes: 2 for an unknown level, 1 when the output or the port fails, otherwise what the
// window returned, or 0 headless.
int RecordMain(const SessionOptions& options, const std::filesystem::path& file) {
  const bool windowed = static_cast<bool>(options.window);
  // Checked before the session: a recording that cannot be kept is not worth playing.
  std::optional<OutputFile> out;
  // Declared before the engine and so destroyed after it: the engine is given this port's URL.
  std::optional<RefusingPort> port;
  try {
    out.emplace(file);
    port.emplace();
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("arcane-arena: ") + e.what());
    return 1;
  }
  // A person at a window closes advertisements themselves; that is input too.
  const bool adsClose = !windowed || options.autoplay;
  auto owned = MakeSessionEngine(options.seed, port->url(), adsClose);
  engine::Engine& e = *owned;
  if (windowed) {
    e.App<engine::RunMode>().batchMode = false;
    engine::InstallAudio(e, false);
  }
  if (!options.level.empty() && !IsStartableLevel(e, options.level)) {
    engine::Debug::LogError("arcane-arena: --level " + options.level + ": no such level");
    return 2;
  }
  // Replay mirrors the order from here on: the Loading scene, the object that makes the inputs,
  // then the level launcher. A change to one needs the same change in the other, or the updates
  // within a frame run in a different order.
  e.scenes().LoadSceneNow("Loading");
  engine::InputTape& tape = e.System<engine::InputTape>();
  if (options.autoplay) {
    // Without a named level the driver is told to leave levels, and MenuAutoplay joins it to act
    // in the menus.
    game::AutoplayDriver::Install(e, options.seed).leaveLevels = options.level.empty();
    if (options.level.empty()) game::MenuAutoplay::Install(e);
  }
  if (!options.level.empty()) game::LevelLauncher::Install(e, options.level);

  engine::Debug::Log(std::string("Recording the session ") +
                     (windowed ? "in a window" : "headless") + " to " + file.string() + " (seed " +
                     std::to_string(options.seed) + ")");
  int code = 0;
  if (windowed) {
    code = options.window(e);
  } else {
    gStop = false;
    std::signal(SIGINT, [](int) { gStop = true; });
    std::signal(SIGTERM, [](int) { gStop = true; });
    // A reference, so the loop sees the driver's report change as frames run. It is consulted only
    // under autoplay, since otherwise no driver is installed here.
    const game::AutoplayReport& tally = game::AutoplayDriver::report();
    // A negative frame limit means none, and 0 runs no frame. A stop signal ends the loop, yet the
    // session up to there is still saved and the exit code stays 0.
    for (int i = 0; (options.frames < 0 || i < options.frames) && !gStop; ++i) {
      if (options.autoplay && tally.finished) break;
      e.Step(FrameSeconds(e));
    }
    // Back to the default before saving, so a further Ctrl-C ends the process at once.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
  }
  // Switched off before the events are copied, so the tape is closed when the end state is read.
  // No Step follows, hence the frame count and the hash describe the same moment.
  tape.recording = false;
  Recording r;
  r.seed = options.seed;
  r.level = options.level;
  r.adsCloseThemselves = adsClose;
  r.events = tape.events();
  r.frames = e.time().frameCount();
  r.hash = StateHash(e);
  engine::Debug::Log("State hash: " + FormatHash(r.hash));
  try {
    // Commit comes after the complete text is written. A failure of either replaces the window's
    // exit code with 1.
    out->Write(RecordingText(r));
    out->Commit();
  } catch (const std::exception& ex) {
    engine::Debug::LogError(std::string("arcane-arena: ") + ex.what());
    return 1;
  }
  engine::Debug::Log("Recorded " + std::to_string(r.events.size()) + " inputs over " +
                     std::to_string(r.frames) + " frames to " + file.string());
  return code;
}

ReplayResult Replay(const Recording& recording, const std::atomic<bool>* stop,
                    const std::function<void(int)>& onFrame) {
  RefusingPort port;
  auto owned = MakeSessionEngine(recording.seed, port.url(), recording.adsCloseThemselves);
  engine::Engine& e = *owned;
  // Checked here and not while parsing, because it takes a built engine to know the levels.
  if (!recording.level.empty() && !IsStartableLevel(e, recording.level)) {
    throw RecordingError("the recorded level \"" + recording.level +
                         "\" is not a level of this game");
  }
  e.scenes().LoadSceneNow("Loading");
  Feed feed;
  feed.events = &recording.events;
  // Made where the recorded drivers were, so its Update comes at their place in the frame.
  engine::Object& o = e.scenes().GetActiveScene()->CreateObject("Replay");
  // The game moves on from the Loading scene; without this the feeder would go with it and
  // in-frame inputs would stop arriving in Update.
  engine::DontDestroyOnLoad(o);
  o.AddComponent<ReplayFeeder>().feed = &feed;
  if (!recording.level.empty()) game::LevelLauncher::Install(e, recording.level);

  // Inputs taped before the first Step have to be in place when that Step runs.
  feed.Run(e, false);
  bool stopped = false;
  while (e.time().frameCount() < recording.frames) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
      stopped = true;
      break;
    }
    // The Step runs the feeder's Update and so takes the in-frame inputs; the call after it takes
    // those that came between this frame and the next. The last frame gets that second call too,
    // before the state is hashed.
    e.Step(FrameSeconds(e));
    feed.Run(e, false);
    if (onFrame) onFrame(e.time().frameCount());
  }
  return {StateHash(e), e.time().frameCount(), feed.missed, stopped};
}

// Exit codes: 0 for a match, 1 for a differing hash or another error, 2 for an unusable file or
// level, 130 for a replay that was stopped.
int ReplayMain(const std::filesystem::path& file) {
  Recording r;
  try {
    r = ReadRecording(file);
  } catch (const RecordingError& e) {
    engine::Debug::LogError(std::string("arcane-arena: --replay ") + e.what());
    return 2;
  }
  ReplayResult result;
  gStop = false;
  std::signal(SIGINT, [](int) { gStop = true; });
  std::signal(SIGTERM, [](int) { gStop = true; });
  // A bar on a terminal only: logs and pipes get the end result alone.
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  ProgressBar bar(stderr, terminal, "frames", "replay");
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  try {
    result = Replay(r, &gStop, [&](int frame) {
      // Redrawn at frames 60, 120 and so on, so drawing does not slow the replay.
      if (terminal && frame % 60 == 0) bar.Update(frame, r.frames, elapsed());
    });
  } catch (const RecordingError& e) {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    engine::Debug::LogError(std::string("arcane-arena: --replay ") + file.string() + ": " +
                            e.what());
    return 2;
  } catch (const std::exception& e) {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    engine::Debug::LogError(std::string("arcane-arena: ") + e.what());
    return 1;
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  if (terminal) bar.Finish(result.frames, r.frames, elapsed());
  // Tested before the hashes are compared: a replay cut short has the hash of an intermediate
  // state, which says nothing about a match.
  if (result.stopped) {
    engine::Debug::LogWarning("Replay stopped at frame " + std::to_string(result.frames) + " of " +
                              std::to_string(r.frames));
    return 130;
  }
  engine::Debug::Log("State hash: " + FormatHash(result.hash));
  // A warning and not a failure in itself; the hash comparison below decides the exit code.
  if (result.missed > 0) {
    engine::Debug::LogWarning(std::to_string(result.missed) +
                              " recorded stick inputs found no stick");
  }
  if (result.hash != r.hash) {
    engine::Debug::LogError("Replay differs from the recording: recorded hash " +
                            FormatHash(r.hash));
    return 1;
  }
  engine::Debug::Log("Replay matches the recording (" + std::to_string(result.frames) + " frames)");
  return 0;
}

}  // namespace sim
