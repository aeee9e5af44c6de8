/*
 * Polls the scene every frame instead of listening for events. Update finds the level manager,
 * starts the level clock anew when the scene name changes, lets Count compare the present Health
 * and Projectile objects with those remembered from the last frame, and logs the tally when a line
 * is due. The tally itself runs on across levels; the remembered objects and the clock are what a
 * new level resets. While no object carries the level manager's tag, nothing is counted or logged.
 */
#include "game/autoplay/run_summary.h"

#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/ui/text.h"
#include "game/combat/health.h"
#include "game/combat/projectile.h"
#include "game/core/tags.h"
#include "game/level/level_manager.h"

#include <algorithm>
#include <cstdio>

namespace game {

std::string RunTally::Line() const {
  char line[200];
  std::snprintf(line, sizeof line,
                "bots alive %d/%d, projectiles in flight %d, casts %d, deaths %d (player %d), "
                "wave %s",
                botsAlive, bots, projectilesInFlight, casts, botDeaths + playerDeaths, playerDeaths,
                wave.empty() ? "-" : wave.c_str());
  return line;
}

RunSummary& RunSummary::Install(engine::Engine& engine) {
  engine::Object& o = engine.scenes().GetActiveScene()->CreateObject("RunSummary");
  engine::DontDestroyOnLoad(o);
  return o.AddComponent<RunSummary>();
}

RunSummary* RunSummary::Find() { return engine::Engine::current().FindObjectOfType<RunSummary>(); }

void RunSummary::Update() {
  engine::Object* host = engine::Object::FindWithTag(tags::kLevelManager);
  if (host == nullptr) return;
  const std::string& scene = host->scene().name();
  if (scene != mLevel) {
    mLevel = scene;
    mLevelTime = 0;
    mNextLine = period;
    mHealth.clear();
    mLastProjectiles.clear();
  }
  Count();
  mLevelTime += object().engine().time().deltaTime();
  // The small slack lets a line go out when the summed frame times fall just short, such as
  // 0.99995 for 1.
  if (mLevelTime + 1e-4f < mNextLine) return;
  mNextLine += period;
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "[%s %3.0fs] ", mLevel.c_str(), mLevelTime);
  engine::Debug::Log(prefix + mTally.Line());
}

void RunSummary::Count() {
  engine::Engine& e = object().engine();
  // Deaths are the moments a Health turns dead; revivals make the same Health count again.
  for (Health* h : e.FindObjectsOfType<Health>(true)) {
    auto it = std::find_if(mHealth.begin(), mHealth.end(),
                           [h](const auto& entry) { return entry.first.get() == h; });
    // A Health seen for the first time is stored as it is, so one already dead adds no death.
    if (it == mHealth.end()) {
      mHealth.emplace_back(engine::Ref<Health>(h), h->isDead);
      continue;
    }
    if (h->isDead && !it->second) {
      (h->object().CompareTag(tags::kPlayer) ? mTally.playerDeaths : mTally.botDeaths) += 1;
    }
    it->second = h->isDead;
  }
  // Must come before the loop below, which dereferences each Ref.
  std::erase_if(mHealth, [](const auto& entry) { return !entry.first; });

  mTally.bots = 0;
  mTally.botsAlive = 0;
  for (const auto& [health, dead] : mHealth) {
    if (!health->object().CompareTag(tags::kBot)) continue;
    ++mTally.bots;
    if (!dead && health->object().activeInHierarchy()) ++mTally.botsAlive;
  }

  std::vector<const Projectile*> now;
  for (Projectile* p : e.FindObjectsOfType<Projectile>()) now.push_back(p);
  // A projectile absent from the last frame's list is a cast, so a spell that launches three
  // counts three. Old pointers are compared, never dereferenced, as their objects may be gone.
  for (const Projectile* p : now) {
    if (std::find(mLastProjectiles.begin(), mLastProjectiles.end(), p) == mLastProjectiles.end()) {
      ++mTally.casts;
    }
  }
  mTally.projectilesInFlight = static_cast<int>(now.size());
  mLastProjectiles = std::move(now);

  if (engine::Object* wave = engine::Object::FindWithTag(tags::kWave)) {
    if (auto* t = wave->GetComponent<engine::Text>()) mTally.wave = t->text;
  }
}

void RunSummary::PrintFinal() const { engine::Debug::Log("Run summary: " + mTally.Line()); }

}  // namespace game
