// Every sound effect the game plays is registered, short and audible, and a batch run (tests,
// headless) plays none of them.
#include "content/sound_effects.h"

#include "content/content.h"
#include "engine/platform/audio.h"
#include "engine/platform/one_shot_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_world.h"

namespace {

using game::SpellType;

TEST(SoundEffects, EveryEffectIsShortAndAudibleAndBatchRunsStaySilent) {
  testing_support::TestWorld world;
  content::RegisterAll(world.engine);
  std::vector<std::string> paths = {content::kHitSound, content::kDeathSound, content::kGoldSound,
                                    content::kClickSound, content::kWaveCompletedSound};
  for (SpellType t : {SpellType::FIREBALL, SpellType::FROSTBOLT, SpellType::FROSTNOVA,
                      SpellType::LIGHTNING, SpellType::POISONBOLT, SpellType::METEOR,
                      SpellType::BLAST, SpellType::BLINK, SpellType::SHIELD}) {
    paths.push_back(content::CastSoundPath(t));
  }
  EXPECT_EQ(content::CastSoundPath(SpellType::NONE), "");
  for (const std::string& path : paths) {
    auto clip = world.engine.resources().LoadShared<engine::AudioClip>(path);
    ASSERT_NE(clip, nullptr) << path;
    EXPECT_GT(clip->lengthSeconds(), 0.02) << path;
    EXPECT_LT(clip->lengthSeconds(), 1.0) << path << ": an effect, not a tune";
    int peak = 0;
    for (std::int16_t s : clip->samples()) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 3000) << path << " is too quiet to hear";
  }
  // Tests run in batch mode: nothing plays, whatever audio is installed.
  EXPECT_FALSE(engine::PlayOneShot(world.engine, content::kHitSound));
}

}  // namespace
