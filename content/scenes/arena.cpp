/*
 * Builds a playable arena scene in code from one ArenaLook: ground, lava, obstacles, spawn points,
 * camera, HUD, menus and music. BuildArena is the entry point and calls the Build helpers in turn;
 * each adds objects to the scene, and BuildCanvas also returns pointers to the widgets that are
 * wired up later. LevelManager and RewardManager then receive their templates, spawn points and
 * panels as plain fields, and most button handlers reach their component through While.
 */
#include "content/scenes/arena.h"

#include "content/sound_effects.h"
#include "content/sounds.h"
#include "content/strings.h"
#include "content/templates/player_controls.h"
#include "content/templates/player_hud.h"
#include "content/templates/tutorial_overlay.h"
#include "content/ui_kit.h"
#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/environment.h"
#include "engine/core/mesh_renderer.h"
#include "engine/fx/particle_system.h"
#include "engine/physics/collider.h"
#include "engine/platform/audio.h"
#include "engine/platform/follow_camera.h"
#include "engine/ui/input_modules.h"
#include "engine/ui/ui.h"
#include "game/characters/caster_inputs.h"
#include "game/core/event_manager.h"
#include "game/core/layer_names.h"
#include "game/core/tags.h"
#include "game/core/template_paths.h"
#include "game/level/level_manager.h"
#include "game/level/reward_manager.h"
#include "game/menus/audio_manager.h"
#include "game/menus/fps_script.h"
#include "game/menus/menu_handler.h"
#include "game/shell/volumes.h"

#include <algorithm>
#include <cmath>

namespace content {
namespace {

using engine::Color;
using engine::Object;
using engine::Scene;
using engine::Vec2;
using engine::Vec3;

// Calls `f` on the component while it lives: widgets outlive nothing, but a press may arrive in
// the frame the level is torn down.
template <class C, class F>
auto While(C& c, F f) {
  // The closure holds a Ref, so get() returns null once the component is gone and the press is
  // ignored. The arguments are accepted and dropped, which lets one wrapper serve both onClick and
  // a toggle's onValueChanged.
  return [ref = engine::Ref<C>(&c), f](auto&&...) {
    if (C* p = ref.get()) f(*p);
  };
}

constexpr int kHeightResolution = 33;
constexpr int kAlphaResolution = 64;
// The flat floor reaches this far from the centre; beyond it the ground rises to the rim.
constexpr float kFloorRadius = 22;
constexpr float kRimHeight = 2.5f;

// Shapes the ground as a square height grid. The object sits at minus half the arena size because
// the grid starts at its corner; this brings the middle to the world origin.
void BuildTerrain(Scene& scene, const ArenaLook& look) {
  Object& o = scene.CreateObject("Terrain");
  o.tag = game::tags::kGround;
  o.layer = game::layers::kGround;
  o.transform().SetPosition({-kArenaHalfSize, 0, -kArenaHalfSize});
  auto& terrain = o.AddComponent<engine::Terrain>(
      kHeightResolution, Vec3{2 * kArenaHalfSize, kRimHeight, 2 * kArenaHalfSize},
      kAlphaResolution);
  std::vector<float> heights(kHeightResolution * kHeightResolution);
  const float step = 2 * kArenaHalfSize / (kHeightResolution - 1);
  for (int iz = 0; iz < kHeightResolution; ++iz) {
    for (int ix = 0; ix < kHeightResolution; ++ix) {
      // 33 samples make 32 steps, so ix 0 gives -kArenaHalfSize, ix 16 exactly 0 and ix 32
      // +kArenaHalfSize.
      const float x = ix * step - kArenaHalfSize, z = iz * step - kArenaHalfSize;
      const float r = std::sqrt(x * x + z * z);
      // t runs from 0 at the floor's edge to 1 near the corners. The clamp works at both ends: r =
      // 0 gives a negative value, and a corner, about 1.414 half sizes away, lands slightly above
      // 1.
      const float t =
          std::clamp((r - kFloorRadius) / (kArenaHalfSize * 1.41f - kFloorRadius), 0.f, 1.f);
      // Rows run along z, so ix varies fastest. Squaring t lets the slope start level where the
      // flat floor ends: t = 0.5 gives 2.5 * 0.25 = 0.625.
      heights[iz * kHeightResolution + ix] = kRimHeight * t * t;
    }
  }
  terrain.SetHeights(std::move(heights));
  terrain.SetLayers(look.layers);
  for (const TerrainPatch& p : look.patches) terrain.PaintCircle(p.layer, p.center, p.radius);
  // A negative lavaLayer means no lava is painted. Pools come after the patches, which matters
  // where the two overlap. PaintRect takes opposite corners: a 6 by 4 pool at the origin spans -3
  // to 3 in x and -2 to 2 in z.
  if (look.lavaLayer >= 0) {
    for (const LavaPool& pool : look.lavaPools) {
      const Vec3 half{pool.size.x / 2, 0, pool.size.y / 2};
      terrain.PaintRect(look.lavaLayer, pool.center - half, pool.center + half);
    }
  }
  o.AddComponent<engine::TerrainCollider>();
}

// Adds a thin tagged box per pool, in addition to the paint from BuildTerrain, with optional ember
// particles as its child. An empty lavaPools list creates nothing.
void BuildLava(Scene& scene, const ArenaLook& look) {
  int n = 0;
  for (const LavaPool& pool : look.lavaPools) {
    Object& o = scene.CreateObject("LavaPool" + std::to_string(++n));
    o.tag = game::tags::kLava;
    o.layer = game::layers::kGround;
    o.transform().SetPosition(pool.center);
    const Vec3 size{pool.size.x, 0.1f, pool.size.y};
    auto& mesh =
        o.AddComponent<engine::MeshRenderer>(engine::PrimitiveKind::Box, size, look.lavaColor);
    mesh.castShadow = false;
    mesh.material = engine::SurfaceMaterial::Lava;
    o.AddComponent<engine::BoxCollider>(size);
    if (!look.embers) continue;
    Object& embers = scene.CreateObject("Embers", &o.transform());
    embers.transform().SetLocalPosition({0, 0.1f, 0});
    embers.transform().SetLocalRotation(engine::Euler(-90, 0, 0));
    auto& ps = embers.AddComponent<engine::ParticleSystem>();
    ps.main.startLifetime = 1.6f;
    ps.main.startSpeed = 1.2f;
    ps.main.startSize = 0.18f;
    ps.main.startColor = {1.0f, 0.62f, 0.15f, 1};
    ps.main.maxParticles = 40;
    // Bigger pools emit more: 4 by 5 gives 6 + 20 * 0.1 = 8 per second, about 13 alive at once
    // over the 1.6 s lifetime. The cap of 40 starts to limit above 25 per second, an area of 190.
    ps.emission.rateOverTime = 6 + pool.size.x * pool.size.y * 0.1f;
    ps.shape.shape = engine::ParticleSystemShape::Cone;
    ps.shape.angle = 12;
    ps.shape.radius = std::min(pool.size.x, pool.size.y) / 2;
  }
}

void BuildObstacles(Scene& scene, const ArenaLook& look) {
  int n = 0;
  for (const Obstacle& ob : look.obstacles) {
    Object& o = scene.CreateObject("Obstacle" + std::to_string(++n));
    o.transform().SetPosition(ob.center);
    // A round obstacle uses size.x alone, as its diameter: 3 gives a sphere mesh of 3 and a
    // collider radius of 1.5, while size.y and size.z are ignored.
    if (ob.round) {
      o.AddComponent<engine::MeshRenderer>(engine::PrimitiveKind::Sphere, Vec3(ob.size.x), ob.color)
          .material = ob.material;
      o.AddComponent<engine::SphereCollider>(ob.size.x / 2);
    } else {
      o.AddComponent<engine::MeshRenderer>(engine::PrimitiveKind::Box, ob.size, ob.color).material =
          ob.material;
      o.AddComponent<engine::BoxCollider>(ob.size);
    }
  }
  // The rim keeps everyone inside: four walls just inside the terrain's edges.
  const float e = kArenaHalfSize - 1;
  // Walls are 2 thick and centred 1 inside the edge, so their outer faces are flush with the
  // terrain. North and south run the full width, 2 * e + 2, and overlap the ends of the other two,
  // which closes the corners. A height of 6 centred at 1.5 spans -1.5 to 4.5: the base is buried
  // and the top clears the 2.5 rim.
  const struct {
    const char* name;
    Vec3 center, size;
  } walls[] = {{"RimNorth", {0, 1.5f, e}, {2 * e + 2, 6, 2}},
               {"RimSouth", {0, 1.5f, -e}, {2 * e + 2, 6, 2}},
               {"RimEast", {e, 1.5f, 0}, {2, 6, 2 * e}},
               {"RimWest", {-e, 1.5f, 0}, {2, 6, 2 * e}}};
  for (const auto& w : walls) {
    Object& o = scene.CreateObject(w.name);
    o.transform().SetPosition(w.center);
    auto& mesh =
        o.AddComponent<engine::MeshRenderer>(engine::PrimitiveKind::Box, w.size, look.rimColor);
    mesh.castShadow = false;
    mesh.material = look.rimMaterial;
    o.AddComponent<engine::BoxCollider>(w.size);
  }
}

// Bot spawn locations on a ring; the last one of two or more is never drawn for a new bot, so
// the ring carries one extra behind the player's start.
void BuildSpawns(Scene& scene, Object& spawnContainer, Object& spawnPoint) {
  // The farthest point, (0, 0, -18), is inside kFloorRadius = 22, so every location stands on
  // ground of height 0 and the lift of 0.1 clears it. A point beyond 22 would have to add the
  // terrain's rise.
  const Vec3 locations[] = {{-6, 0, 10}, {3, 0, 3},  {-8, 0, -6}, {12, 0, 3},
                            {-3, 0, 16}, {8, 0, 15}, {0, 0, -18}};
  int n = 0;
  for (const Vec3& p : locations) {
    Object& o = scene.CreateObject("SpawnLoc" + std::to_string(++n), &spawnContainer.transform());
    o.transform().SetPosition(p + Vec3{0, 0.1f, 0});
  }
  spawnPoint.transform().SetPosition({0, 0.1f, -10});
  scene.CreateObject("SpawnCenter").tag = game::tags::kSpawnCenter;
}

// Widgets that BuildCanvas hands back for wiring. The pointers are borrowed from scene objects,
// and BuildArena uses the struct only while building.
struct Canvas {
  Object* root;
  engine::Text* remaining;
  engine::Text* waveAll;
  Object* gameOver;
  engine::Button* mainMenu;
  Object* upgradeMenu;
  // The index order is a contract with kBonusNames in BuildArena: 0 double damage, 1 full health,
  // 2 no bonus.
  engine::Button* bonus[3];
  Object* fader;
  Object* levelCompleted;
  engine::Button* levelCompletedButton;
};

// A panel with a flat colour image. The image takes touches unless the caller clears
// raycastTarget, as the top band and the fader do to let them through.
Object& Backdrop(Object& parent, const std::string& name, Vec2 center, Vec2 size, Color color) {
  Object& o = ui::Panel(parent, name, center, size);
  o.AddComponent<engine::Image>().color = color;
  return o;
}

// Positions are measured from the centre of a 1920 by 1080 layout: the top band at y = 492 with
// height 96 covers 444 to 540, the upper edge. waveLength only fills the total beside the wave
// number, for example "1 / 5".
Canvas BuildCanvas(Scene& scene, int waveLength) {
  Canvas c{};
  Object& canvas = ui::Canvas(scene, "Canvas");
  c.root = &canvas;
  // A thin dim band behind the top line keeps it readable over snow and sand; the far side of the
  // arena shows below it.
  Backdrop(canvas, "TopBand", {0, 492}, {1920, 96}, {0, 0, 0, 0.28f})
      .GetComponent<engine::Image>()
      ->raycastTarget = false;

  ui::Label(canvas, "WaveLabel", {-120, 490}, {200, 60}, "Wave", 40);
  engine::Text& wave = ui::Label(canvas, "WaveText", {0, 490}, {80, 60}, "1", 48);
  wave.object().tag = game::tags::kWave;
  c.waveAll = &ui::Label(canvas, "WaveTextAll", {90, 490}, {120, 60},
                         " / " + std::to_string(waveLength), 40);
  ui::Label(canvas, "RemainingLabel", {700, 490}, {260, 60}, "Bots", 36);
  c.remaining = &ui::Label(canvas, "RemainingText", {850, 490}, {100, 60}, "1", 48);
  c.remaining->object().tag = game::tags::kRemaining;
  AddPlayerControls(canvas);
  AddPlayerHud(canvas);

  // Panels are built shown and hidden last, so their children wake with them later.
  Object& bonus =
      Backdrop(canvas, "UpgradeMenu", {0, 0}, {1100, 520}, {0.08f, 0.06f, 0.12f, 0.92f});
  ui::Label(bonus, "Title", {0, 180}, {1000, 80}, "Wave cleared! Choose a bonus", 48);
  c.bonus[0] = &ui::Button(bonus, "DoubleDamageButton", {-340, -40}, {300, 160}, "Double damage");
  c.bonus[1] = &ui::Button(bonus, "HealthRestoreButton", {0, -40}, {300, 160}, "Full health");
  c.bonus[2] = &ui::Button(bonus, "NoBonusButton", {340, -40}, {300, 160}, "No bonus");
  ui::Label(bonus, "Hint", {0, -190}, {1000, 50}, "A bonus plays a short advertisement", 28);
  c.upgradeMenu = &bonus;

  Object& over = Backdrop(canvas, "GameOverMenu", {0, 0}, {1920, 1080}, {0.1f, 0, 0, 0.7f});
  ui::Label(over, "Title", {0, 120}, {1000, 140}, "Game Over", 96).color = {1, 0.4f, 0.3f, 1};
  c.mainMenu = &ui::Button(over, "MainMenuButton", {0, -100}, {420, 110}, "Main Menu");
  c.gameOver = &over;

  Object& done = ui::Panel(canvas, "LevelCompletedMenu", {0, 0}, {1200, 640});
  Object& background =
      Backdrop(done, "Background", {0, 0}, {1200, 640}, {0.1f, 0.12f, 0.2f, 0.95f});
  ui::Label(background, "Title", {0, 200}, {1100, 110}, "Level completed!", 80).color = {1, 0.85f,
                                                                                         0.3f, 1};
  ui::Label(background, "RewardText", {0, 40}, {1100, 70}, "+50 gold - next level unlocked", 44);
  c.levelCompletedButton = &ui::Button(done, "ContinueButton", {0, -200}, {420, 110}, "Continue");
  c.levelCompleted = &done;

  // Created after the other panels, so it follows them among the canvas's children, and stretched
  // so that it covers the canvas at other aspect ratios too.
  Object& fader = Backdrop(canvas, "Fader", {0, 0}, {1920, 1080}, Color::Black());
  fader.GetComponent<engine::Image>()->raycastTarget = false;
  fader.GetComponent<engine::UiRect>()->Stretch();
  c.fader = &fader;

  for (Object* panel : {c.upgradeMenu, c.gameOver, c.levelCompleted, c.fader}) {
    panel->SetActive(false);
  }
  return c;
}

// The in-level menu: the pause button (or Escape, or a gamepad's Start) opens it and pauses the
// level; it resumes, restarts or leaves the level, and keeps the two settings toggles, which flip
// the application-wide flags through the level controller. Its dim backdrop covers the whole
// screen, so no stick or button of the level takes a touch meanwhile.
void BuildSettings(Scene& scene, Object& mainCanvas, game::LevelManager& level) {
  // The host stays active while the menu below it is hidden, so MenuHandler and FpsScript are not
  // switched off together with the panel.
  Object& host = scene.CreateObject("MenuHandler");
  auto& handler = host.AddComponent<game::MenuHandler>();
  Object& canvas = ui::Canvas(scene, "Canvas");
  canvas.transform().SetParent(&host.transform(), false);
  canvas.GetComponent<engine::Canvas>()->sortingOrder = 10;
  Object& menu = Backdrop(canvas, "SettingsMenu", {0, 0}, {1920, 1080}, {0, 0, 0, 0.55f});
  menu.GetComponent<engine::UiRect>()->Stretch();
  Object& background = Backdrop(menu, "Background", {0, 0}, {720, 880}, {0.1f, 0.1f, 0.16f, 0.95f});
  ui::Label(background, "Title", {0, 370}, {600, 80}, "Paused", 56);
  auto& resume = ui::Button(background, "ResumeButton", {0, 255}, {420, 100}, "Resume");
  auto& restart = ui::Button(background, "RestartButton", {0, 140}, {420, 100}, "Restart");
  auto& quit = ui::Button(background, "QuitButton", {0, 25}, {420, 100}, "Quit to menu");
  // The volumes, as in the main menu's settings; the handler shows the stored ones on opening.
  const char* const kVolumes[] = {"Music", "Effects"};
  for (int i = 0; i < 2; ++i) {
    const float y = -85.0f - 70 * static_cast<float>(i);
    const std::string name = kVolumes[i];
    ui::Label(background, name + "Label", {-230, y}, {160, 50}, name, 30).alignment =
        engine::TextAnchor::MiddleLeft;
    auto& slider = ui::Slider(background, name + "Volume", {20, y}, {300, 36}, 0, 100, true);
    slider.interactable = true;
    auto& value = ui::Label(background, name + "Value", {250, y}, {100, 50}, "100%", 28);
    const game::VolumeSetting& setting = i == 0 ? game::MusicVolume() : game::EffectsVolume();
    // The lambda keeps a reference to the setting, so MusicVolume and EffectsVolume must return
    // objects that outlive the slider. The percent label is held by Ref, and t.get() is null once
    // it has gone.
    slider.onValueChanged.Connect([&setting, t = engine::Ref<engine::Text>(&value)](float v) {
      game::ChangeVolume(setting, v, t.get());
    });
  }
  // While drops the toggle's new value: ToggleVibration and ToggleFps take no argument and flip
  // the current flag. Setting the widget from code in a way that fires onValueChanged would
  // therefore flip the flag as well.
  ui::Toggle(background, "Vibration", {0, -245}, "Vibration")
      .onValueChanged.Connect(While(level, [](game::LevelManager& l) { l.ToggleVibration(); }));
  ui::Toggle(background, "Fps", {0, -315}, "Show FPS")
      .onValueChanged.Connect(While(level, [](game::LevelManager& l) { l.ToggleFps(); }));
  handler.m_background = &background;
  menu.SetActive(false);

  auto& pause = ui::Button(mainCanvas, "SettingsButton", {-880, 490}, {110, 80}, "||");
  pause.onClick.Connect(While(handler, [](game::MenuHandler& h) { h.toggleSettingsMenu(); }));
  resume.onClick.Connect(While(handler, [](game::MenuHandler& h) { h.Resume(); }));
  restart.onClick.Connect(While(handler, [](game::MenuHandler& h) { h.Restart(); }));
  quit.onClick.Connect(While(handler, [](game::MenuHandler& h) { h.QuitToMenu(); }));
  host.AddComponent<game::FpsScript>();
}

}  // namespace

// Expects templates and sounds to be registered already, since it loads them by path. World,
// camera and input come first, then the managers and the canvas; the wiring at the end needs
// objects from all these steps.
void BuildArena(Scene& scene, const ArenaLook& look) {
  engine::Engine& engine = scene.engine();
  scene.CreateObject("EventManager").AddComponent<game::EventManager>();

  scene.CreateObject("Environment").AddComponent<engine::Environment>().settings = look.environment;
  BuildTerrain(scene, look);
  BuildLava(scene, look);
  BuildObstacles(scene, look);

  Object& camera = scene.CreateObject("Main Camera");
  camera.tag = game::tags::kMainCamera;
  camera.transform().SetPosition({0, 16, -24});
  camera.transform().LookAt({0, 0, 0});
  camera.AddComponent<engine::Camera>().backgroundColor = look.sky;
  Object& rig = scene.CreateObject("PlayerFollowCamera");
  rig.tag = game::tags::kPlayerFollowCamera;
  // Until the player's controller gives it a target the rig holds the overview.
  rig.transform().SetPosition(camera.transform().position());
  rig.transform().SetRotation(camera.transform().rotation());
  auto& follow = rig.AddComponent<engine::FollowCamera>();
  // Pulled back and looking ahead of the player, who stands in the lower third with the arena in
  // front in view; a jump barely lifts the view, and an obstacle in the way goes see-through.
  follow.distance = 13;
  follow.height = 10.5f;
  follow.lookAhead = 7;
  follow.damping = 0.2f;
  follow.verticalDamping = 1.5f;
  // Obstacles and rim walls are given no layer of their own and can fade; terrain and lava are on
  // kGround, outside this mask.
  follow.fadeLayers = game::layers::Bit(game::layers::kDefault);
  follow.sightOffset = {0, -0.2f, 0};  // the rig follows the camera root at head height

  Object& events = scene.CreateObject("EventSystem");
  events.AddComponent<engine::EventSystem>();
  // Both input modules are present, but only InputSystemUIInputModule is left enabled, so a single
  // module drives the widgets.
  events.AddComponent<engine::StandaloneInputModule>().SetEnabled(false);
  events.AddComponent<engine::InputSystemUIInputModule>();

  Object& spawns = scene.CreateObject("SpawnLocations");
  Object& spawnPoint = scene.CreateObject("SpawnPoint");
  BuildSpawns(scene, spawns, spawnPoint);

  Object& host = scene.CreateObject("LevelManager");
  host.tag = game::tags::kLevelManager;
  host.AddComponent<game::CasterInputs>();
  auto& level = host.AddComponent<game::LevelManager>();
  // Reads level.waveLength for a label, so the LevelManager component has to exist before the
  // canvas.
  const Canvas canvas = BuildCanvas(scene, level.waveLength);

  const engine::Resources& res = engine.resources();
  // Paths must match those registered by the template functions that RegisterAll calls.
  // playerTemplate and avatars[0] name the same wizard.
  level.botTemplate = res.LoadTemplate("Characters/Bot");
  level.playerTemplate = res.LoadTemplate("Characters/Wizard");
  level.avatars = {res.LoadTemplate("Characters/Wizard"), res.LoadTemplate("Characters/Warrior"),
                   res.LoadTemplate("Characters/Rogue")};
  level.spellTarget = res.LoadTemplate(game::templates::kSpellTarget);
  level.goldPile = res.LoadTemplate("Pickups/GoldPile");
  level.goldGain = res.LoadTemplate(game::templates::kGoldGain);
  level.TutorialManager = res.LoadTemplate(game::templates::kTutorialOverlay);
  level.gameOverMenu = canvas.gameOver;
  level.RemaningText = canvas.remaining;
  for (const char* name :
       {"WaveLabel", "WaveText", "WaveTextAll", "RemainingLabel", "RemainingText"}) {
    // Looked up by the names given in BuildCanvas. A name that is not found is skipped silently,
    // so renaming a label there drops it from waveHud unless this list changes too.
    if (engine::Transform* t = canvas.root->transform().Find(name))
      level.waveHud.emplace_back(&t->object());
  }
  level.spawnPoint = &spawnPoint;
  level.spawnLocContainer = &spawns;
  level.TutorialStartString = {kLevelStringTable, "TutorialStart"};
  level.MovePhaseCompletedString = {kLevelStringTable, "MovePhaseCompleted"};
  level.AttackPhaseCompletedString = {kLevelStringTable, "AttackPhaseCompleted"};
  level.GoldPhaseCompletedString = {kLevelStringTable, "GoldPhaseCompleted"};
  level.eventSystem = &events;
  level.activeLevel = look.level;
  level.tutorialEnabled = look.tutorial;
  level.botAmount = look.botAmount;

  BuildSettings(scene, *canvas.root, level);

  // The arena's background music, synthesised in content/sounds.cpp.
  Object& music = scene.CreateObject("BackgroundMusic");
  auto& source = music.AddComponent<engine::AudioSource>();
  source.bus = engine::AudioBus::Music;
  source.clip = engine.resources().LoadShared<engine::AudioClip>(kLevelMusic);
  source.volume = 0.4f;
  music.AddComponent<game::AudioManager>();

  // RewardManager shares the host with LevelManager and gets the panels for a finished wave or
  // level; the game over panel and the bot count went to LevelManager above.
  auto& rewards = host.AddComponent<game::RewardManager>();
  rewards.UpgradeMenu = canvas.upgradeMenu;
  rewards.fader = canvas.fader;
  rewards._waveTextAll = canvas.waveAll;
  rewards.levelCompletedMenu = canvas.levelCompleted;
  rewards.LevelManager = &level;
  rewards.waveCompletedSound = kWaveCompletedSound;

  canvas.mainMenu->onClick.Connect(
      While(level, [](game::LevelManager& l) { l.LoadMainMenuScene(); }));
  canvas.levelCompletedButton->onClick.Connect(
      While(rewards, [](game::RewardManager& r) { r.LevelCompletedHandler(); }));
  // Same order as canvas.bonus. The names are plain strings matched outside the type system, so a
  // spelling change must also reach OnBonusClicked.
  const char* kBonusNames[] = {"DOUBLE_DAMAGE", "HEALTH_RESTORE", "NONE"};
  for (int i = 0; i < 3; ++i) {
    // Each handler owns its copy of the name, because it runs long after this loop has ended.
    canvas.bonus[i]->onClick.Connect(While(
        rewards,
        [name = std::string(kBonusNames[i])](game::RewardManager& r) { r.OnBonusClicked(name); }));
  }
}

}  // namespace content
