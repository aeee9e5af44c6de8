// Named layers 0-31 and the masks built from them. The engine fills the built-in names; the game
// defines its own at start-up. Main-thread only, like the engine that owns it.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

using LayerMask = std::uint32_t;
inline constexpr LayerMask kAllLayers = 0xffffffffu;

class Layers {
 public:
  Layers();
  /// Names `layer` (0-31); throws std::out_of_range outside that.
  void Define(int layer, std::string name);
  /// Throws std::invalid_argument when no layer has that name: a misspelt name would otherwise
  /// make a query or a layer test quietly match nothing.
  int NameToLayer(std::string_view name) const;
  std::string_view LayerToName(int layer) const;
  /// The mask of the named layers; throws std::invalid_argument on an unknown name.
  LayerMask GetMask(std::initializer_list<std::string_view> names) const;

 private:
  std::array<std::string, 32> mNames;
};

}  // namespace engine
