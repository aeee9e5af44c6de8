/*
 * Measures the frame rate in an endless coroutine and shares the result as the text `fps`, which
 * the repeating log and the drawing code only read.
 */
#include "game/menus/fps_script.h"

#include "engine/core/engine.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui_system.h"
#include "game/net/telemetry_events.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/general_utils.h"

#include <cmath>

namespace game {

int FpsScript::RoundedRate(int frames, double seconds) {
  // An empty interval gives 0 instead of a division by zero. Halves go to the even side: 61 frames
  // in 2 s give 30, 63 give 32.
  if (seconds <= 0) return 0;
  // nearbyint rounds in the default mode, to nearest with ties to even.
  return static_cast<int>(std::nearbyint(static_cast<double>(frames) / seconds));
}

void FpsScript::Start() {
  StartCoroutine(FPS());
  InvokeRepeating(&FpsScript::FpsLog, 0, kLogPeriodSeconds);
}

engine::Routine FpsScript::FPS() {
  engine::Time& time = object().engine().time();
  for (;;) {
    const int framesThen = time.frameCount();
    const double then = time.realtimeSinceStartup();
    co_await engine::WaitForSeconds{frequency};
    // Divides by the time really elapsed, as the wait can end later than `frequency`.
    const int rate =
        RoundedRate(time.frameCount() - framesThen, time.realtimeSinceStartup() - then);
    fps = "FPS: " + std::to_string(rate);
  }
}

void FpsScript::FpsLog() {
  GeneralUtils::SendLogInfo(LogInfo(std::string(telemetry::kFpsLog), fps));
}

void FpsScript::OnGUI() {
  // Turning the display off stops only the drawing; measuring and logging continue.
  if (!AutoHostClient::fpsEnabled()) return;
  engine::GuiSkin& skin = engine::Gui::skin();
  skin.button.fontSize = 30;
  skin.box.fontSize = 30;
  skin.label.fontSize = 30;
  const float width = static_cast<float>(engine::UiSystem::Get().screenWidth());
  engine::Gui::Label(engine::Rect{width - 150, 150, 200, 200}, fps);
}

}  // namespace game
