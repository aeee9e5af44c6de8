/*
 * Registers one SpriteArt asset per row of a fixed table, keyed by the row's sprite name. The
 * spell buttons name their image "icon_" plus the lower-cased spell name, so a spell's row has to
 * follow that spelling to be found.
 */
#include "content/sprites.h"

#include "engine/core/engine.h"
#include "engine/ui/sprite_art.h"

#include <memory>
#include <string>

namespace content {
namespace {

struct Art {
  const char* sprite;
  engine::Color tint;
  const char* caption;
  const char* icon = "";
};

// Spell icons in their element's colour with a short name; the slot and lock pictures.
const Art kArt[] = {
    {"icon_fireball", {0.95f, 0.42f, 0.12f, 1}, "Fireball", "flame"},
    {"icon_frostbolt", {0.45f, 0.75f, 0.98f, 1}, "Frostbolt", "snowflake"},
    {"icon_frostnova", {0.7f, 0.92f, 1.0f, 1}, "Frost nova", "nova"},
    {"icon_lightning", {0.98f, 0.92f, 0.3f, 1}, "Lightning", "bolt"},
    {"icon_poisonbolt", {0.45f, 0.85f, 0.3f, 1}, "Poison", "bubbles"},
    {"icon_meteor", {0.7f, 0.25f, 0.1f, 1}, "Meteor", "meteor"},
    {"icon_blast", {0.95f, 0.6f, 0.85f, 1}, "Blast", "burst"},
    {"icon_blink", {0.6f, 0.45f, 0.95f, 1}, "Blink", "blink"},
    {"icon_shield", {0.85f, 0.85f, 0.9f, 1}, "Shield", "shield"},
    {"slot_add", {0.3f, 0.32f, 0.45f, 1}, "+"},
};

}  // namespace

void RegisterSprites(engine::Engine& engine) {
  for (const Art& a : kArt) {
    auto art = std::make_shared<engine::SpriteArt>();
    art->tint = a.tint;
    art->caption = a.caption;
    art->icon = a.icon;
    // The std::string makes this compare characters; two const char pointers would compare
    // addresses. The plus sign alone gets a caption size and colour here, the spell icons keep
    // SpriteArt's defaults.
    if (std::string(a.sprite) == "slot_add") {
      art->captionSize = 72;
      art->captionColor = {0.85f, 0.87f, 0.95f, 1};
    }
    engine.resources().AddAsset<engine::SpriteArt>(a.sprite, art);
  }
}

}  // namespace content
