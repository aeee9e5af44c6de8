// The game window's size and whether it was fullscreen, kept in a small text file in the profile
// folder ("WIDTH HEIGHT FULLSCREEN", e.g. "1600 900 0") so the next run opens it the same way.
// A file that is missing, unreadable or holds a size no screen has reads as nothing. Writes go
// to a temporary name and are renamed over the file, so a crash never leaves half a line.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace engine {

struct WindowPlacement {
  /// The windowed size in window units (kept while fullscreen, for the way back).
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

/// Sizes outside this range are not a window anyone had: smaller than a usable menu or larger
/// than any screen.
inline constexpr int kMinWindowWidth = 320;
inline constexpr int kMinWindowHeight = 240;
inline constexpr int kMaxWindowSide = 16384;

constexpr bool IsWindowSize(int width, int height) {
  return width >= kMinWindowWidth && height >= kMinWindowHeight && width <= kMaxWindowSide &&
         height <= kMaxWindowSide;
}

/// The file's name in the profile folder.
inline constexpr std::string_view kWindowPlacementFile = "window.txt";

/// Reads "WIDTH HEIGHT FULLSCREEN" (FULLSCREEN 0 or 1); nothing when the text is anything else.
std::optional<WindowPlacement> ParseWindowPlacement(std::string_view text);
std::optional<WindowPlacement> LoadWindowPlacement(const std::filesystem::path& file);
/// Writes `placement`; false (with the reason on the console) when the folder refuses it.
bool SaveWindowPlacement(const std::filesystem::path& file, const WindowPlacement& placement);

}  // namespace engine
