/*
 * Converts colours to and from hex text and uses that text to keep a picker's colour in the
 * key-value store. SetColor writes the text and then signals; Start reads it back, and text that
 * does not parse leaves the current colour in place.
 */
#include "engine/platform/color_picker.h"

#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/platform/key_value_store.h"

#include <fmt/format.h>

#include <cmath>

namespace engine {
namespace {

// Rounds to nearest rather than truncating: 0.5 gives 127.5 and so 128, "80" in hex.
int ToByte(float v) { return static_cast<int>(std::lround(Clamp01(v) * 255.0f)); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

KeyValueStore* StoreOrNull() {
  Engine* e = Engine::currentOrNull();
  return e != nullptr && e->HasService<KeyValueStore>() ? &e->Service<KeyValueStore>() : nullptr;
}

}  // namespace

std::string ColorToHexRGBA(const Color& c) {
  return fmt::format("{:02X}{:02X}{:02X}{:02X}", ToByte(c.r), ToByte(c.g), ToByte(c.b),
                     ToByte(c.a));
}

std::optional<Color> ColorFromHex(std::string_view hex) {
  if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
  if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
  // Alpha starts at 1 because six digits fill only the first three entries.
  float ch[4] = {0, 0, 0, 1};
  for (std::size_t i = 0; i < hex.size() / 2; ++i) {
    const int hi = HexDigit(hex[2 * i]);
    const int lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "80" reads as 8 * 16 + 0 = 128, giving about 0.502.
    ch[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return Color{ch[0], ch[1], ch[2], ch[3]};
}

void ColorPicker::SetColor(const Color& c) {
  if (c == color) return;
  color = c;
  if (!persistenceKey.empty()) {
    if (KeyValueStore* store = StoreOrNull()) store->SetString(persistenceKey, ColorToHexRGBA(c));
  }
  onColorChange.Emit(color);
}

void ColorPicker::Start() {
  if (persistenceKey.empty()) return;
  KeyValueStore* store = StoreOrNull();
  if (store == nullptr || !store->HasKey(persistenceKey)) return;
  const std::string text = store->GetString(persistenceKey);
  const auto restored = ColorFromHex(text);
  if (!restored) {
    Debug::LogWarning(fmt::format(
        "Colour picker: stored colour \"{}\" under \"{}\" is not a colour", text, persistenceKey));
    return;
  }
  // Assigned directly, not through SetColor, so the value is not written back and the signal is
  // raised even when it equals the current colour.
  color = *restored;
  onColorChange.Emit(color);
}

}  // namespace engine
