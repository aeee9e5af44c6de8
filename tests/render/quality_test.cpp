// The quality setting: how the profile keeps it, and when slow frames lower it.
#include "engine/render/quality.h"

#include "engine/platform/memory_store.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engine::render::QualityWatch;
using engine::render::RenderQuality;

TEST(Quality, StoredInTheProfileAndHighWhenNothingUsableIsThere) {
  engine::MemoryStore store;
  EXPECT_EQ(engine::render::LoadQuality(store), RenderQuality::High);
  engine::render::SaveQuality(store, RenderQuality::Low);
  EXPECT_EQ(store.GetString(engine::render::kQualityKey), "low");
  EXPECT_EQ(engine::render::LoadQuality(store), RenderQuality::Low);
  store.SetString(engine::render::kQualityKey, "ultra");
  EXPECT_EQ(engine::render::LoadQuality(store), RenderQuality::High);
  store.SetInt(engine::render::kQualityKey, 0);
  EXPECT_EQ(engine::render::LoadQuality(store), RenderQuality::High);
}

TEST(Quality, MostlySlowFramesForTwoSecondsLowerItOnce) {
  struct Case {
    const char* what;
    std::vector<double> frames;  // seconds each
    int firesAt;                 // index of the frame that lowers it, or -1
  };
  const std::vector<double> slow(70, 0.03);  // 2.1 s of 30 ms frames
  std::vector<double> jitter = slow;
  jitter[40] = 0.01;  // a fast frame among slow ones: still a slow game
  std::vector<double> hitch(300, 0.016);
  hitch[150] = 1.0;  // one stall among fast frames: not a slow game
  std::vector<double> twice = slow;
  twice.insert(twice.end(), slow.begin(), slow.end());
  std::vector<double> everyFifth;  // a fast game with every fifth frame slow
  for (int i = 0; i < 300; ++i) everyFifth.push_back(i % 5 == 4 ? 0.03 : 0.016);
  std::vector<double> twoInThree;  // 45, 45, 20 ms: two in three slow
  for (int i = 0; i < 90; ++i) twoInThree.push_back(i % 3 == 2 ? 0.02 : 0.045);
  const Case cases[] = {
      {"30 ms frames: the 67th reaches two seconds", slow, 66},
      {"25 ms is not slow", std::vector<double>(200, 0.025), -1},
      {"a fast frame in between does not hide it", jitter, 67},
      {"one hitch among fast frames", hitch, -1},
      {"every fifth frame slow", everyFifth, -1},
      {"two frames in three slow", twoInThree, 54},
      {"only once", twice, 66},
      {"one long stall of two seconds", {2.5}, 0},
  };
  for (const Case& c : cases) {
    QualityWatch watch;
    int fired = -1, count = 0;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      if (watch.Frame(c.frames[i])) {
        ++count;
        if (fired < 0) fired = static_cast<int>(i);
      }
    }
    EXPECT_EQ(fired, c.firesAt) << c.what;
    EXPECT_LE(count, 1) << c.what;
  }
}

}  // namespace
