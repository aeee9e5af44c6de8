// Layer names: lookups of defined names, masks built from them, and a name no layer has failing
// loudly rather than quietly matching nothing.
#include "engine/core/layers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using engine::Layers;

TEST(Layers, NamesAndMasksOfDefinedLayers) {
  Layers layers;
  layers.Define(8, "Hitable");
  EXPECT_EQ(layers.NameToLayer("Default"), 0);
  EXPECT_EQ(layers.NameToLayer("UI"), 5);
  EXPECT_EQ(layers.NameToLayer("Hitable"), 8);
  EXPECT_EQ(layers.LayerToName(8), "Hitable");
  EXPECT_EQ(layers.GetMask({"Default", "Hitable"}), (1u << 0) | (1u << 8));
  EXPECT_EQ(layers.GetMask({}), 0u);
}

TEST(Layers, AnUnknownNameThrows) {
  Layers layers;
  EXPECT_THROW(layers.NameToLayer("Hitabel"), std::invalid_argument);
  EXPECT_THROW(layers.GetMask({"Default", "Hitabel"}), std::invalid_argument);
  // An unnamed slot is not found by the empty name.
  EXPECT_THROW(layers.NameToLayer(""), std::invalid_argument);
  EXPECT_THROW(layers.Define(32, "Beyond"), std::out_of_range);
}

}  // namespace
