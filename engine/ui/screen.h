// The screen the UI lays out on, in pixels. The front end sets the size when its window opens or
// changes; headless runs and tests keep 1920x1080 unless they set another. The size belongs to
// the current engine, so every test starts from the default. Main-thread only.
#pragma once

namespace engine {

class Screen {
 public:
  static constexpr int kDefaultWidth = 1920;
  static constexpr int kDefaultHeight = 1080;

  static int width();
  static int height();
  /// Sizes below one pixel are raised to one, so layout never divides by zero.
  static void SetSize(int width, int height);
};

}  // namespace engine
