/*
 * Holds a character's name, kills, gold and spell upgrades, and passes changes on to the labels
 * and managers that were found. Awake gathers references from the scene and Start shows the first
 * values; past its tag check, Start does work for the player alone, such as loading the stored
 * gold and name and listening for upgrades. A kill drops gold before the count is stored and
 * reported, and collected gold goes to the label first and then to the profile.
 */
#include "game/characters/player_logic.h"

#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/template.h"
#include "engine/platform/avatar.h"
#include "engine/ui/text.h"
#include "game/characters/player_list_manager.h"
#include "game/combat/gold_pickup.h"
#include "game/combat/health.h"
#include "game/core/event_keys.h"
#include "game/core/spell.h"
#include "game/core/tags.h"
#include "game/level/level_manager.h"
#include "game/net/telemetry_events.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/constants.h"
#include "game/shell/general_utils.h"

namespace game {

namespace {

constexpr std::string_view kPlayerListObject = "PlayerList";
constexpr std::string_view kKillsLabel = "Canvas/Text_Kills";
constexpr std::string_view kNameLabel = "Canvas/Text_DisplayName";
constexpr std::string_view kSkinSlot = "Skin";
constexpr float kGoldPileSeconds = 8.0f;
/// The gold pile's child that says how it is collected, shown on the first pile of a level.
constexpr std::string_view kGoldHintChild = "CollectHint";
/// Where the "+10" starts over the pile.
constexpr engine::Vec3 kGoldGainOffset{0, 1.2f, 0};

// Gives null when either the path or the Text component is absent, so a character may lack a
// label; the users of these references test them first.
engine::Text* ChildText(const engine::Transform& root, std::string_view path) {
  engine::Transform* t = root.Find(path);
  return t == nullptr ? nullptr : t->object().GetComponent<engine::Text>();
}

}  // namespace

void PlayerLogic::Awake() {
  if (engine::Object* level = engine::Object::FindWithTag(tags::kLevelManager)) {
    _levelManager = level->GetComponent<LevelManager>();
  }
  _health = GetComponent<Health>();
  // Makes FIREBALL present with no upgrades before the first bonus; OnUpgradePickedUp later
  // replaces the whole map, this entry included.
  spellUpgrades.emplace(SpellType::FIREBALL, std::map<UpgradeType, float>{});
  m_TextKills = ChildText(transform(), kKillsLabel);
  m_TextPlayerName = ChildText(transform(), kNameLabel);
  if (engine::Object* gold = engine::Object::FindWithTag(tags::kGold)) {
    _goldText = gold->GetComponent<engine::Text>();
  }
  if (engine::Object* list = engine::Object::Find(kPlayerListObject)) {
    m_PlayerListManager = list->GetComponent<PlayerListManager>();
  }
}

void PlayerLogic::Start() {
  avatar = GetComponent<engine::Avatar>();
  HandlePlayerKillUpdated(0, playerKills);
  // Drawn before the tag check, so bots get an id too.
  playerId = object().engine().random().Range(0, 100);
  if (!object().CompareTag(tags::kPlayer)) return;
  // The shirt the player picked in the menu.
  if (engine::Avatar* a = avatar.get()) GeneralUtils::DressStoredShirt(*a);
  // Goes through RenderGold, not increaseGold, so the stored amount is shown without being added
  // to or saved again.
  RenderGold(AutoHostClient::GamePlayer().gold);
  // A profile without a name gives an empty string, which the player list shows as a numbered
  // label.
  setPlayerName(AutoHostClient::localGamePlayer().name.value_or(""));
  EventManager::StartListening(Events::UPGRADE_PICKED_UP,
                               Listener::Of(this, &PlayerLogic::OnUpgradePickedUp));
  mListening = true;
}

void PlayerLogic::OnDestroy() {
  // Bots return from Start before subscribing, so only a character that did subscribe removes its
  // listener; the same object and method pair identifies it.
  if (mListening) {
    EventManager::StopListening(Events::UPGRADE_PICKED_UP,
                                Listener::Of(this, &PlayerLogic::OnUpgradePickedUp));
    mListening = false;
  }
}

void PlayerLogic::setPlayerName(std::string val) {
  playerName = std::move(val);
  if (m_TextPlayerName) m_TextPlayerName->text = playerName;
  UpdateHudList();
}

void PlayerLogic::UpdateHudList() {
  if (m_PlayerListManager && object().CompareTag(tags::kPlayer)) {
    m_PlayerListManager->updatePlayerList();
  }
}

// `val` is the new total, not an increment. `enemyPos` is read only while the pile is created, for
// its position and rotation.
void PlayerLogic::setPlayerKills(int val, engine::Transform& enemyPos) {
  if (_levelManager && _levelManager->goldPile != nullptr) {
    engine::Object& pile =
        engine::Instantiate(*_levelManager->goldPile, enemyPos.position(), enemyPos.rotation());
    // In the tutorial no timer is set: collecting gold is what makes increaseGold complete the
    // gold phase, so the pile has to stay within reach.
    if (!isTutorial()) engine::Destroy(pile, kGoldPileSeconds);
    ShowGoldCues(pile);
  }
  playerKills = val;
  GeneralUtils::SendLogInfo(LogInfo(telemetry::PlayerKill(playerKills)));
  HandlePlayerKillUpdated(0, playerKills);
  UpdateHudList();
}

// Needs _levelManager to be set; setPlayerKills calls it only inside its own check for that.
void PlayerLogic::ShowGoldCues(engine::Object& pile) {
  const engine::Vec3 at = pile.transform().position();
  if (const engine::Template* gain = _levelManager->goldGain) {
    // Created without a parent, so the label does not hang on the pile and taking the pile does
    // not take it along.
    engine::Object& label = engine::Instantiate(*gain);
    label.transform().SetPosition(at + kGoldGainOffset);
    for (engine::Text* text : label.GetComponentsInChildren<engine::Text>()) {
      text->text = "+" + std::to_string(GoldPickup::kGold);
    }
  }
  // The flag lives on the level manager, so it is shared by every character using that manager. It
  // is set only once a hint was really shown; a pile without the child does not use it up.
  if (!_levelManager->goldHintShown) {
    if (engine::Transform* hint = pile.transform().Find(kGoldHintChild)) {
      hint->object().SetActive(true);
      _levelManager->goldHintShown = true;
    }
  }
}

void PlayerLogic::HandlePlayerKillUpdated(int /*oldKill*/, int newKill) {
  if (m_TextKills) m_TextKills->text = std::to_string(newKill);
}

void PlayerLogic::increaseGold(int amount) {
  // A pile touched in the frames between the player's death and its removal is not taken.
  if (_health && _health->isDead) return;
  if (isTutorial()) {
    // isTutorial() is true only with a level manager present, so the pointer needs no further test
    // here.
    _levelManager->GoldPhaseCompleted();
    return;
  }
  // Must come before the save, since it updates _gold: with 30 held and 10 collected, _gold
  // becomes 40 and that total is what the profile receives.
  RenderGold(_gold + amount);
  GamePlayer& stored = AutoHostClient::GamePlayer();
  stored.gold = _gold;
  GeneralUtils::UpdateStoredValue(Constants::PlayerKey, stored);
}

void PlayerLogic::RenderGold(int newGold) {
  _gold = newGold;
  if (_goldText) _goldText->text = std::to_string(_gold);
}

void PlayerLogic::OnUpgradePickedUp(ParamDict* parameters) {
  // Bonuses replace each other instead of adding up: picking HEALTH_RESTORE after DOUBLE_DAMAGE
  // ends the doubled damage.
  spellUpgrades = SpellUpgrades{};
  const BonusType bonus = Param<BonusType>(parameters, std::string(event_keys::kBonusType));
  GeneralUtils::SendLogInfo(LogInfo(telemetry::PlayerPickedBonus(bonus)));
  engine::Debug::Log("bonus type " + std::string(ToString(bonus)));
  switch (bonus) {
    case BonusType::DOUBLE_DAMAGE:
      for (const auto& spell : AutoHostClient::ActiveSpells()) {
        // Empty slots are skipped. Upgrades are keyed by spell type, so two slots of the same type
        // share one entry.
        if (spell) spellUpgrades[spell->spellType][UpgradeType::DOUBLE_DAMAGE] = 1.0f;
      }
      break;
    case BonusType::HEALTH_RESTORE:
      if (_health) _health->RefreshHealth();
      break;
    case BonusType::NONE:
      break;
  }
}

bool PlayerLogic::isTutorial() const { return _levelManager && _levelManager->tutorialEnabled; }

void PlayerLogic::printCombatLog(const std::string& combatLog) {
  if (m_PlayerListManager) m_PlayerListManager->addCombatLog(combatLog);
}

// The avatar reference is filled in Start, so a call before that changes nothing.
void PlayerLogic::ChangeSkinColor(const engine::Color& color) {
  if (!avatar) return;
  engine::ColorRecord record;
  record.channels = {
      {color, {color.r, color.g, color.b, 0}},
      {engine::Color::White(), {0, 0, 0, 0}},
      {engine::Color::White(), {0, 0, 0, 0.435f}},
  };
  avatar->SetColor(kSkinSlot, std::move(record), true);
  avatar->ApplyColors();
}

}  // namespace game
