// The menu scene: the application controller with its countdown and notification handler, the
// event bus, both advertisement managers, the three menu avatars under one colour-slot avatar,
// and the menu's widgets on a 1920x1080 canvas: the top bar (energy, countdown, name, gold, the
// gold advertisement, high scores, settings), the main panel with the three active slots and
// the character cards, the spell list and its detail panel, the level slider, the settings,
// about and high-score panels, the background music and the frame-rate counter.
//
// Sections: [world] [top bar] [main panel] [spell shop] [level slider] [side panels] [wiring]
#include "content/scenes/scenes.h"
#include "content/sounds.h"
#include "content/spells.h"
#include "content/templates/character_figure.h"
#include "content/ui_kit.h"
#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/mesh_renderer.h"
#include "engine/platform/audio.h"
#include "engine/platform/avatar.h"
#include "engine/platform/color_picker.h"
#include "engine/ui/ui.h"
#include "game/ads/ad_manager.h"
#include "game/ads/primary_ad_manager.h"
#include "game/core/event_manager.h"
#include "game/core/scene_names.h"
#include "game/core/spell.h"
#include "game/core/tags.h"
#include "game/menus/active_spell_manager.h"
#include "game/menus/audio_manager.h"
#include "game/menus/character_manager.h"
#include "game/menus/fps_script.h"
#include "game/menus/main_menu_manager.h"
#include "game/menus/menu_text.h"
#include "game/menus/spell_selection_manager.h"
#include "game/menus/swipe.h"
#include "game/shell/android_notification_handler.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/timer.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

namespace content {
namespace {

using game::AutoHostClient;
using game::MainMenuManager;
using game::SpellType;

// Calls `f` on the component while it lives.
template <class C, class F>
auto On(C& c, F f) {
  // The handler keeps a Ref instead of a plain pointer and tests it at each call, so an event
  // raised after the component is gone does nothing. The unnamed parameter pack accepts and drops
  // whatever the event passes, which lets one helper serve clicks, toggles and the colour picker.
  // A handler that needs the passed value cannot use it and is written out by hand, as for the
  // volume sliders.
  return [ref = engine::Ref<C>(&c), f](auto&&...) {
    if (C* p = ref.get()) f(*p);
  };
}

// Slightly see-through at alpha 0.94. Panels that open over other widgets override it with an
// opaque colour after Backdrop returns.
const engine::Color kPanel{0.1f, 0.11f, 0.2f, 0.94f};
const engine::Color kFrame{0.24f, 0.26f, 0.4f, 1};

// Returns the image rather than its object, so a caller can switch off raycastTarget in the same
// statement or go on to the object through object().
engine::Image& Picture(engine::Object& parent, const std::string& name, engine::Vec2 center,
                       engine::Vec2 size, const std::string& sprite, engine::Color color) {
  auto& image = ui::Panel(parent, name, center, size).AddComponent<engine::Image>(sprite);
  image.color = color;
  return image;
}

// Returns the object, so children can be parented to it. A caller that wants another colour
// fetches the Image back and changes it, which works because the Image is added here.
engine::Object& Backdrop(engine::Object& parent, const std::string& name, engine::Vec2 center,
                         engine::Vec2 size) {
  engine::Object& o = ui::Panel(parent, name, center, size);
  o.AddComponent<engine::Image>().color = kPanel;
  return o;
}

// The order is the tile order in the shop, five to a row: the first five fill the top row, the
// other four the second. The loop that builds the tiles counts to a literal 9, so a change in
// length must be made there too.
constexpr SpellType kShopSpells[] = {
    SpellType::FIREBALL,  SpellType::FROSTBOLT,  SpellType::FROSTNOVA,
    SpellType::LIGHTNING, SpellType::POISONBOLT, SpellType::METEOR,
    SpellType::BLAST,     SpellType::BLINK,      SpellType::SHIELD};

// One buyable or free figure. The name serves as the avatar object's name, as the stem of the
// card's object name and as the text on the card.
struct CharacterCard {
  const char* name;
  game::CharacterType type;
  int price;  // 0: owned by everyone
};
// The position in this table is the character's index throughout the scene: the avatar loop pairs
// it with kFigures and kLooks, and the array given to the controller follows the same order.
// Reorder or extend them together.
constexpr CharacterCard kCharacters[] = {
    {"Wizard", game::CharacterType::WIZARD, 0},
    {"Warrior", game::CharacterType::WARRIOR, 200},
    {"Rogue", game::CharacterType::ROGUE, 300},
};

// The shirt colours on offer, in the picker's reading order.
const engine::Color kShirtColors[] = {
    {0.35f, 0.45f, 0.95f, 1}, {0.85f, 0.2f, 0.2f, 1}, {0.2f, 0.7f, 0.35f, 1},
    {0.95f, 0.8f, 0.2f, 1},   {0.6f, 0.3f, 0.85f, 1}, {0.95f, 0.5f, 0.15f, 1},
    {0.2f, 0.75f, 0.8f, 1},   {0.9f, 0.45f, 0.7f, 1}, {0.95f, 0.95f, 0.95f, 1},
    {0.15f, 0.15f, 0.18f, 1}, {0.5f, 0.32f, 0.2f, 1}, {0.55f, 0.6f, 0.65f, 1},
};

// One tile on the level slider. The scene string does double duty: it is the caption on the tile
// and the name passed on when the level is started.
struct LevelItem {
  const char* itemName;  // the LevelType's name: the slider unlocks by it
  const char* scene;
  engine::Color color;
};
// Left to right on the slider. The start button uses the Swipe's btnNumber as an index into this
// table, so the order here decides which scene a number starts.
const LevelItem kLevels[] = {
    {"LAVA", game::scenes::kLava, {0.85f, 0.3f, 0.12f, 1}},
    {"ICE", game::scenes::kIce, {0.55f, 0.8f, 0.95f, 1}},
    {"RUINS", game::scenes::kRuins, {0.6f, 0.55f, 0.45f, 1}},
    {"OASIS", game::scenes::kOasis, {0.3f, 0.7f, 0.45f, 1}},
};

}  // namespace

// Builds the whole menu in one pass: first the world objects, then the widgets, with the panels
// that open on demand switched off once their children exist, and last the controllers and event
// handlers. The wiring comes at the end because it stores pointers to widgets made in all the
// earlier sections. Handlers that outlast this call hold Refs, never references to its locals.
void BuildMenuScene(engine::Scene& scene) {
  engine::Engine& engine = scene.engine();

  // [world]
  scene.CreateObject("EventManager").AddComponent<game::EventManager>();
  // Both advertisement managers survive the scene; each menu start brings a fresh primary one.
  scene.CreateObject("PrimaryAdManager").AddComponent<game::PrimaryAdManager>();
  scene.CreateObject("AdManager").AddComponent<game::AdManager>();

  engine::Object& cameraObject = scene.CreateObject("Main Camera");
  cameraObject.tag = game::tags::kMainCamera;
  // The camera stands on the negative z side and looks towards the origin, which is why the
  // avatars below are turned by 180 degrees.
  cameraObject.transform().SetPosition({0, 1.6f, -6});
  cameraObject.transform().LookAt({0, 1.0f, 0});
  cameraObject.AddComponent<engine::Camera>().backgroundColor = {0.08f, 0.09f, 0.16f, 1};
  engine::Object& stage = scene.CreateObject("Stage");
  // The box is 0.2 high, so a centre at y = -0.1 puts its top face exactly at 0, where the
  // avatars' feet are. Changing the height means moving the centre by half as much.
  stage.transform().SetPosition({0, -0.1f, 0});
  stage.AddComponent<engine::MeshRenderer>(engine::PrimitiveKind::Box, engine::Vec3{6, 0.2f, 6},
                                           engine::Color{0.22f, 0.2f, 0.26f, 1});

  // The avatars: only the chosen character is shown; the colour slots sit on their parent.
  engine::Object& avatarRoot = scene.CreateObject("MenuAvatar");
  auto& avatar = avatarRoot.AddComponent<engine::Avatar>();
  const engine::Color kLooks[] = {
      {0.35f, 0.45f, 0.95f, 1}, {0.85f, 0.35f, 0.25f, 1}, {0.3f, 0.75f, 0.4f, 1}};
  std::array<engine::Ref<engine::Object>, 3> avatars;
  for (int i = 0; i < 3; ++i) {
    engine::Object& a = scene.CreateObject(kCharacters[i].name, &avatarRoot.transform());
    // Facing the camera, feet on the stage.
    a.transform().SetLocalRotation(engine::Euler(0, 180, 0));
    // Paired by index with kCharacters and kLooks, so all three need the same length and order.
    constexpr CharacterLook kFigures[] = {CharacterLook::Wizard, CharacterLook::Warrior,
                                          CharacterLook::Rogue};
    AddCharacterFigure(a, kFigures[i], kLooks[i]);
    // The figure shown first must be the one the controller starts from: currentAvatarIndex is set
    // to 0 in the wiring.
    a.SetActive(i == 0);
    avatars[i] = &a;
  }

  engine::Object& music = scene.CreateObject("BackgroundMusic");
  auto& source = music.AddComponent<engine::AudioSource>();
  source.bus = engine::AudioBus::Music;
  source.clip = engine.resources().LoadShared<engine::AudioClip>(kMenuMusic);
  source.volume = 0.5f;
  music.AddComponent<game::AudioManager>();
  scene.CreateObject("FpsCounter").AddComponent<game::FpsScript>();

  // [top bar]
  engine::Object& canvas = ui::Canvas(scene, "Canvas");
  canvas.AddComponent<engine::UiRaycaster>();
  ui::Label(canvas, "EnergyLabel", {-860, 480}, {140, 50}, "Energy", 28);
  auto& energySlider = ui::Slider(canvas, "EnergySlider", {-620, 480}, {320, 36}, 0, 100, true);
  auto& energyText = ui::Label(canvas, "EnergyText", {-410, 480}, {100, 50}, "100");
  ui::Label(canvas, "TimerLabel", {-110, 480}, {260, 50}, "Next energy in", 26);
  // The text is only a starting value; the Timer made in the wiring is given this label as its
  // timeText.
  auto& timeText = ui::Label(canvas, "TimerText", {60, 480}, {120, 50}, "00:10");
  auto& nameInput = ui::Input(canvas, "PlayerNameInput", {0, 400}, {480, 64}, "Your name");
  ui::Label(canvas, "Title", {0, 300}, {900, 110}, "ARCANE ARENA", 84).color = {1.0f, 0.8f, 0.3f,
                                                                                1};
  ui::Label(canvas, "GoldLabel", {620, 480}, {120, 50}, "Gold", 28);
  auto& goldText = ui::Label(canvas, "GoldText", {740, 480}, {140, 50}, "0");
  auto& watchAd = ui::Button(canvas, "WatchAdButton", {740, 400}, {300, 64}, "+50 gold (ad)");
  watchAd.interactable = false;  // until the gold advertisement has loaded
  auto& highScoreButton =
      ui::Button(canvas, "HighScoreButton", {-760, 400}, {300, 64}, "High scores");
  auto& settingsButton = ui::Button(canvas, "SettingsButton", {880, 480}, {120, 50}, "Menu");
  auto& infoText = ui::Label(canvas, "PlayInfoText", {0, -330}, {900, 50}, "", 30);
  // The two settings the controller shows at start, always at hand.
  auto& fpsToggle = ui::Toggle(canvas, "FpsToggle", {-760, -400}, "Show FPS");
  auto& vibrationToggle = ui::Toggle(canvas, "VibrationToggle", {-760, -460}, "Vibration");

  // [main panel] The parent of the menu controller: hidden while the level slider is open.
  engine::Object& mainPanel = ui::Panel(canvas, "MainMenu", {0, 0}, {1920, 1080});
  // Only the object is made here. Its MainMenuManager component is added in the wiring, when the
  // panels it is pointed at exist.
  engine::Object& managerObject = ui::Panel(mainPanel, "MainMenuManager", {0, 0}, {0, 0});
  managerObject.tag = game::tags::kMainMenuManager;
  managerObject.AddComponent<engine::UiRaycaster>();

  auto& startButton = ui::Button(mainPanel, "StartButton", {200, -430}, {320, 96}, "Play");
  auto& tutorialButton =
      ui::Button(mainPanel, "TutorialButton", {-200, -430}, {320, 96}, "Tutorial");
  auto& levelsButton = ui::Button(mainPanel, "LevelsButton", {560, -430}, {300, 96}, "Levels");
  auto& shopButton = ui::Button(mainPanel, "ShopButton", {-760, -230}, {260, 72}, "Spell shop");
  auto& colorButton = ui::Button(mainPanel, "ColorButton", {600, -120}, {240, 72}, "Colour");

  // The three active slots: "Spell k"/"Mask"/"Image", the image being the slot's button.
  engine::Object& slots = Backdrop(mainPanel, "ActiveSpells", {0, -210}, {560, 170});
  slots.tag = game::tags::kActiveSpells;
  // Names count from 1 and indices from 0: k = 0 gives "Spell1" at x = -180 with slot index 0, and
  // k = 2 gives "Spell3" at x = 180.
  for (int k = 0; k < 3; ++k) {
    const std::string name = "Spell" + std::to_string(k + 1);
    engine::Object& frame =
        Picture(slots, name, {-180.0f + 180 * k, 0}, {150, 150}, "slot", kFrame).object();
    engine::Object& mask = ui::Panel(frame, "Mask", {0, 0}, {130, 130});
    auto& image = Picture(mask, "Image", {0, 0}, {130, 130}, "slot_add", engine::Color::White());
    auto& slot = image.object().AddComponent<game::ActiveSpellManager>();
    slot.index = k;
    // The same sprite the image was created with, so an empty slot looks alike at the start and
    // whenever the slot falls back to addSprite.
    slot.addSprite = "slot_add";
  }

  // Character cards: Wizard is everyone's; the others carry a lock overlay to buy them.
  engine::Object& characters = ui::Panel(mainPanel, "Characters", {0, 60}, {1000, 400});
  auto& leftButton = ui::Button(characters, "AvatarLeft", {-320, 0}, {96, 96}, "<");
  auto& rightButton = ui::Button(characters, "AvatarRight", {320, 0}, {96, 96}, ">");
  // The cards stack downwards at y = 160, 40 and -80, counted from the centre of the Characters
  // panel. At 100 high and 120 apart they leave a gap of 20.
  for (int i = 0; i < 3; ++i) {
    const CharacterCard& c = kCharacters[i];
    engine::Object& card = Picture(characters, std::string(c.name) + "Card",
                                   {-760, 160.0f - 120 * i}, {300, 100}, "card", kFrame)
                               .object();
    ui::Label(card, "Name", {0, 0}, {280, 90}, c.name, 34);
    // A price of 0 ends the card here, without a lock overlay or a CharacterManager, so nothing
    // about it can be bought. With the present table that is the Wizard.
    if (c.price == 0) continue;
    // Opaque: the card's own name must not show through as a second, ghost label.
    engine::Object& lock =
        Picture(card, "Lock", {0, 0}, {300, 100}, "lock", {0.07f, 0.07f, 0.1f, 1}).object();
    // The overlay hides the name on the card beneath, so the name is repeated with the price, for
    // example "Warrior - 200 gold".
    ui::Label(lock, "Price", {0, 0}, {280, 90},
              std::string(c.name) + " - " + std::to_string(c.price) + " gold", 28);
    auto& manager = lock.AddComponent<game::CharacterManager>();
    // Type and price come from the same table row as the label, so the amount shown and the amount
    // given to the manager cannot drift apart.
    manager.characterType = c.type;
    manager.purchaseAmount = c.price;
  }

  // [spell shop] The list of every spell, and the detail panel one entry opens.
  engine::Object& spellList = Backdrop(canvas, "SpellList", {0, 40}, {1160, 560});
  spellList.GetComponent<engine::Image>()->color.a = 1;  // the title must not show through
  ui::Label(spellList, "Title", {0, 240}, {1000, 60}, "Spells", 44);
  for (int i = 0; i < 9; ++i) {
    const SpellType type = kShopSpells[i];
    // The load may yield null, and the tile is still built: it then has no icon and an empty
    // price, while its name comes from the type and not from the asset.
    auto spell = engine.resources().LoadShared<game::Spell>(SpellPath(type));
    // Column is i % 5 and row is i / 5. For i = 6 that is column 1, row 1, so x = -440 + 220 =
    // -220 and y = 100 - 220 = -120. Tiles are 180 wide, which leaves 40 between them.
    const engine::Vec2 at{-440.0f + 220 * (i % 5), 100.0f - 220 * (i / 5)};
    auto& face = Picture(spellList, std::string(game::ToString(type)), at, {180, 180},
                         spell ? spell->spellIcon : "", engine::Color::White());
    face.object().AddComponent<game::SpellSelectionManager>().spell = spell;
    // Name and price on the tile itself, each on a dark strip so they read over any icon; the
    // name's strip is opaque, over the caption the icon picture carries.
    Picture(face.object(), "Caption", {0, -68}, {180, 44}, "", {0.05f, 0.05f, 0.08f, 1})
        .raycastTarget = false;
    // Neither strip is a raycast target, so a tap on the name or the price falls through to the
    // tile, which carries the SpellSelectionManager.
    Picture(face.object(), "PriceStrip", {0, 70}, {180, 36}, "", {0, 0, 0, 0.7f}).raycastTarget =
        false;
    ui::Label(face.object(), "Name", {0, -68}, {180, 44},
              game::SpellSelectionManager::DisplayName(type), 24);
    // Three cases: a spell that did not load shows nothing, a positive amount shows as "N gold",
    // and zero shows as "Free".
    ui::Label(face.object(), "Price", {0, 70}, {180, 36},
              !spell                      ? ""
              : spell->purchaseAmount > 0 ? std::to_string(spell->purchaseAmount) + " gold"
                                          : "Free",
              22)
        .color = {1, 0.85f, 0.3f, 1};
    engine::Object& selected =
        Picture(face.object(), "Selected", {70, 70}, {36, 36}, "check", {0.2f, 0.95f, 0.4f, 1})
            .object();
    selected.GetComponent<engine::Image>()->raycastTarget = false;
  }
  // Switched off only after all tiles are in place; the shop button turns it on again.
  spellList.SetActive(false);

  engine::Object& detail = Backdrop(canvas, "SpellDetailPanel", {0, 40}, {900, 620});
  detail.GetComponent<engine::Image>()->color = {0.13f, 0.14f, 0.24f, 1};  // over the list
  // The menu controller is handed the root of this panel and none of the parts inside it. Treat
  // the child names and their nesting as an interface, and look at how MainMenuManager finds them
  // before renaming or moving one.
  engine::Object& detailImage = ui::Panel(detail, "SpellImage", {-260, 120}, {240, 240});
  engine::Object& detailMask = ui::Panel(detailImage, "Mask", {0, 0}, {240, 240});
  Picture(detailMask, "Image", {0, 0}, {240, 240}, "", engine::Color::White());
  Picture(detailMask, "Lock", {0, 0}, {240, 240}, "lock", {0.05f, 0.05f, 0.08f, 0.7f})
      .raycastTarget = false;
  ui::Label(detail, "SpellName", {160, 200}, {520, 70}, "", 48);
  ui::Label(detail, "SpellDescription", {160, 90}, {520, 120}, "", 28);
  ui::Label(detail, "SpellProperties", {0, -90}, {820, 120}, "", 26);
  auto& useButton = ui::Button(detail, "SpellUseButton", {-160, -240}, {280, 80}, "Use");
  auto& buyButton = ui::Button(detail, "SpellBuyButton", {160, -240}, {280, 80}, "Buy");
  // ui::Button keeps its caption in a child called "Text". It is blanked here because the "Amount"
  // label covers the same 280x80 area, and the two texts would overlap.
  buyButton.transform().Find("Text")->object().GetComponent<engine::Text>()->text = "";
  ui::Label(buyButton.object(), "Amount", {0, 0}, {280, 80}, "", 34);
  auto& closeDetail = ui::Button(detail, "CloseButton", {400, 270}, {80, 60}, "X");
  detail.SetActive(false);

  // [level slider] A scroll view over the level items; the Swipe snaps and starts them.
  // Wide as the screen: the row is not clipped, so its outer items run off the screen's edges.
  engine::Object& levelSelection = Backdrop(canvas, "LevelSelection", {0, 0}, {1920, 700});
  ui::Label(levelSelection, "Title", {0, 290}, {1000, 60}, "Choose a level", 44);
  engine::Object& view = ui::Panel(levelSelection, "LevelView", {0, 20}, {1920, 420});
  auto& scroll = view.AddComponent<engine::ScrollRect>();
  view.AddComponent<engine::Image>().color = {0, 0, 0, 0.25f};
  const int levelCount = static_cast<int>(std::size(kLevels));
  constexpr float kSpacing = 500;
  // The row is wider than the 1920 view by one spacing per step between levels. With four levels
  // it is 500 * 3 + 1920 = 3420, so the scroll range is 1500, exactly three steps, and both the
  // first and the last level can reach the middle of the screen.
  engine::Object& row =
      ui::Panel(view, "Levels", {0, 0}, {kSpacing * (levelCount - 1) + 1920, 400});
  auto& swipe = row.AddComponent<game::Swipe>();
  scroll.content = row.GetComponent<engine::UiRect>();
  scroll.vertical = false;
  for (int i = 0; i < levelCount; ++i) {
    const LevelItem& level = kLevels[i];
    // Spreads the items evenly around the row's centre. With four levels, x is -750, -250, 250 and
    // 750.
    const float x = -(kSpacing * (levelCount - 1)) / 2 + kSpacing * i;
    // The object is named after the level type, because unlocking goes by that name, while the
    // caption shows the scene name. Changing the object name breaks the match.
    auto& item = ui::Button(row, level.itemName, {x, 0}, {420, 380}, level.scene);
    item.object().GetComponent<engine::Image>()->color = level.color;
    item.interactable = false;  // until the slider unlocks it
    Picture(item.object(), "Lock", {0, -120}, {360, 70}, "lock", {0.05f, 0.05f, 0.08f, 0.85f})
        .raycastTarget = false;
    ui::Label(item.object().transform().Find("Lock")->object(), "Text", {0, 0}, {360, 70}, "Locked",
              30);
    // Captures two Refs and a copy of the scene pointer, since the loop's own variables are gone
    // by the time of a click. The Swipe is told the scene first and the button second, so
    // WhichBtnClicked runs with the tapped level's scene already passed on.
    item.onClick.Connect([s = engine::Ref<game::Swipe>(&swipe),
                          b = engine::Ref<engine::Button>(&item), scene = level.scene] {
      game::Swipe* sw = s.get();
      engine::Button* btn = b.get();
      if (sw == nullptr || btn == nullptr) return;
      sw->currLevelHandler(scene);
      sw->WhichBtnClicked(*btn);
    });
  }
  engine::Object& barObject = ui::Panel(levelSelection, "LevelScrollbar", {0, -220}, {900, 24});
  barObject.AddComponent<engine::Image>("slider").color = {0.3f, 0.32f, 0.5f, 1};
  auto& bar = barObject.AddComponent<engine::Scrollbar>();
  scroll.SetHorizontalScrollbar(&bar);
  // The scroll view and the Swipe are given the same bar, so both work on one scroll position.
  swipe.scrollbar = &bar;
  auto& backButton = ui::Button(levelSelection, "BackButton", {0, -290}, {260, 72}, "Back");
  // Hidden until the Levels button opens it. The Play button still reads btnNumber from the Swipe
  // in here while it is hidden.
  levelSelection.SetActive(false);

  // [side panels]
  // Settings: the two volumes (each slider with its percentage) and the graphics quality.
  engine::Object& settings = Backdrop(canvas, "SettingsMenu", {600, 150}, {560, 560});
  settings.GetComponent<engine::Image>()->color.a = 1;  // over the buttons beneath
  ui::Label(settings, "Title", {0, 230}, {480, 60}, "Settings", 40);
  // Index 0 is music and 1 is effects, following kVolumes. The wiring picks sliders and texts by
  // these numbers, so swapping the names alone would make each slider drive the other volume.
  std::array<engine::Slider*, 2> volumeSliders{};
  std::array<engine::Text*, 2> volumeTexts{};
  const char* const kVolumes[] = {"Music", "Effects"};
  for (int i = 0; i < 2; ++i) {
    const float y = 150.0f - 80 * static_cast<float>(i);
    const std::string name = kVolumes[i];
    ui::Label(settings, name + "Label", {-190, y}, {140, 50}, name, 30).alignment =
        engine::TextAnchor::MiddleLeft;
    auto& slider = ui::Slider(settings, name + "Volume", {15, y}, {250, 36}, 0, 100, true);
    slider.interactable = true;
    // Matches the "100%" text made next to it, and sets the value without raising onValueChanged,
    // so building the menu does not count as the player changing the volume.
    slider.SetValueWithoutNotify(100);
    volumeTexts[i] = &ui::Label(settings, name + "Value", {220, y}, {90, 50}, "100%", 28);
    volumeSliders[i] = &slider;
  }
  auto& qualityToggle = ui::Toggle(settings, "QualityToggle", {-60, -10}, "High graphics");
  ui::Label(settings, "QualityNote", {0, -60}, {520, 40}, "Shadows and glow; off draws faster", 22)
      .color = {0.7f, 0.72f, 0.82f, 1};
  auto& aboutButton = ui::Button(settings, "AboutButton", {0, -140}, {300, 64}, "About");
  auto& closeSettings = ui::Button(settings, "CloseButton", {0, -225}, {300, 56}, "Close");
  settings.SetActive(false);

  engine::Object& about = Backdrop(canvas, "AboutPanel", {0, 40}, {900, 520});
  ui::Label(about, "Title", {0, 200}, {800, 60}, "Arcane Arena", 48);
  ui::Label(about, "Text", {0, 20}, {820, 260},
            "Fight waves of rival casters in four arenas. Buy spells and characters with the "
            "gold you win; clear the last wave of a level to unlock the next.",
            28);
  auto& closeAbout = ui::Button(about, "CloseButton", {0, -200}, {300, 64}, "Close");
  about.SetActive(false);

  // Title and column heads over the rows, which the menu builds from the server's answer.
  engine::Object& highScores = Backdrop(canvas, "HighScoreCanvas", {-560, 60}, {640, 620});
  ui::Label(highScores, "Title", {0, 265}, {600, 60}, "High scores", 44).color = {1.0f, 0.8f, 0.3f,
                                                                                  1};
  engine::Object& heads = ui::Panel(highScores, "Heads", {0, 205}, {600, 44});
  // The heads are placed from the shared column table. This panel and "Rows" are both 600 wide and
  // centred on x = 0, so one x offset means the same place in either, and moving or resizing only
  // one of them would break the alignment.
  for (const game::HighScoreColumn& h : game::kHighScoreColumns) {
    auto& head = ui::Label(heads, h.name, {h.x, 0}, {h.width, 44}, h.name, 26);
    head.alignment = h.alignment;
    head.color = {0.6f, 0.65f, 0.8f, 1};
  }
  engine::Object& scoreRows = ui::Panel(highScores, "Rows", {0, -40}, {600, 450});
  auto& noScores =
      ui::Label(highScores, "Empty", {0, 100}, {600, 60}, "No scores yet: win a fight!", 30);
  // Hidden by its own flag as well as by the panel's, so opening the panel does not by itself show
  // this message. The menu controller gets it as highScoreEmpty.
  noScores.object().SetActive(false);
  highScores.SetActive(false);

  // The shirt colour: a grid of swatches; the picked one carries a check mark.
  engine::Object& pickerObject = Backdrop(canvas, "ColorPicker", {600, 150}, {460, 380});
  auto& picker = pickerObject.AddComponent<engine::ColorPicker>();
  ui::Label(pickerObject, "Title", {0, 150}, {420, 60}, "Shirt colour", 36);
  // Filled in the order of kShirtColors, because the handler below matches marks to colours by
  // index.
  std::vector<engine::Ref<engine::Object>> swatchMarks;
  for (std::size_t i = 0; i < std::size(kShirtColors); ++i) {
    const engine::Color color = kShirtColors[i];
    // Four swatches to a row, so the twelve colours make three rows. For i = 5, column 1 and row 1
    // give x = -50 and y = -40.
    const engine::Vec2 at{-150.0f + 100 * static_cast<float>(i % 4),
                          60.0f - 100 * static_cast<float>(i / 4)};
    auto& swatch = ui::Button(pickerObject, "Swatch" + std::to_string(i), at, {84, 84}, "");
    swatch.object().GetComponent<engine::Image>()->color = color;
    engine::Object& mark =
        Picture(swatch.object(), "Selected", {0, 0}, {44, 44}, "check", engine::Color::White())
            .object();
    mark.GetComponent<engine::Image>()->raycastTarget = false;
    mark.SetActive(false);
    swatchMarks.emplace_back(&mark);
    // Sets the colour on the picker and leaves the check marks alone. They follow onColorChange,
    // so a colour that reaches the picker by another way moves the mark as well.
    swatch.onClick.Connect(On(picker, [color](engine::ColorPicker& p) { p.SetColor(color); }));
  }
  // The list of marks is copied into the handler because the local vector ends with this function.
  picker.onColorChange.Connect([marks = swatchMarks](const engine::Color& picked) {
    // Visits all marks so that the former one is cleared along with setting the new one; a colour
    // that is not on offer leaves none checked. The hex form matters: 0.35 is stored as 89 of 255
    // and reads back as about 0.349, which would fail a direct comparison.
    for (std::size_t i = 0; i < marks.size(); ++i) {
      // By the stored form: a colour read back from the profile is rounded to 8 bits.
      const bool same = engine::ColorToHexRGBA(kShirtColors[i]) == engine::ColorToHexRGBA(picked);
      if (engine::Object* m = marks[i].get()) m->SetActive(same);
    }
  });
  pickerObject.SetActive(false);

  // The first Play of a new profile asks this, once.
  engine::Object& prompt = Backdrop(canvas, "TutorialPrompt", {0, 0}, {960, 400});
  prompt.GetComponent<engine::Image>()->color = {0.13f, 0.14f, 0.24f, 1};
  ui::Label(prompt, "Title", {0, 130}, {900, 70}, "New to Arcane Arena?", 48).color = {1.0f, 0.8f,
                                                                                       0.3f, 1};
  ui::Label(prompt, "Text", {0, 30}, {880, 100},
            "A one-minute tutorial shows how to walk, aim and cast. Play it first?", 30);
  auto& takeTutorial =
      ui::Button(prompt, "PlayTutorialButton", {-220, -120}, {380, 90}, "Play the tutorial");
  auto& skipTutorial = ui::Button(prompt, "SkipTutorialButton", {220, -120}, {380, 90}, "Skip");
  // Stays hidden until the controller, which receives it as tutorialPrompt, shows it. Both buttons
  // report back through AnswerTutorialOffer, with true for playing the tutorial.
  prompt.SetActive(false);

  // [wiring]
  auto& menu = managerObject.AddComponent<MainMenuManager>();
  // These fields are filled after AddComponent has returned, so the component cannot rely on them
  // in its constructor. The same holds for the Timer and the AutoHostClient below.
  menu.highScoreCanvas = &highScores;
  menu.highScoreRows = &scoreRows;
  menu.highScoreEmpty = &noScores.object();
  menu.levelSelection = &levelSelection;
  menu._spellDetailPanel = &detail;
  menu._aboutGamePanel = &about;
  menu._settingsMenu = &settings;
  menu.spellList = &spellList;
  menu.charactersContainer = &characters;
  menu.watchAdButton = &watchAd;

  engine::Object& host = scene.CreateObject("AutoHostClient");
  auto& timer = host.AddComponent<game::Timer>();
  timer.timeText = &timeText;
  auto& notifications = host.AddComponent<game::AndroidNotificationHandler>();
  auto& c = host.AddComponent<AutoHostClient>();
  // Must agree with the avatar left active when the figures were created, which is index 0.
  c.currentAvatarIndex = 0;
  // Loaded through the same SpellPath as the shop tiles, so the defaults and the shop refer to the
  // same spell assets.
  c.defaultSpell = engine.resources().LoadShared<game::Spell>(SpellPath(SpellType::FIREBALL));
  c.defaultSpell2 = engine.resources().LoadShared<game::Spell>(SpellPath(SpellType::FROSTBOLT));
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
  // Uses the order of kVolumes: 0 for music, 1 for effects.
  c.musicSlider = volumeSliders[0];
  c.effectsSlider = volumeSliders[1];
  c.musicVolumeText = volumeTexts[0];
  c.effectsVolumeText = volumeTexts[1];
  c.qualityToggle = &qualityToggle;
  c.androidNotificationHandler = &notifications;
  c.tutorialPrompt = &prompt;

  // Play starts the level centred on the slider (the first until the player picks another);
  // on the slider itself a tap on the centred level starts it.
  startButton.onClick.Connect(
      [h = engine::Ref<AutoHostClient>(&c), s = engine::Ref<game::Swipe>(&swipe)] {
        AutoHostClient* host = h.get();
        game::Swipe* sw = s.get();
        if (host == nullptr || sw == nullptr) return;
        // Keeps the index inside kLevels whatever the Swipe holds: with four levels, -1 becomes 0
        // and 7 becomes 3. The bound comes from the table's size, so adding a level needs no
        // change here.
        const int i = std::clamp(sw->btnNumber, 0, static_cast<int>(std::size(kLevels)) - 1);
        host->Play(kLevels[i].scene);
      });
  // Opening and closing the slider goes through the menu controller instead of a plain SetActive,
  // because the main panel has to be hidden and shown in step with it.
  levelsButton.onClick.Connect(On(menu, [](MainMenuManager& m) { m.toggleSliderMenu(true); }));
  backButton.onClick.Connect(On(menu, [](MainMenuManager& m) { m.toggleSliderMenu(false); }));
  tutorialButton.onClick.Connect(
      On(c, [](AutoHostClient& h) { h.LoadPlayGroundScene(game::scenes::kTutorial); }));
  takeTutorial.onClick.Connect(On(c, [](AutoHostClient& h) { h.AnswerTutorialOffer(true); }));
  skipTutorial.onClick.Connect(On(c, [](AutoHostClient& h) { h.AnswerTutorialOffer(false); }));
  leftButton.onClick.Connect(On(c, [](AutoHostClient& h) { h.onAvatarChange(false); }));
  rightButton.onClick.Connect(On(c, [](AutoHostClient& h) { h.onAvatarChange(true); }));
  colorButton.onClick.Connect(On(c, [](AutoHostClient& h) { h.toggleColorPicker(); }));
  // A second listener on the event that also moves the check marks. On drops the colour it is
  // passed, so the controller has to take it from the picker stored in m_FlexibleColorPicker.
  picker.onColorChange.Connect(On(c, [](AutoHostClient& h) { h.onColorChange(); }));
  // The new state is dropped here too; the controller holds a pointer to this toggle and to the
  // vibration one and can read them.
  fpsToggle.onValueChanged.Connect(On(c, [](AutoHostClient& h) { h.ToggleFps(); }));
  vibrationToggle.onValueChanged.Connect(On(c, [](AutoHostClient& h) { h.ToggleVibration(); }));
  // Written out instead of using On, because the slider's value has to reach the controller.
  volumeSliders[0]->onValueChanged.Connect([h = engine::Ref<AutoHostClient>(&c)](float v) {
    if (AutoHostClient* p = h.get()) p->SetMusicVolume(v);
  });
  volumeSliders[1]->onValueChanged.Connect([h = engine::Ref<AutoHostClient>(&c)](float v) {
    if (AutoHostClient* p = h.get()) p->SetEffectsVolume(v);
  });
  qualityToggle.onValueChanged.Connect([h = engine::Ref<AutoHostClient>(&c)](bool on) {
    if (AutoHostClient* p = h.get()) p->SetGraphicsQuality(on);
  });
  // Energy low: tell the player when it will suffice again.
  startButton.onClick.Connect(
      On(c, [](AutoHostClient& h) { h.checkAndScheduleEnergyNotification(); }));

  // Opens the list directly, with no controller in between. On accepts an Object as well as a
  // component, so the click is harmless once the list is gone.
  shopButton.onClick.Connect(On(spellList, [](engine::Object& o) { o.SetActive(true); }));
  useButton.onClick.Connect(On(menu, [](MainMenuManager& m) { m.SetActiveSpell(); }));
  buyButton.onClick.Connect(On(menu, [](MainMenuManager& m) { m.UnlockSpell(); }));
  closeDetail.onClick.Connect(On(menu, [](MainMenuManager& m) { m.CloseSpellDetailPanel(); }));
  highScoreButton.onClick.Connect(On(menu, [](MainMenuManager& m) { m.OnHighScoreListClicked(); }));
  settingsButton.onClick.Connect(On(menu, [](MainMenuManager& m) { m.ToggleSettingsMenu(true); }));
  closeSettings.onClick.Connect(On(menu, [](MainMenuManager& m) { m.ToggleSettingsMenu(false); }));
  aboutButton.onClick.Connect(On(menu, [](MainMenuManager& m) { m.ToggleAboutGamePanel(true); }));
  closeAbout.onClick.Connect(On(menu, [](MainMenuManager& m) { m.ToggleAboutGamePanel(false); }));
  nameInput.onSubmit.Connect([m = engine::Ref<MainMenuManager>(&menu)](const std::string& name) {
    if (MainMenuManager* p = m.get()) p->onPlayerNameSubmit(name);
  });
  // Looks the manager up at each click and captures nothing, since a fresh primary manager comes
  // with each menu start. With no instance the click does nothing.
  watchAd.onClick.Connect([] {
    if (game::PrimaryAdManager* ads = game::PrimaryAdManager::Instance()) ads->ShowRewardedAd();
  });
}

}  // namespace content
