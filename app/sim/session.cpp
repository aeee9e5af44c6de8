#include "app/sim/session.h"

#include "app/sim/match.h"
#include "app/sim/state_hash.h"
#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/platform/audio.h"
#include "engine/ui/input_replay.h"
#include "game/autoplay/autoplay_driver.h"
#include "game/autoplay/level_launcher.h"
#include "game/autoplay/menu_autoplay.h"
#include "game/menus/menu_handler.h"

#include <atomic>
#include <charconv>
#include <csignal>
#include <fstream>
#include <sstream>

namespace sim {
namespace {

using engine::InputEvent;
using engine::InputKind;

std::atomic<bool> gStop{false};

constexpr std::string_view kMagic = "arcane-arena recording 1";

/// The frame length a window gives a simulated clock, used headless too so both agree.
float FrameSeconds(engine::Engine& e) {
  const int rate = e.time().targetFrameRate;
  return 1.0f / static_cast<float>(rate > 0 ? rate : 60);
}

std::string Float(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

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

void ToggleSettings(engine::Engine& e) {
  if (auto* settings = e.FindObjectOfType<game::MenuHandler>()) settings->toggleSettingsMenu();
}

/// Feeds the inputs due at this point of the replay: `inFrame` true during a frame's Update
/// (where the drivers that made them acted), false between frames.
struct Feed {
  const std::vector<InputEvent>* events = nullptr;
  std::size_t next = 0;
  int missed = 0;

  void Run(engine::Engine& e, bool inFrame) {
    const int frame = e.time().frameCount();
    while (next < events->size()) {
      const InputEvent& ev = (*events)[next];
      const bool due =
          inFrame ? ev.frame < frame || (ev.frame == frame && ev.inFrame) : ev.frame <= frame;
      if (!due) break;
      const bool applied =
          ev.kind == InputKind::Escape ? (ToggleSettings(e), true) : engine::ReplayInput(e, ev);
      if (!applied) ++missed;
      ++next;
    }
  }
};

class ReplayFeeder : public engine::Component {
 public:
  Feed* feed = nullptr;
  void Update() override { feed->Run(object().engine(), true); }
};

}  // namespace

void WriteRecording(const std::filesystem::path& path, const Recording& r) {
  std::ostringstream out;
  out << kMagic << "\n";
  out << "seed " << r.seed << "\n";
  out << "level " << (r.level.empty() ? "-" : r.level) << "\n";
  out << "ads-close " << (r.adsCloseThemselves ? 1 : 0) << "\n";
  for (const InputEvent& e : r.events) {
    out << "e " << e.frame << ' ' << (e.inFrame ? 1 : 0) << ' ' << static_cast<int>(e.kind) << ' '
        << e.n << ' ' << Float(e.x) << ' ' << Float(e.y) << ' ' << EscapeText(e.text) << "\n";
  }
  out << "frames " << r.frames << "\n";
  out << "hash " << FormatHash(r.hash) << "\n";
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << out.str();
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

Recording ReadRecording(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RecordingError(path.string() + ": cannot be read");
  Recording r;
  std::string line;
  int number = 0;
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
      if (!(fields >> r.seed)) fail("bad seed");
    } else if (key == "level") {
      fields >> r.level;
      if (r.level == "-") r.level.clear();
    } else if (key == "ads-close") {
      int v = 0;
      if (!(fields >> v)) fail("bad ads-close");
      r.adsCloseThemselves = v != 0;
    } else if (key == "e") {
      InputEvent e;
      int inFrame = 0, kind = 0;
      std::string x, y;
      if (!(fields >> e.frame >> inFrame >> kind >> e.n >> x >> y)) fail("bad input line");
      if (kind < 0 || kind > static_cast<int>(InputKind::Escape)) fail("unknown input kind");
      if (std::from_chars(x.data(), x.data() + x.size(), e.x).ec != std::errc{} ||
          std::from_chars(y.data(), y.data() + y.size(), e.y).ec != std::errc{}) {
        fail("bad number");
      }
      e.inFrame = inFrame != 0;
      e.kind = static_cast<InputKind>(kind);
      std::string rest;
      std::getline(fields, rest);
      // One space separates the numbers from the text.
      if (!rest.empty()) e.text = UnescapeText(std::string_view(rest).substr(1));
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
  if (number == 0) throw RecordingError(path.string() + ": empty");
  if (!sawFrames || !sawHash) {
    throw RecordingError(path.string() + ": cut short (no frame count or hash at its end)");
  }
  return r;
}

std::unique_ptr<engine::Engine> MakeSessionEngine(std::uint64_t seed, const std::string& serverUrl,
                                                  bool adsCloseThemselves) {
  return MakeMatchEngine(seed, serverUrl, adsCloseThemselves);
}

void PressEscape(engine::Engine& e) {
  engine::InputTape::Entry tape(
      e, [] { return InputEvent{0, false, InputKind::Escape, 0, 0, 0, {}}; });
  ToggleSettings(e);
}

int RecordMain(const SessionOptions& options, const std::filesystem::path& file) {
  const bool windowed = static_cast<bool>(options.window);
  std::optional<RefusingPort> port;
  try {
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
  if (!options.level.empty() && !e.scenes().IsRegistered(options.level)) {
    engine::Debug::LogError("arcane-arena: --level " + options.level + ": no such level");
    return 2;
  }
  e.scenes().LoadSceneNow("Loading");
  engine::InputTape& tape = e.System<engine::InputTape>();
  if (options.autoplay) {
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
    const game::AutoplayReport& tally = game::AutoplayDriver::report();
    for (int i = 0; (options.frames < 0 || i < options.frames) && !gStop; ++i) {
      if (options.autoplay && tally.finished) break;
      e.Step(FrameSeconds(e));
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
  }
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
    WriteRecording(file, r);
  } catch (const std::exception& ex) {
    engine::Debug::LogError(std::string("arcane-arena: ") + ex.what());
    return 1;
  }
  engine::Debug::Log("Recorded " + std::to_string(r.events.size()) + " inputs over " +
                     std::to_string(r.frames) + " frames to " + file.string());
  return code;
}

ReplayResult Replay(const Recording& recording) {
  RefusingPort port;
  auto owned = MakeSessionEngine(recording.seed, port.url(), recording.adsCloseThemselves);
  engine::Engine& e = *owned;
  e.scenes().LoadSceneNow("Loading");
  Feed feed;
  feed.events = &recording.events;
  // Made where the recorded drivers were, so its Update comes at their place in the frame.
  engine::Object& o = e.scenes().GetActiveScene()->CreateObject("Replay");
  engine::DontDestroyOnLoad(o);
  o.AddComponent<ReplayFeeder>().feed = &feed;
  if (!recording.level.empty()) game::LevelLauncher::Install(e, recording.level);

  feed.Run(e, false);
  while (e.time().frameCount() < recording.frames) {
    e.Step(FrameSeconds(e));
    feed.Run(e, false);
  }
  return {StateHash(e), e.time().frameCount(), feed.missed};
}

int ReplayMain(const std::filesystem::path& file) {
  Recording r;
  try {
    r = ReadRecording(file);
  } catch (const RecordingError& e) {
    engine::Debug::LogError(std::string("arcane-arena: --replay ") + e.what());
    return 2;
  }
  ReplayResult result;
  try {
    result = Replay(r);
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("arcane-arena: ") + e.what());
    return 1;
  }
  engine::Debug::Log("State hash: " + FormatHash(result.hash));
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
