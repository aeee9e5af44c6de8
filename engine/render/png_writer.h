// Writes frames to PNG files. Internal to the front end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace engine::render {

/// An RGBA image, rows from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

/// Writes `image` as a PNG at `path`, creating missing parent folders; throws
/// std::runtime_error naming the path when it cannot.
void WritePng(const std::filesystem::path& path, const Image& image);

}  // namespace engine::render
