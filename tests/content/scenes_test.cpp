// Every scene the game registers loads, starts and runs a few seconds of play without a console
// error, after the menu has started as it does in the game. The only errors allowed are those of
// the server link, since no game server runs here.
#include "content/scenes/scenes.h"

#include "engine/core/console.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/game/game_world.h"

namespace {

bool ServerLinkError(const std::string& line) {
  return line.starts_with("EXCEPTION cannot connect to ws://");
}

class SceneLoads : public ::testing::TestWithParam<content::SceneEntry> {};

TEST_P(SceneLoads, WithoutConsoleErrors) {
  testing_support::GameWorld game;
  engine::ConsoleCapture console;
  ASSERT_TRUE(game.StartGame());
  game.engine().scenes().LoadSceneNow(GetParam().name);
  game.world.Frames(250);  // 5 s: the first wave and its first casts
  for (const auto& line : console.Lines()) {
    if (line.level == engine::LogLevel::Error && !ServerLinkError(line.text)) {
      ADD_FAILURE() << GetParam().name << ": " << line.text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Content, SceneLoads, ::testing::ValuesIn(content::kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
