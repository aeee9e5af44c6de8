/*
 * Checks an image, makes its folder and encodes it with stb_image_write, turning each failure into
 * an exception that names the path.
 */
#include "engine/render/png_writer.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include <stdexcept>
#include <system_error>

namespace engine::render {

void WritePng(const std::filesystem::path& path, const Image& image) {
  // The buffer must hold exactly four bytes per pixel, 16 for a 2x2 image, since the encoder
  // trusts the sizes it is given.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    throw std::runtime_error("screenshot \"" + path.string() + "\": the frame is empty");
  }
  std::error_code ec;
  // An existing folder leaves `ec` clear, so the error code is tested and not the return value.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    throw std::runtime_error("screenshot \"" + path.string() +
                             "\": cannot create its folder: " + ec.message());
  }
  if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                      image.width * 4)) {
    throw std::runtime_error("screenshot \"" + path.string() + "\" cannot be written");
  }
}

}  // namespace engine::render
