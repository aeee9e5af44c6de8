// A disk that fills during a match: every save from then on is refused, and the match plays on
// exactly as it does with room to spare (the gold piles and projectiles whose callbacks save the
// profile keep working, and the waves complete).
#include "app/sim/match.h"
#include "app/sim/state_hash.h"
#include "engine/core/engine.h"
#include "game/autoplay/autoplay_driver.h"
#include "game/autoplay/level_launcher.h"
#include "game/shell/profile_store.h"
#include "game/shell/services.h"
#include "game/shell/settings.h"

#include <gtest/gtest.h>

#include "tests/support/refusing_store.h"

namespace {

TEST(FullDisk, AMatchOnADiskThatFillsPlaysAsOneWithRoom) {
  sim::MatchSpec spec;
  spec.seed = 7;
  const sim::MatchResult roomy = sim::RunMatch(spec);
  ASSERT_TRUE(roomy.finished);
  ASSERT_GT(roomy.wavesCleared, 0);

  sim::RefusingPort port;
  auto owned = sim::MakeMatchEngine(spec.seed, port.url());
  engine::Engine& e = *owned;
  auto store = std::make_unique<testing_support::RefusingStore>();
  testing_support::RefusingStore& refusing = *store;
  game::ServiceOverrides overrides;
  overrides.store = std::move(store);
  overrides.sound = game::ServiceOverrides::Sound::None;
  game::InstallServices(e, e.App<game::Settings>(), std::move(overrides));
  e.scenes().LoadSceneNow("Loading");
  game::AutoplayDriver::Install(e, spec.seed);
  game::LevelLauncher::Install(e, spec.level);
  const game::AutoplayReport& tally = e.App<game::AutoplayReport>();
  for (int frame = 0; frame < spec.maxFrames && !tally.finished; ++frame) {
    // The disk fills once the level is under way.
    if (frame == 600) refusing.full = true;
    e.Step(sim::kFrameSeconds);
  }
  const sim::MatchResult full = sim::Collect(e);
  EXPECT_GT(refusing.refused.load(), 0);
  EXPECT_TRUE(full.finished);
  EXPECT_EQ(full.wavesCleared, roomy.wavesCleared);
  EXPECT_EQ(full.kills, roomy.kills);
  EXPECT_EQ(sim::FormatHash(full.hash), sim::FormatHash(roomy.hash));
  EXPECT_GT(game::ProfileStore::PendingSaves(), 0u);
}

}  // namespace
