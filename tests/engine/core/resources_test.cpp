// Definition assets by resource path: typed lookup, replacement and shared ownership.
#include "engine/core/template.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct SpellDef {
  int cooldown = 0;
};
struct WeaponDef {};

TEST(Resources, AssetsAreFoundByPathAndKind) {
  engine::Resources r;
  auto fireball = std::make_shared<SpellDef>(SpellDef{2});
  r.AddAsset<SpellDef>("Spells/Fireball/Fireball", fireball);
  EXPECT_EQ(r.Load<SpellDef>("Spells/Fireball/Fireball"), fireball.get());
  EXPECT_EQ(r.LoadShared<SpellDef>("Spells/Fireball/Fireball"), fireball);
  // Another kind at the path, or a missing path, gives nothing.
  EXPECT_EQ(r.Load<WeaponDef>("Spells/Fireball/Fireball"), nullptr);
  EXPECT_EQ(r.Load<SpellDef>("Spells/Missing"), nullptr);

  // Adding again replaces the asset at the path.
  auto other = std::make_shared<SpellDef>(SpellDef{5});
  r.AddAsset<SpellDef>("Spells/Fireball/Fireball", other);
  EXPECT_EQ(r.Load<SpellDef>("Spells/Fireball/Fireball")->cooldown, 5);
}

}  // namespace
