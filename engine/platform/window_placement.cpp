/*
 * Turns a window placement into one line of text and back. Loading reads a bounded piece of the
 * file, splits it into words and accepts it only if all three are valid, so a caller gets a
 * complete placement or nothing. Saving writes a temporary file beside the target and renames it
 * over the old one, logging a warning if either step fails.
 */
#include "engine/platform/window_placement.h"

#include "engine/core/console.h"

#include <fmt/format.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace engine {
namespace {

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
      ++i;
    }
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n' &&
           text[i] != '\r') {
      ++i;
    }
    // Trailing white space leaves an empty word, which is dropped: "1600 900 0\n" gives three
    // words, not four.
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::optional<int> Whole(std::string_view word) {
  int v = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  // The whole word must be used up: "900x" stops at the x and is refused, as is a number too large
  // for int.
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<WindowPlacement> ParseWindowPlacement(std::string_view text) {
  const auto words = Words(text);
  if (words.size() != 3) return std::nullopt;
  const auto w = Whole(words[0]), h = Whole(words[1]), full = Whole(words[2]);
  if (!w || !h || !full || (*full != 0 && *full != 1)) return std::nullopt;
  if (!IsWindowSize(*w, *h)) return std::nullopt;
  return WindowPlacement{*w, *h, *full == 1};
}

std::optional<WindowPlacement> LoadWindowPlacement(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // A few bytes at most; anything longer is not this file's form.
  char buffer[256];
  in.read(buffer, sizeof buffer);
  text.write(buffer, in.gcount());
  // A full buffer counts as too long, so at most 255 bytes are accepted.
  if (in.gcount() == static_cast<std::streamsize>(sizeof buffer)) return std::nullopt;
  return ParseWindowPlacement(text.str());
}

bool SaveWindowPlacement(const std::filesystem::path& file, const WindowPlacement& placement) {
  const std::filesystem::path temp = file.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << placement.width << ' ' << placement.height << ' ' << (placement.fullscreen ? 1 : 0)
        << '\n';
    // Flushed before the check so that a failed write, such as on a full disk, shows up here and
    // not after the rename. The enclosing block closes the file before it is renamed.
    out.flush();
    if (!out) {
      Debug::LogWarning(fmt::format("Window size not kept: cannot write {}", temp.string()));
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    Debug::LogWarning(fmt::format("Window size not kept: {}: {}", file.string(), ec.message()));
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace engine
