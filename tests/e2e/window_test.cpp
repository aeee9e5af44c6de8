// The real arcane-arena window on its own Xvfb display, played with real X input events
// (xdotool): on a fresh profile Play offers the tutorial and "Skip" starts Lava; the player walks
// with W A S D, casts by key and by dragging a spell button toward a bot, pauses with Escape,
// resumes with "Resume", pauses again and leaves with "Quit to menu". Each step is checked on the
// game's --state-log lines.
// Where the widgets are on the screen comes from the same layout built in this process at the
// window's size.
#include "game/core/spell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/game_world.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::BuiltBinary;
using testing_support::ChildProcess;
using testing_support::RunProcess;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

/// A screen point in X's pixels (from the top left).
struct Point {
  float x = 0, y = 0;
};

std::optional<fs::path> OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path p = fs::path(dir) / name;
    if (!dir.empty() && access(p.c_str(), X_OK) == 0) return p;
  }
  return std::nullopt;
}

/// Where the widgets the test presses are, from the game's own layout on a screen of the
/// window's size.
struct Layout {
  Point playButton, skipTutorialButton, pauseButton, resumeButton, quitButton, spellButton2;
};

Point Centre(const engine::Object& o) {
  const engine::Vec2 c = engine::ScreenRectOf(o).center();
  return {c.x, static_cast<float>(kHeight) - c.y};
}

Layout MeasureLayout() {
  Layout l;
  testing_support::GameWorld game;
  engine::Screen::SetSize(kWidth, kHeight);
  if (!game.StartGame()) throw std::runtime_error("the menu did not start");
  const auto find = [](const char* path) -> engine::Object& {
    engine::Transform* t = engine::Object::Find("Canvas")->transform().Find(path);
    if (t == nullptr) throw std::runtime_error(std::string("no ") + path + " in the layout");
    return t->object();
  };
  // A fresh profile's first Play offers the tutorial.
  engine::Object& play = find("MainMenu/StartButton");
  l.playButton = Centre(play);
  game.Tap(play);
  game.world.Frames(2);
  l.skipTutorialButton = Centre(find("TutorialPrompt/SkipTutorialButton"));
  game.controller()->LoadPlayGroundScene("Lava");
  if (!game.RunUntilScene("Lava", 60)) throw std::runtime_error("Lava did not load");
  game.world.Frames(2);
  engine::Object* pause = engine::Object::Find("SettingsButton");
  l.pauseButton = Centre(*pause);
  const auto& slots = game::AutoHostClient::ActiveSpells();
  if (slots.size() < 2 || !slots[1] || !slots[1]->spellButtonInstance) {
    throw std::runtime_error("no second spell button");
  }
  l.spellButton2 = Centre(*slots[1]->spellButtonInstance);
  game.Tap(*pause);
  game.world.Frames(2);
  l.resumeButton = Centre(*engine::Object::Find("ResumeButton"));
  l.quitButton = Centre(*engine::Object::Find("QuitButton"));
  return l;
}

/// One --state-log line.
struct State {
  std::string scene;
  bool paused = false, menu = false, offer = false;
  std::optional<Point> adClose;
  std::optional<engine::Vec3> player;
  int casts = 0;
  std::optional<Point> playerOnScreen, botOnScreen;
  std::optional<float> castOffBot;
};

std::optional<Point> ParsePoint(const std::string& value) {
  Point p;
  if (std::sscanf(value.c_str(), "%f %f", &p.x, &p.y) != 2) return std::nullopt;
  return p;
}

std::optional<State> ParseState(const std::string& line) {
  constexpr std::string_view kHead = "State: ";
  const std::size_t at = line.find(kHead);
  if (at == std::string::npos) return std::nullopt;
  State s;
  std::stringstream fields(line.substr(at + kHead.size()));
  for (std::string field; std::getline(fields, field, ',');) {
    if (!field.empty() && field[0] == ' ') field.erase(0, 1);
    const auto value = [&field](std::string_view key) -> std::optional<std::string> {
      if (field.rfind(key, 0) != 0) return std::nullopt;
      return field.substr(key.size());
    };
    if (auto v = value("scene ")) {
      s.scene = *v;
    } else if (auto v = value("paused ")) {
      s.paused = *v == "1";
    } else if (auto v = value("menu ")) {
      s.menu = *v == "1";
    } else if (auto v = value("offer ")) {
      s.offer = *v == "1";
    } else if (auto v = value("ad close ")) {
      s.adClose = ParsePoint(*v);
    } else if (auto v = value("player on screen ")) {
      s.playerOnScreen = ParsePoint(*v);
    } else if (auto v = value("bot on screen ")) {
      s.botOnScreen = ParsePoint(*v);
    } else if (auto v = value("last cast off bot ")) {
      if (*v != "-") s.castOffBot = std::stof(*v);
    } else if (auto v = value("casts ")) {
      s.casts = std::stoi(*v);
    } else if (auto v = value("player ")) {
      engine::Vec3 p;
      if (std::sscanf(v->c_str(), "%f %f %f", &p.x, &p.y, &p.z) == 3) s.player = p;
    }
  }
  return s;
}

/// The game's console, read as it grows.
class GameLog {
 public:
  explicit GameLog(fs::path path) : mPath(std::move(path)) {}

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(mPath);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  /// Lines from now on count; earlier ones are passed over.
  void Mark() { mMark = Lines().size(); }
  /// The first line after the mark (and after earlier finds) that `match` accepts, waiting up
  /// to `limit`.
  std::optional<std::string> WaitFor(const std::function<bool(const std::string&)>& match,
                                     std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
      const std::vector<std::string> lines = Lines();
      for (std::size_t i = mMark; i < lines.size(); ++i) {
        if (match(lines[i])) {
          mMark = i + 1;
          return lines[i];
        }
      }
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
  }
  /// The first state line after the mark that `match` accepts.
  std::optional<State> WaitForState(const std::function<bool(const State&)>& match,
                                    std::chrono::milliseconds limit) {
    std::optional<State> found;
    WaitFor(
        [&](const std::string& line) {
          auto s = ParseState(line);
          if (!s || !match(*s)) return false;
          found = s;
          return true;
        },
        limit);
    return found;
  }
  /// The newest state line, after a fresh one has come.
  std::optional<State> Now() {
    Mark();
    return WaitForState([](const State&) { return true; }, 20s);
  }
  std::string Tail(std::size_t n = 40) const {
    const std::vector<std::string> lines = Lines();
    std::string out;
    for (std::size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i) {
      out += lines[i] + "\n";
    }
    return out;
  }

 private:
  fs::path mPath;
  std::size_t mMark = 0;
};

/// The process that holds display `n`'s lock file, or -1.
pid_t LockHolder(int n) {
  std::ifstream lock("/tmp/.X" + std::to_string(n) + "-lock");
  long pid = -1;
  lock >> pid;
  return lock ? static_cast<pid_t>(pid) : -1;
}

/// An Xvfb display of the test's own, on the first free display number it can hold.
class Display {
 public:
  explicit Display(const fs::path& xvfb, const fs::path& logDir) {
    for (int n = 70; n < 100 && !mServer; ++n) {
      const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      auto server = std::make_unique<ChildProcess>(
          std::vector<std::string>{xvfb.string(), ":" + std::to_string(n), "-screen", "0",
                                   std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24",
                                   "-nolisten", "tcp"},
          logDir / ("xvfb-" + std::to_string(n) + ".log"));
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      while (server->running() && !fs::exists(socket) &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
      }
      // Lost a race for the number (another Xvfb holds its lock), or Xvfb failed: the next one.
      if (!server->running() || !fs::exists(socket) || LockHolder(n) != server->pid()) continue;
      mNumber = n;
      mServer = std::move(server);
    }
  }
  bool ok() const { return mServer != nullptr; }
  std::string name() const { return ":" + std::to_string(mNumber); }

 private:
  int mNumber = -1;
  std::unique_ptr<ChildProcess> mServer;
};

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto xvfb = OnPath("Xvfb");
    const auto xdotool = OnPath("xdotool");
    // scripts/install-deps.sh installs both: a machine without them cannot run the test command.
    ASSERT_TRUE(xvfb && xdotool) << "Xvfb and xdotool are needed (scripts/install-deps.sh)";
    mXdotool = *xdotool;
    mDir = fs::temp_directory_path() / ("arcane-window-" + std::to_string(getpid()));
    fs::remove_all(mDir);
    fs::create_directories(mDir / "profile");
    layout = MeasureLayout();
    display = std::make_unique<Display>(*xvfb, mDir);
    ASSERT_TRUE(display->ok()) << "no Xvfb display could be started";
    log = std::make_unique<GameLog>(mDir / "game.log");
    game = std::make_unique<ChildProcess>(
        std::vector<std::string>{BuiltBinary("app/arcane-arena").string(), "--profile",
                                 (mDir / "profile").string(), "--server", "http://127.0.0.1:9",
                                 "--state-log"},
        mDir / "game.log",
        // Mesa's driver keeps allocations LeakSanitizer would report at exit.
        std::vector<std::string>{"DISPLAY=" + display->name(), "SDL_AUDIODRIVER=dummy",
                                 "ASAN_OPTIONS=detect_leaks=0"});
  }
  void TearDown() override {
    if (HasFailure() && log) {
      std::cerr << "input sent:\n" << mActions << "game log, last lines:\n" << log->Tail();
    }
    game.reset();
    display.reset();
    fs::remove_all(mDir);
  }

  /// Runs xdotool with `args` on the test's display.
  std::string X(const std::vector<std::string>& args) {
    std::vector<std::string> argv{mXdotool.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = RunProcess(argv, 10s, {"DISPLAY=" + display->name()});
    std::string said = "xdotool";
    for (const auto& a : args) said += " " + a;
    EXPECT_EQ(r.exitCode, 0) << said << ": " << r.output;
    mActions += said + "\n";
    return r.output;
  }
  void MoveTo(Point p) {
    X({"mousemove", std::to_string(static_cast<int>(std::lround(p.x))),
       std::to_string(static_cast<int>(std::lround(p.y)))});
  }
  /// Waits until the game has run a whole frame after this point (two fresh state lines), so
  /// an input sent before is seen before the next one, however slowly the machine draws.
  void Frames() {
    log->Mark();
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(log->WaitForState([](const State&) { return true; }, 20s)) << "no frame came";
    }
  }
  void Click(Point p) {
    MoveTo(p);
    Frames();
    X({"mousedown", "1"});
    Frames();
    X({"mouseup", "1"});
  }
  /// Holds `key` for at least `time` and until the game has seen it.
  void Hold(const std::string& key, std::chrono::milliseconds time) {
    X({"keydown", key});
    std::this_thread::sleep_for(time);
    Frames();
    X({"keyup", key});
  }
  /// Clicks the advertisement's close button whenever one shows, until `match` holds.
  std::optional<State> UntilPastAds(const std::function<bool(const State&)>& match,
                                    std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto s = log->WaitForState([](const State&) { return true; }, 5s);
      if (!s) continue;
      if (match(*s)) return s;
      if (s->adClose) Click(*s->adClose);
    }
    return std::nullopt;
  }

  Layout layout;
  std::unique_ptr<Display> display;
  std::unique_ptr<GameLog> log;
  std::unique_ptr<ChildProcess> game;

 private:
  fs::path mXdotool;
  fs::path mDir;
  std::string mActions;
};

float Distance(const engine::Vec3& a, const engine::Vec3& b) { return glm::length(a - b); }

TEST_F(Window, AFreshPlayerSkipsTheTutorialWalksCastsPausesResumesAndQuits) {
  // The menu, in a window of its own.
  ASSERT_TRUE(
      log->WaitFor([](const std::string& l) { return l.find("Scene \"Menu\" loaded") == 0; }, 90s));
  ASSERT_TRUE(log->WaitForState([](const State& s) { return s.scene == "Menu"; }, 30s));
  const std::string windows = X({"search", "--name", "Arcane Arena"});
  ASSERT_FALSE(windows.empty()) << "no game window on the display";
  X({"windowfocus", windows.substr(0, windows.find('\n'))});

  // Play offers the tutorial to a new player; "Skip" starts Lava.
  Click(layout.playButton);
  ASSERT_TRUE(log->WaitForState([](const State& s) { return s.offer; }, 10s))
      << "Play did not offer the tutorial";
  Click(layout.skipTutorialButton);
  ASSERT_TRUE(log->WaitForState([](const State& s) { return s.scene == "Lava" && s.player; }, 60s))
      << "Skip did not start Lava";

  // Walking: each key moves the player (held until it has, or for 10 s).
  for (const char* key : {"w", "s", "a", "d"}) {
    SCOPED_TRACE(key);
    const auto before = log->Now();
    ASSERT_TRUE(before && before->player);
    X({"keydown", key});
    const auto moved = log->WaitForState(
        [&](const State& s) { return s.player && Distance(*before->player, *s.player) > 0.3f; },
        10s);
    X({"keyup", key});
    EXPECT_TRUE(moved) << key << " did not walk";
  }

  // A hit that staggers the player drops a cast on its way (the spell's button takes input
  // again), so each way of casting gets three tries.
  constexpr int kTries = 3;

  // A bot has come; the first spell cast by its key while the pointer is on the bot.
  std::optional<State> keyCast;
  for (int attempt = 0; attempt < kTries && !keyCast; ++attempt) {
    auto withBot = log->WaitForState([](const State& s) { return s.botOnScreen.has_value(); }, 30s);
    ASSERT_TRUE(withBot) << "no bot came";
    MoveTo(*withBot->botOnScreen);
    Frames();
    Hold("1", 300ms);
    keyCast = log->WaitForState([&](const State& s) { return s.casts >= withBot->casts + 1; }, 5s);
  }
  ASSERT_TRUE(keyCast) << "the key cast nothing";

  // The second spell by dragging its button the way the bot lies on the screen from the player:
  // pressed, pulled that way, pulled again from where both stand now, and let go.
  const auto towardBot = [](const State& s) {
    const float dx = s.botOnScreen->x - s.playerOnScreen->x;
    const float dy = s.botOnScreen->y - s.playerOnScreen->y;
    const float k = 110.0f / std::max(std::hypot(dx, dy), 1.0f);
    return Point{dx * k, dy * k};
  };
  // A bot well away from the player: its own steps turn its bearing little while the cast goes.
  const auto seen = [](const State& s) {
    return s.botOnScreen && s.playerOnScreen &&
           std::hypot(s.botOnScreen->x - s.playerOnScreen->x,
                      s.botOnScreen->y - s.playerOnScreen->y) > 150;
  };
  std::optional<State> cast;
  for (int attempt = 0; attempt < kTries && !cast; ++attempt) {
    auto aim = log->WaitForState(seen, 20s);
    ASSERT_TRUE(aim);
    const Point from = layout.spellButton2;
    MoveTo(from);
    Frames();
    X({"mousedown", "1"});
    Frames();
    Point pull = towardBot(*aim);
    for (int step = 1; step <= 4; ++step) {
      MoveTo({from.x + pull.x * static_cast<float>(step) / 4,
              from.y + pull.y * static_cast<float>(step) / 4});
      std::this_thread::sleep_for(60ms);
    }
    const auto last = log->Now();
    ASSERT_TRUE(last && last->botOnScreen && last->playerOnScreen);
    pull = towardBot(*last);
    MoveTo({from.x + pull.x, from.y + pull.y});
    Frames();
    X({"mouseup", "1"});
    cast = log->WaitForState([&](const State& s) { return s.casts >= last->casts + 1; }, 5s);
  }
  ASSERT_TRUE(cast) << "the drag cast nothing";
  ASSERT_TRUE(cast->castOffBot);
  // Toward the bot's side, not away from it: about 10 degrees off on an idle machine (the
  // screen's slant toward the camera bends a direction a little); on a loaded one the bot walks
  // on, or another becomes the nearest, between the last look and the cast, which has come out
  // 60 degrees off. Aiming opposite to the drag is 180 off.
  EXPECT_LT(*cast->castOffBot, 90.0f) << "the drag did not aim at the bot";

  // Escape pauses and opens the in-level menu; "Resume" closes it.
  Hold("Escape", 0ms);
  ASSERT_TRUE(log->WaitForState([](const State& s) { return s.paused && s.menu; }, 10s))
      << "Escape did not pause";
  const auto paused = log->Now();
  std::this_thread::sleep_for(500ms);
  const auto stillPaused = log->Now();
  ASSERT_TRUE(paused && stillPaused && paused->player && stillPaused->player);
  EXPECT_EQ(Distance(*paused->player, *stillPaused->player), 0) << "the player moved while paused";
  Click(layout.resumeButton);
  ASSERT_TRUE(log->WaitForState([](const State& s) { return !s.paused && !s.menu; }, 10s))
      << "Resume did not resume";

  // Escape again, then "Quit to menu": back in the menu (past an advertisement, if one shows).
  Hold("Escape", 0ms);
  ASSERT_TRUE(log->WaitForState([](const State& s) { return s.paused && s.menu; }, 10s));
  Click(layout.quitButton);
  EXPECT_TRUE(UntilPastAds([](const State& s) { return s.scene == "Menu" && !s.adClose; }, 60s))
      << "Quit to menu did not reach the menu";
}

}  // namespace
