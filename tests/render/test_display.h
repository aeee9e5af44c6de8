// A display for the render tests: a private Xvfb whose display number Xvfb picks itself (so
// parallel test processes never collide), else SDL's offscreen driver. Started on first use and
// stopped, by its PID, when the test process exits.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace render_testing {

struct TestDisplay {
  bool available = false;
  /// How the window is made ("Xvfb :N", "offscreen"), or why none can be.
  std::string description;
};

const TestDisplay& EnsureDisplay();

}  // namespace render_testing

/// Skips the calling test, with the reason, where no window can be opened.
#define REQUIRE_DISPLAY()                                                                         \
  do {                                                                                            \
    const auto& display_ = ::render_testing::EnsureDisplay();                                     \
    if (!display_.available) GTEST_SKIP() << "no display for GL tests: " << display_.description; \
  } while (0)
