// arcane-arena: the game. Opens a window when a display is there, or runs headless for a given
// number of frames (tests, servers, CI). The profile folder holds everything the game keeps.
#include "app/sim/match.h"
#include "app/sim/numbers.h"
#include "app/sim/session.h"
#include "app/sim/simulator.h"
#include "app/sim/state_hash.h"
#include "content/content.h"
#include "engine/ads/ads.h"
#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/platform/audio.h"
#include "engine/platform/profile_folder.h"
#include "game/autoplay/autoplay_driver.h"
#include "game/autoplay/level_launcher.h"
#include "game/autoplay/menu_autoplay.h"
#include "game/autoplay/run_summary.h"
#include "game/autoplay/state_log.h"
#include "game/menus/menu_handler.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/general_utils.h"
#include "game/shell/services.h"

#ifdef ARCANE_HAS_RENDER
#include "engine/platform/window_placement.h"
#include "engine/render/window_app.h"
#endif

#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Options {
  bool headless = false;
  int frames = -1;
  std::string profile;
  std::string server = "http://127.0.0.1:8080";
  std::uint64_t seed = 5489u;
  bool autoplay = false;
  bool realtime = false;
  bool stateLog = false;
  std::string screenshot;
  std::string quality;
  std::string level;
  std::string record;
  std::string replay;
};

volatile std::sig_atomic_t gStop = 0;

// One frame of game time on the simulated clock: background delays due by then finish first.
constexpr float kSimulatedFrameSeconds = 1.0f / 60.0f;

/// Runs until `frames` are done (all of them when negative), a stop signal, or `done` says so.
/// Logs when start-up is over and, at the end, when the frames ended and the longest after
/// start-up, in wall-clock milliseconds since `launched`.
int RunHeadless(engine::Engine& engine, int frames, const std::function<bool()>& done,
                std::chrono::steady_clock::time_point launched) {
  std::signal(SIGINT, [](int) { gStop = 1; });
  std::signal(SIGTERM, [](int) { gStop = 1; });
  const bool simulated = engine.clock().IsSimulated();
  // Start-up ends with the frame in which the menu's controller started (its server link set-up
  // goes on beside the frames). After that, the longest frame by the
  // wall clock (pacing left out) shows whether any frame waited on something outside the game.
  bool startedUp = false;
  std::chrono::steady_clock::duration longest{};
  int longestFrame = 0;
  const auto ms = [](std::chrono::steady_clock::duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };
  for (int i = 0; (frames < 0 || i < frames) && !gStop && !done(); ++i) {
    const auto begin = std::chrono::steady_clock::now();
    if (simulated) {
      engine.Step(kSimulatedFrameSeconds);
    } else {
      engine.RunFrame();
    }
    const auto end = std::chrono::steady_clock::now();
    if (startedUp && end - begin > longest) {
      longest = end - begin;
      longestFrame = engine.time().frameCount();
    }
    if (!startedUp) {
      const game::AutoHostClient* menu = game::AutoHostClient::_instance();
      startedUp = menu != nullptr && menu->started();
      if (startedUp) {
        engine::Debug::Log("Start-up: " + ms(end - launched) + " ms (frame " +
                           std::to_string(engine.time().frameCount()) + ")");
      }
    }
    if (!simulated) engine.PaceFrame();
  }
  const std::string last =
      "Frames done at " + ms(std::chrono::steady_clock::now() - launched) + " ms";
  engine::Debug::Log(!startedUp ? last
                                : last + "; longest after start-up: " + ms(longest) +
                                      " ms (frame " + std::to_string(longestFrame) + ")");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto launched = std::chrono::steady_clock::now();
  if (argc > 1 && std::string(argv[1]) == "simulate") return sim::SimulateMain(argc - 1, argv + 1);
  Options opt;
  CLI::App cli{"Arcane Arena: a 3D arena spell game"};
  cli.add_flag("--headless", opt.headless, "Run without a window (for tests and servers)");
  cli.add_option("--frames", opt.frames, "Frames to run, then exit (default: until closed)");
  cli.add_option("--profile", opt.profile,
                 "Profile folder (default: $XDG_DATA_HOME/arcane-arena or "
                 "~/.local/share/arcane-arena)");
  cli.add_option("--server", opt.server, "Game server base address")->capture_default_str();
  std::string seedText = std::to_string(opt.seed);
  cli.add_option("--seed", seedText, "Seed of the game's random choices (0 to 2^64-1)")
      ->capture_default_str();
  cli.add_flag("--autoplay", opt.autoplay,
               "A driver plays the player through the on-screen sticks");
  cli.add_flag("--realtime", opt.realtime,
               "Headless: pace frames by the wall clock (default: simulated time, 1/60 s a frame "
               "as fast as the machine goes)");
  cli.add_option("--screenshot", opt.screenshot, "Write a PNG of the last frame to FILE");
  cli.add_flag("--state-log", opt.stateLog,
               "Log a line of the session's state four times a second (for tests that drive the "
               "window)");
  cli.add_option("--quality", opt.quality,
                 "Graphics quality, kept in the profile: high (shadows, glow) or low")
      ->check(CLI::IsMember({"low", "high"}));
  cli.add_option("--level", opt.level,
                 "Start this level (\"Lava\", \"Ice\", \"Ruins\", \"Oasis\", \"Tutorial\") from "
                 "the menu, as the player would");
  cli.add_option("--record", opt.record,
                 "Record the session (its seed and every input) to FILE; it plays offline on a "
                 "fresh profile and the simulated clock");
  cli.add_option("--replay", opt.replay,
                 "Play a recorded session back headless and check its end state's hash");
  // The simulator is dispatched before parsing, so its name would not show otherwise.
  cli.footer(
      "Subcommands:\n  simulate    Play many unattended matches and write a balance report "
      "(arcane-arena simulate --help)");
  CLI11_PARSE(cli, argc, argv);
  if (const auto seed = sim::ParseSeed(seedText)) {
    opt.seed = *seed;
  } else {
    std::cerr << "arcane-arena: --seed " << seedText << ": not " << sim::kSeedRange << "\n";
    return 2;
  }
  if (!opt.replay.empty()) return sim::ReplayMain(opt.replay);

  fs::path profile;
  try {
    profile = engine::EnsureProfileFolder(opt.profile.empty() ? engine::DefaultProfileFolder()
                                                              : fs::path(opt.profile));
  } catch (const engine::ProfileFolderError& e) {
    std::cerr << "arcane-arena: " << e.what() << "\n";
    return 2;
  }

  // Decided before the engine exists: a headless run's clock is simulated unless --realtime.
#ifdef ARCANE_HAS_RENDER
  const bool displayFound = !opt.headless && engine::render::DisplayAvailable();
#else
  const bool displayFound = false;
#endif
  if (!opt.record.empty()) {
    sim::SessionOptions session;
    session.seed = opt.seed;
    session.level = opt.level;
    session.autoplay = opt.autoplay;
    session.frames = opt.frames;
#ifdef ARCANE_HAS_RENDER
    if (displayFound) {
      session.window = [&opt](engine::Engine& e) {
        engine::render::WindowOptions window;
        window.frames = opt.frames;
        window.screenshot = opt.screenshot;
        window.onEscape = [&e] { sim::PressEscape(e); };
        // A person plays at the frame rate; the autoplay driver needs no such wait.
        window.paceSimulatedFrames = !opt.autoplay;
        return engine::render::RunWindowed(e, window);
      };
    }
#endif
    return sim::RecordMain(session, opt.record);
  }
  // The engine's scope: it ends with the engine, its workers and its server link gone, which is
  // what the exit waits for.
  bool ran = false;
  const int result = [&]() -> int {
    engine::EngineConfig config;
    // A screenshot run in a window too, so its frame N is the same frame every time.
    if ((!displayFound || !opt.screenshot.empty()) && !opt.realtime) {
      config.clock = std::make_shared<engine::SimulatedClock>();
    }
    config.profileDir = profile;
    config.seed = opt.seed;
    engine::Engine engine(config);
    content::RegisterAll(engine);
    const bool windowed = !opt.headless && displayFound;
    try {
      game::Settings settings;
      settings.profileDir = profile;
      settings.serverUrl = opt.server;
      game::ServiceOverrides choices;
      // Simulated advertisements: in a window the player closes them; unattended runs close
      // themselves once their countdown is over.
      choices.ads.emplace().autoClose = !windowed || opt.autoplay;
      // Music only for a player at a window. Nobody hears a headless run, so it opens no audio
      // device at all: even SDL's silent driver costs a wait of a mix period when it closes.
      choices.sound =
          windowed ? game::ServiceOverrides::Sound::Speakers : game::ServiceOverrides::Sound::None;
      game::InstallServices(engine, settings, std::move(choices));
    } catch (const std::exception& e) {
      std::cerr << "arcane-arena: " << e.what() << "\n";
      return 2;
    }

    if (!opt.level.empty() && !sim::IsStartableLevel(engine, opt.level)) {
      std::cerr << "arcane-arena: --level " << opt.level << ": no such level\n";
      return 2;
    }

    engine.scenes().sceneLoaded.Connect([&engine](engine::Scene& s, engine::LoadSceneMode) {
      engine::Debug::Log("Scene \"" + s.name() + "\" loaded (frame " +
                         std::to_string(engine.time().frameCount()) + ")");
    });
    engine::Debug::Log("Arcane Arena starting; profile " + profile.string() + ", server " +
                       opt.server);

    if (!opt.headless && !windowed) {
#ifdef ARCANE_HAS_RENDER
      engine::Debug::Log("No display found; running headless");
#else
      engine::Debug::Log("Built without a front end; running headless");
#endif
    }

    engine.App<engine::RunMode>().batchMode = !windowed;

    // An autoplayed run of one --level ends with it (completed, or the game-over menu up); from the
    // menu it goes back there after each level and on while --frames lasts.
    const auto levelOver = [&opt] {
      return opt.autoplay && game::AutoplayDriver::report().finished;
    };
    int code = 0;
    try {
      engine.scenes().LoadSceneNow("Loading");
      if (opt.autoplay) {
        game::AutoplayDriver::Install(engine, opt.seed).leaveLevels = opt.level.empty();
        // With --level the launcher picks the level; the menu's own autoplay would pick another.
        if (opt.level.empty()) game::MenuAutoplay::Install(engine);
      }
      if (!opt.level.empty()) game::LevelLauncher::Install(engine, opt.level);
      if (!windowed) game::RunSummary::Install(engine);
      if (opt.stateLog) game::StateLog::Install(engine);
#ifdef ARCANE_HAS_RENDER
      if (windowed) {
        engine::render::WindowOptions window;
        window.frames = opt.frames;
        window.screenshot = opt.screenshot;
        window.quality = engine::render::ParseQuality(opt.quality);
        if (!profile.empty()) {
          window.placementFile = profile / std::string(engine::kWindowPlacementFile);
        }
        // Escape opens a level's settings menu (scenes without one ignore it).
        window.onEscape = [&engine] {
          if (auto* settings = engine.FindObjectOfType<game::MenuHandler>()) {
            settings->toggleSettingsMenu();
          }
        };
        code = engine::render::RunWindowed(engine, window);
      } else {
        code = RunHeadless(engine, opt.frames, levelOver, launched);
      }
#else
      code = RunHeadless(engine, opt.frames, levelOver, launched);
#endif
    } catch (const std::exception& e) {
      std::cerr << "arcane-arena: " << e.what() << "\n";
      return 1;
    }
    if (game::RunSummary* summary = game::RunSummary::Find()) summary->PrintFinal();
    if (opt.autoplay && !windowed) {
      engine::Debug::Log("Autoplay: " + game::AutoplayDriver::report().Summary());
    }
    if (!windowed) engine::Debug::Log("State hash: " + sim::FormatHash(sim::StateHash(engine)));
    engine::Debug::Log("Arcane Arena stopped after " + std::to_string(engine.time().frameCount()) +
                       " frames");
    // Telemetry still on its way gets the exit budget, not each request's own time-out.
    game::GeneralUtils::FinishTelemetry();
    ran = true;
    return code;
  }();
  if (!ran) return result;
  engine::Debug::Log("Exited at " +
                     std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - launched)
                                        .count()) +
                     " ms");
  return result;
}
