// The menu scene: the application controller with its countdown and notification handler, the
// event bus, the three menu avatars under one colour-slot avatar, and the start-up widgets on a
// 1920x1080 canvas.
#include "content/scenes/scenes.h"
#include "content/ui_kit.h"
#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/mesh_renderer.h"
#include "engine/platform/avatar.h"
#include "engine/platform/color_picker.h"
#include "engine/ui/ui.h"
#include "game/ads/ad_manager.h"
#include "game/ads/primary_ad_manager.h"
#include "game/combat/spell.h"
#include "game/core/event_manager.h"
#include "game/shell/android_notification_handler.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/timer.h"

namespace content {
namespace {

using game::AutoHostClient;

// Calls `method` on the controller while it lives.
template <class F>
auto OnController(AutoHostClient& c, F f) {
  return [ref = engine::Ref<AutoHostClient>(&c), f](auto&&...) {
    if (AutoHostClient* p = ref.get()) f(*p);
  };
}

}  // namespace

void BuildMenuScene(engine::Scene& scene) {
  engine::Engine& engine = scene.engine();

  scene.CreateObject("EventManager").AddComponent<game::EventManager>();
  // Both advertisement managers survive the scene; each menu start brings a fresh primary one.
  scene.CreateObject("PrimaryAdManager").AddComponent<game::PrimaryAdManager>();
  scene.CreateObject("AdManager").AddComponent<game::AdManager>();

  // A stage for the avatars, seen from the front.
  engine::Object& cameraObject = scene.CreateObject("Main Camera");
  cameraObject.tag = "MainCamera";
  cameraObject.transform().SetPosition({0, 1.6f, -6});
  cameraObject.transform().LookAt({0, 1.0f, 0});
  cameraObject.AddComponent<engine::Camera>().backgroundColor = {0.08f, 0.09f, 0.16f, 1};
  engine::Object& stage = scene.CreateObject("Stage");
  stage.transform().SetPosition({0, -0.1f, 0});
  stage.AddComponent<engine::MeshRenderer>(engine::PrimitiveKind::Box, engine::Vec3{6, 0.2f, 6},
                                           engine::Color{0.22f, 0.2f, 0.26f, 1});

  // The avatars: only the chosen character is shown; the colour slots sit on their parent.
  engine::Object& avatarRoot = scene.CreateObject("MenuAvatar");
  auto& avatar = avatarRoot.AddComponent<engine::Avatar>();
  const char* kCharacters[] = {"Wizard", "Warrior", "Rogue"};
  const engine::Color kLooks[] = {
      {0.35f, 0.45f, 0.95f, 1}, {0.85f, 0.35f, 0.25f, 1}, {0.3f, 0.75f, 0.4f, 1}};
  std::array<engine::Ref<engine::Object>, 3> avatars;
  for (int i = 0; i < 3; ++i) {
    engine::Object& a = scene.CreateObject(kCharacters[i], &avatarRoot.transform());
    a.transform().SetLocalPosition({0, 1, 0});
    a.AddComponent<engine::MeshRenderer>(engine::PrimitiveKind::Capsule,
                                         engine::Vec3{0.8f, 2, 0.8f}, kLooks[i]);
    a.SetActive(i == 0);
    avatars[i] = &a;
  }

  engine::Object& canvas = ui::Canvas(scene, "Canvas");
  auto& energySlider = ui::Slider(canvas, "EnergySlider", {-700, 480}, {360, 36}, 0, 100, true);
  auto& energyText = ui::Label(canvas, "EnergyText", {-470, 480}, {100, 50}, "100");
  auto& goldText = ui::Label(canvas, "GoldText", {800, 480}, {200, 50}, "0");
  auto& timeText = ui::Label(canvas, "TimerText", {0, 480}, {200, 50}, "00:10");
  auto& nameInput = ui::Input(canvas, "PlayerNameInput", {0, 380}, {480, 64}, "Your name");
  auto& infoText = ui::Label(canvas, "PlayInfoText", {0, -300}, {900, 50}, "", 30);
  auto& startButton = ui::Button(canvas, "StartButton", {200, -420}, {320, 96}, "Play");
  auto& tutorialButton = ui::Button(canvas, "TutorialButton", {-200, -420}, {320, 96}, "Tutorial");
  auto& leftButton = ui::Button(canvas, "AvatarLeft", {-320, 0}, {96, 96}, "<");
  auto& rightButton = ui::Button(canvas, "AvatarRight", {320, 0}, {96, 96}, ">");
  auto& colorButton = ui::Button(canvas, "ColorButton", {600, -120}, {240, 72}, "Colour");
  auto& fpsToggle = ui::Toggle(canvas, "FpsToggle", {-760, -400}, "Show FPS");
  auto& vibrationToggle = ui::Toggle(canvas, "VibrationToggle", {-760, -460}, "Vibration");

  engine::Object& pickerObject = ui::Panel(canvas, "ColorPicker", {600, 160}, {420, 420});
  pickerObject.AddComponent<engine::Image>("colorpicker");
  auto& picker = pickerObject.AddComponent<engine::ColorPicker>();
  pickerObject.SetActive(false);

  engine::Object& host = scene.CreateObject("AutoHostClient");
  auto& timer = host.AddComponent<game::Timer>();
  timer.timeText = &timeText;
  auto& notifications = host.AddComponent<game::AndroidNotificationHandler>();
  auto& c = host.AddComponent<AutoHostClient>();
  c.currentAvatarIndex = 0;
  c.defaultSpell = engine.resources().LoadShared<game::Spell>("Spells/Fireball/Fireball");
  c.defaultSpell2 = engine.resources().LoadShared<game::Spell>("Spells/Frostbolt/Frostbolt");
  c.offlineStartButton = &startButton;
  c.tutorialButton = &tutorialButton;
  c.PlayInfoText = &infoText;
  c.playerNameInput = &nameInput;
  c.m_FlexibleColorPicker = &picker;
  c.avatars = avatars;
  c.avatar = &avatar;
  c.slider = &energySlider;
  c.EnergyText = &energyText;
  c.goldText = &goldText;
  c.fpsToggle = &fpsToggle;
  c.vibrationToggle = &vibrationToggle;
  c.androidNotificationHandler = &notifications;

  // The level slider starts chosen levels; until it exists the start button opens the first.
  startButton.onClick.Connect(
      OnController(c, [](AutoHostClient& h) { h.LoadPlayGroundScene("Lava"); }));
  tutorialButton.onClick.Connect(
      OnController(c, [](AutoHostClient& h) { h.LoadPlayGroundScene("Tutorial"); }));
  leftButton.onClick.Connect(OnController(c, [](AutoHostClient& h) { h.onAvatarChange(false); }));
  rightButton.onClick.Connect(OnController(c, [](AutoHostClient& h) { h.onAvatarChange(true); }));
  colorButton.onClick.Connect(OnController(c, [](AutoHostClient& h) { h.toggleColorPicker(); }));
  picker.onColorChange.Connect(OnController(c, [](AutoHostClient& h) { h.onColorChange(); }));
  fpsToggle.onValueChanged.Connect(OnController(c, [](AutoHostClient& h) { h.ToggleFps(); }));
  vibrationToggle.onValueChanged.Connect(
      OnController(c, [](AutoHostClient& h) { h.ToggleVibration(); }));
  // Energy low: tell the player when it will suffice again.
  startButton.onClick.Connect(
      OnController(c, [](AutoHostClient& h) { h.checkAndScheduleEnergyNotification(); }));
}

}  // namespace content
