// The level's settings menu, the frame-rate counter and the background music: what the toggles
// show (without raising their change), the measured rate and its telemetry every 30 s, the GUI
// label while the display is on, and music that plays for a player but not in batch mode.
#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/platform/audio.h"
#include "engine/ui/ui.h"
#include "game/menus/audio_manager.h"
#include "game/menus/fps_script.h"
#include "game/menus/menu_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/game_world.h"
#include "tests/support/loopback_http_server.h"

using game::AutoHostClient;
using testing_support::GameWorld;

namespace {

TEST(MenuHandler, ShowsTheFlagsOnTheTogglesWithoutChangingThem) {
  GameWorld game;
  game::MenuHandler* handler = nullptr;
  engine::Toggle* vibration = nullptr;
  engine::Toggle* fps = nullptr;
  int changes = 0;
  game.world.Load("Level", [&](engine::Scene& s) {
    engine::Object& root = s.CreateObject("Settings");
    engine::Object& canvas = s.CreateObject("Canvas", &root.transform());
    engine::Object& panel = s.CreateObject("SettingsMenu", &canvas.transform());
    engine::Object& background = s.CreateObject("Background", &panel.transform());
    vibration =
        &s.CreateObject("Vibration", &background.transform()).AddComponent<engine::Toggle>();
    fps = &s.CreateObject("Fps", &background.transform()).AddComponent<engine::Toggle>();
    vibration->onValueChanged.Connect([&](bool) { ++changes; });
    fps->onValueChanged.Connect([&](bool) { ++changes; });
    // The panel starts hidden, so the first toggle below opens it and the second closes it. The
    // test hands over only m_background; m_SettingsMenu is left for the handler to fill in.
    panel.SetActive(false);
    handler = &root.AddComponent<game::MenuHandler>();
    handler->m_background = &background;
  });
  game.world.Frames(1);
  // Each flag is set opposite to its toggle (vibration false against true, fps true against
  // false), so the checks pass only if opening the menu copies both flags over.
  AutoHostClient::vibrationEnabled() = false;
  AutoHostClient::fpsEnabled() = true;
  vibration->SetIsOnWithoutNotify(true);
  fps->SetIsOnWithoutNotify(false);

  // Capture begins just before the menu opens, and the whole list is compared below, so an extra
  // line or a swapped order fails the test too.
  engine::ConsoleCapture console;
  handler->toggleSettingsMenu();
  EXPECT_TRUE(handler->m_SettingsMenu->activeSelf());
  EXPECT_FALSE(vibration->isOn());
  EXPECT_TRUE(fps->isOn());
  // One counter serves both toggles; zero means that neither the setup nor the opening raised
  // onValueChanged.
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(console.Texts(), (std::vector<std::string>{"AutoHostClient.vibrationEnabled False",
                                                       "AutoHostClient.fpsEnabled True"}));
  handler->toggleSettingsMenu();
  EXPECT_FALSE(handler->m_SettingsMenu->activeSelf());
}

TEST(FpsScript, MeasuresEverySecondLogsEveryThirtyAndDrawsOnlyWhenOn) {
  // Declared before the game, so it is destroyed after it and can still answer requests while the
  // game shuts down.
  testing_support::LoopbackHttpServer server;
  game::Settings settings = testing_support::ClosedPortSettings();
  settings.serverUrl = server.BaseUrl();
  GameWorld game(settings);
  ASSERT_TRUE(game.StartGame());
  // Must be set before the fresh counter gets its first frame, since that is when it sends its
  // first log.
  game.controller()->isOnline = true;
  // The menu's own counter started offline; a fresh one starts next frame, online.
  engine::DestroyImmediate(*engine::Object::Find("FpsCounter"));
  game::FpsScript* counter =
      &game.engine().scenes().GetActiveScene()->CreateObject("Fps").AddComponent<game::FpsScript>();
  AutoHostClient::fpsEnabled() = false;
  game.world.Frames(1, 0.02f);  // Start: the first log, still empty
  // Logs go out through background tasks, so the server's list is read only once those are done.
  game.engine().tasks().WaitIdle();
  // Collects the raw eventInfo value of each "Fps Log" request in order of arrival. The offset 12
  // is the length of "eventInfo": with its quotes and colon. The value ends at the next comma and
  // keeps its own quotes, so an empty one comes out as two quote characters.
  auto logs = [&] {
    std::vector<std::string> out;
    for (const auto& r : server.Requests()) {
      if (r.body.find("\"Fps Log\"") != std::string::npos) {
        const auto at = r.body.find("\"eventInfo\":");
        out.push_back(r.body.substr(at + 12, r.body.find(',', at) - at - 12));
      }
    }
    return out;
  };
  EXPECT_EQ(logs(), std::vector<std::string>{"\"\""});
  EXPECT_TRUE(engine::Gui::Labels().empty());

  // 60 frames of 0.02 s make 1.2 s, enough to complete a one-second measurement.
  game.world.Frames(60, 1.0f / 50);  // 50 frames a second
  EXPECT_EQ(counter->fps, "FPS: 50");
  AutoHostClient::fpsEnabled() = true;
  // The label is drawn during a frame, so a changed flag shows only after another one has run.
  game.world.Frames(1, 1.0f / 50);
  ASSERT_EQ(engine::Gui::Labels().size(), 1u);
  const engine::GuiLabel& label = engine::Gui::Labels()[0];
  EXPECT_EQ(label.text, "FPS: 50");
  EXPECT_EQ(label.rect.x, engine::UiSystem::Get().screenWidth() - 150);
  EXPECT_EQ(label.rect.y, 150);
  EXPECT_EQ(label.rect.width, 200);
  EXPECT_EQ(engine::Gui::skin().label.fontSize, 30);

  AutoHostClient::fpsEnabled() = false;
  // 1500 frames of 0.02 s add 30 s to the roughly 1.2 s already run: past the second log but well
  // short of a third at 60 s.
  game.world.Frames(30 * 50, 1.0f / 50);  // past 30 s: the second log
  game.engine().tasks().WaitIdle();
  EXPECT_EQ(logs(), (std::vector<std::string>{"\"\"", "\"FPS: 50\""}));
  EXPECT_TRUE(engine::Gui::Labels().empty());
}

// One row per run of the parameterised test. The name becomes the test's suffix, so it must be
// unique and made of letters, digits or underscores.
struct MusicCase {
  const char* name;
  bool batchMode;
  bool plays;
};
const MusicCase kMusic[] = {{"ForAPlayer", false, true}, {"InBatchMode", true, false}};

class BackgroundMusic : public ::testing::TestWithParam<MusicCase> {};

TEST_P(BackgroundMusic, PlaysOnTheSilentDriverOnlyForAPlayer) {
  const MusicCase& c = GetParam();
  testing_support::TestWorld w;
  // Set before the scene loads, so the mode is already in place when AudioManager starts.
  w.engine.App<engine::RunMode>().batchMode = c.batchMode;
  auto audio = std::make_unique<engine::SdlMixerAudio>(true);
  EXPECT_EQ(audio->driver(), "dummy");
  w.engine.SetService<engine::AudioService>(std::move(audio));
  // A tenth of a second of a rising tone, looped.
  auto clip = std::make_shared<engine::AudioClip>("Tone", [](int rate, int channels) {
    // Samples for all channels share one buffer: at 44100 Hz in stereo, 4410 * 2 = 8820 values for
    // 0.1 s.
    std::vector<std::int16_t> s(static_cast<std::size_t>(rate / 10 * channels));
    // The value climbs by 37 per sample and wraps below 2000 (sample 54 gives 1998, sample 55
    // gives 35), which stays within 16 bits.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>((i * 37) % 2000);
    return s;
  });
  engine::Ref<engine::AudioSource> source;
  w.Load("Music", [&](engine::Scene& s) {
    engine::Object& o = s.CreateObject("Music");
    // The source gets its clip before AudioManager joins the same object, so the manager finds it
    // ready to play.
    auto& src = o.AddComponent<engine::AudioSource>();
    src.clip = clip;
    source = &src;
    o.AddComponent<game::AudioManager>();
  });
  w.Frames(2);
  EXPECT_EQ(source->isPlaying(), c.plays);
  EXPECT_NEAR(clip->lengthSeconds(), 0.1, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Audio, BackgroundMusic, ::testing::ValuesIn(kMusic),
                         [](const auto& info) { return std::string(info.param.name); });

// The in-level menu has the volume sliders too: opening it shows what is stored, and a change is
// stored and heard at once.
TEST(MenuHandler, TheLevelsVolumeSlidersShowAndChangeTheStoredVolumes) {
  GameWorld game;
  // Stored before the game starts, while effectsVolume is left unset; the 100 expected further
  // down is therefore the default.
  game.store->SetInt("musicVolume", 30);
  ASSERT_TRUE(game.StartGame());
  game.controller()->LoadPlayGroundScene("Lava");
  ASSERT_TRUE(game.RunUntilScene("Lava", 60));
  auto* handler = game.engine().FindObjectOfType<game::MenuHandler>();
  ASSERT_NE(handler, nullptr);
  handler->toggleSettingsMenu();
  ASSERT_NE(handler->m_background.get(), nullptr);
  engine::Transform* background = &handler->m_background->transform();
  ASSERT_NE(background, nullptr);
  auto slider = [&](const char* name) {
    return background->Find(name)->object().GetComponent<engine::Slider>();
  };
  auto text = [&](const char* name) {
    return background->Find(name)->object().GetComponent<engine::Text>()->text;
  };
  EXPECT_EQ(slider("MusicVolume")->value(), 30);
  EXPECT_EQ(text("MusicValue"), "30%");
  EXPECT_EQ(slider("EffectsVolume")->value(), 100);
  auto& audio = game.engine().Service<engine::AudioService>();
  // The slider runs to 100 but the bus takes a fraction, so 30 becomes 0.3.
  EXPECT_FLOAT_EQ(audio.busVolume(engine::AudioBus::Music), 0.3f);

  // SetValue raises the change, unlike SetIsOnWithoutNotify. No frame runs before the checks, so
  // the store, the text and the bus must all be updated within this call.
  slider("EffectsVolume")->SetValue(45);
  EXPECT_EQ(game.store->GetInt("effectsVolume"), 45);
  EXPECT_EQ(text("EffectsValue"), "45%");
  EXPECT_FLOAT_EQ(audio.busVolume(engine::AudioBus::Effects), 0.45f);
}

}  // namespace
