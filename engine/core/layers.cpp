/*
 * Keeps layer names in 32 slots, an empty string meaning unnamed, and scans them in order to turn
 * names into mask bits.
 */
#include "engine/core/layers.h"

#include <stdexcept>

namespace engine {

Layers::Layers() {
  mNames[0] = "Default";
  mNames[1] = "TransparentFX";
  mNames[2] = "Ignore Raycast";
  mNames[4] = "Water";
  mNames[5] = "UI";
}

void Layers::Define(int layer, std::string name) {
  if (layer < 0 || layer > 31) {
    throw std::out_of_range("layer " + std::to_string(layer) + " (\"" + name +
                            "\") is outside 0-31");
  }
  mNames[layer] = std::move(name);
}

int Layers::NameToLayer(std::string_view name) const {
  for (int i = 0; i < 32; ++i) {
    // An empty name must not match an unnamed slot; of duplicates, the lowest layer wins.
    if (!mNames[i].empty() && mNames[i] == name) return i;
  }
  throw std::invalid_argument("no layer is named \"" + std::string(name) + "\"");
}

std::string_view Layers::LayerToName(int layer) const {
  // The view points into the table, so redefining that layer invalidates it.
  return layer >= 0 && layer < 32 ? std::string_view(mNames[layer]) : std::string_view{};
}

LayerMask Layers::GetMask(std::initializer_list<std::string_view> names) const {
  LayerMask mask = 0;
  // With the built-in names, "Default" and "Water" give 1 | 16 = 17.
  for (auto n : names) mask |= 1u << NameToLayer(n);
  return mask;
}

}  // namespace engine
