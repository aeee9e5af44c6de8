// Energy: the menu countdown against the simulated clock, the energy notification and the
// desktop notification service that keeps the schedule in the profile store.
#include "engine/core/console.h"
#include "engine/platform/notifications.h"
#include "engine/ui/text.h"
#include "game/shell/android_notification_handler.h"
#include "game/shell/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/game/game_world.h"

using game::AutoHostClient;
using game::Timer;
using std::chrono::seconds;
using testing_support::GameWorld;

namespace {

// Checks the countdown text and the energy notification by moving simulated time forward, so no
// test waits in real time. The timer tests step frames and read the text and the running flag
// after each one. The notification tests set the energy, let the controller schedule, and then
// advance the device clock up to and onto the due time. The last test uses the notification
// service alone and shows that its schedule passes from one instance to the next through the
// store.
TEST(Timer, FormatsTheTimeLeftPlusOneSecond) {
  struct Case {
    float seconds;
    const char* text;
  };
  // One second is added and the fraction dropped: 9.98 becomes 10.98 and shows 00:10, while -0.01
  // becomes 0.99 and shows 00:00. Minutes do not roll over into hours, so 3599 gives 60:00.
  const Case cases[] = {{9.98f, "00:10"}, {75.5f, "01:16"},  {58.99f, "00:59"}, {59, "01:00"},
                        {0, "00:01"},     {-0.01f, "00:00"}, {3599, "60:00"}};
  for (const auto& c : cases) EXPECT_EQ(Timer::FormatTime(c.seconds), c.text) << c.seconds;
}

TEST(Timer, CountsDownThenStopsOnceWithTheMessage) {
  testing_support::TestWorld world;
  Timer* timer = nullptr;
  engine::Text* text = nullptr;
  world.Load("T", [&](engine::Scene& s) {
    text = &s.CreateObject("text").AddComponent<engine::Text>();
    timer = &s.CreateObject("timer").AddComponent<Timer>();
    timer->timeText = text;
    // Two and a half steps of 0.02, so the time passes zero inside the third frame instead of
    // landing on it.
    timer->timeRemaining = 0.05f;
  });
  // Loading the scene does not start the countdown; the first frame does.
  EXPECT_FALSE(timer->timerIsRunning);
  engine::ConsoleCapture console;
  std::vector<std::string> shown;
  std::vector<bool> running;
  for (int i = 0; i < 5; ++i) {
    world.engine.Step(0.02f);
    shown.push_back(text->text);
    running.push_back(timer->timerIsRunning);
  }
  // 0.03, 0.01, -0.01 (shown as 00:00 in the frame it goes below zero), then the message.
  EXPECT_EQ(shown, (std::vector<std::string>{"00:01", "00:01", "00:00", "00:00", "00:00"}));
  EXPECT_EQ(running, (std::vector<bool>{true, true, true, false, false}));
  // The remainder of -0.01 is replaced by exactly zero when the timer stops.
  EXPECT_EQ(timer->timeRemaining, 0);
  // One message over five steps: the fifth frame, with the timer already stopped, adds nothing.
  EXPECT_EQ(console.Texts(), (std::vector<std::string>{"Time has run out!"}));
}

TEST(Timer, TheMenuCountdownShowsTenSecondsAndStopsWhenALevelStarts) {
  GameWorld game;
  ASSERT_TRUE(game.StartGame());
  auto* timer = game.controller()->GetComponent<Timer>();
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(engine::Object::Find("TimerText")->GetComponent<engine::Text>()->text, "00:10");
  EXPECT_TRUE(timer->timerIsRunning);
  // The flag is checked with no frame in between, so the call itself must stop the timer, not the
  // later scene change.
  game.controller()->LoadPlayGroundScene("Lava");
  EXPECT_FALSE(timer->timerIsRunning);
}

class EnergyNotification : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(game.StartGame()); }
  GameWorld game;
};

TEST_F(EnergyNotification, IsScheduledWhenEnergyIsBelowTheCostOfALevel) {
  AutoHostClient& c = *game.controller();
  // Two units short: the next test shows that 5 is enough.
  AutoHostClient::localGamePlayer().energy = 3;
  c.checkAndScheduleEnergyNotification();
  c.checkAndScheduleEnergyNotification();  // replaces, never adds

  const auto ready = game.device->now + seconds(10);  // 5 s for each of the 2 missing units
  // The store holds the due time as local date text, while the schedule below keeps the time point
  // itself.
  EXPECT_EQ(game.store->GetString("EnergyReady"), engine::ToLocalDateTime(ready).ToString());
  const auto scheduled = game.notifications->Scheduled();
  ASSERT_EQ(scheduled.size(), 1u);
  EXPECT_EQ(scheduled[0].channelId, "notification_channel");
  EXPECT_EQ(scheduled[0].notification.title, "Energy Recharged!");
  EXPECT_EQ(scheduled[0].notification.text, "Your energy has recharged, come back to play again!");
  EXPECT_EQ(scheduled[0].notification.smallIcon, "default");
  EXPECT_EQ(scheduled[0].notification.largeIcon, "default");
  EXPECT_EQ(scheduled[0].notification.fireTime, ready);

  // Shown once its time has come, then gone from the schedule and the store.
  engine::ConsoleCapture console;
  // One second before the due time, where nothing may be shown yet.
  game.device->now += seconds(9);
  game.world.Frames(1);
  EXPECT_EQ(game.notifications->ShowDue(), 0);
  game.device->now += seconds(1);
  // From here the test no longer calls ShowDue itself; the next frame has to show the
  // notification.
  game.engine().System<engine::NotificationPump>();
  game.world.Frames(1);
  EXPECT_TRUE(console.Contains(
      "Notification: Energy Recharged!: Your energy has recharged, come back to play again!"));
  EXPECT_TRUE(game.notifications->Scheduled().empty());
  // The emptied schedule is written back as an empty list, so a later start would not show the
  // notification again.
  EXPECT_EQ(game.store->GetString("engine.notifications"), "[]");
}

// The boundary case: energy equal to the cost counts as enough, so neither the stored time nor a
// notification appears.
TEST_F(EnergyNotification, NothingHappensWithEnoughEnergy) {
  AutoHostClient::localGamePlayer().energy = 5;
  game.controller()->checkAndScheduleEnergyNotification();
  EXPECT_FALSE(game.store->HasKey("EnergyReady"));
  EXPECT_TRUE(game.notifications->Scheduled().empty());
}

TEST(DesktopNotifications, TheScheduleOutlivesTheServiceAndADamagedOneIsReported) {
  engine::MemoryStore store;
  auto now = std::chrono::system_clock::time_point(seconds(1000));
  // Captures `now` by reference, so moving it later also moves the time the services see.
  const auto clock = [&] { return now; };
  {
    engine::DesktopNotifications n(store, clock, false);
    // An unregistered channel is refused, and the refused notification leaves no trace: only two
    // are found in the schedule later.
    EXPECT_THROW(n.SendNotification({"t", "x", "", "", now}, "missing"), std::invalid_argument);
    n.RegisterChannel({"c", "C", "d", 3});
    // Sent in the reverse of their due order, to show that the schedule comes back sorted by time.
    n.SendNotification({"late", "x", "", "", now + seconds(20)}, "c");
    n.SendNotification({"early", "x", "", "", now + seconds(10)}, "c");
  }
  // A second instance on the same store, created after the first is gone. It registers no channel
  // and still finds both entries.
  engine::DesktopNotifications again(store, clock, false);
  const auto s = again.Scheduled();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].notification.title, "early");
  EXPECT_EQ(s[1].notification.fireTime, now + seconds(20));
  // Past both due times, 10 and 20 seconds, so a single call shows the two together.
  now += seconds(30);
  EXPECT_EQ(again.ShowDue(), 2);
  again.CancelAllNotifications();

  // A list cut off in the middle. It is read as an empty schedule with one error naming the key.
  store.SetString("engine.notifications", "[{\"id\":");
  engine::ConsoleCapture console;
  engine::DesktopNotifications damaged(store, clock, false);
  EXPECT_TRUE(damaged.Scheduled().empty());
  ASSERT_EQ(console.Lines().size(), 1u);
  EXPECT_EQ(console.Lines()[0].level, engine::LogLevel::Error);
  EXPECT_NE(console.Lines()[0].text.find("engine.notifications"), std::string::npos);
  // Starting on a damaged schedule must not overwrite it; the text is still there as it was.
  EXPECT_EQ(store.GetString("engine.notifications"), "[{\"id\":");
}

}  // namespace
