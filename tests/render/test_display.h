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

/// Whether the tests run under continuous integration (`CI` set and not empty or "0"/"false").
bool UnderCi();

}  // namespace render_testing

/// Skips the calling test, with the reason, where no window can be opened; under CI (the `CI`
/// variable set) it fails instead, so a machine that cannot draw does not pass as green.
#define REQUIRE_DISPLAY()                                                                  \
  do {                                                                                     \
    const auto& display_ = ::render_testing::EnsureDisplay();                              \
    if (!display_.available) {                                                             \
      if (::render_testing::UnderCi()) {                                                   \
        GTEST_FAIL() << "CI is set but no display for GL tests: " << display_.description; \
      }                                                                                    \
      GTEST_SKIP() << "no display for GL tests: " << display_.description;                 \
    }                                                                                      \
  } while (0)
