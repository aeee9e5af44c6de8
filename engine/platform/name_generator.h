// The fantasy name generator: a definition per race holds syllable lists, and a name is drawn by
// joining a start, an optional middle and an end (and a family name in the long format). The
// lists are content (registered as assets under NameGeneratorDefinition::AssetPath(race)); the
// draws come from the caller's generator, so a seeded run names its characters the same way.
// Definitions are immutable once registered; main-thread only because Random is.
#pragma once

#include "engine/core/random.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Which given names to draw from; Any picks one kind per name.
enum class NameType { Any, Male, Female };
/// A given name alone, or a given and a family name; Any picks one per name.
enum class NameFormat { Any, FirstName, FirstAndLast };

struct NameGeneratorDefinition {
  std::string race;
  std::vector<std::string> firstStarts;
  /// Joined in between about a third of the time; may be empty.
  std::vector<std::string> firstMiddles;
  std::vector<std::string> maleEnds;
  std::vector<std::string> femaleEnds;
  std::vector<std::string> lastStarts;
  std::vector<std::string> lastEnds;

  /// "NameGenerator/" + race.
  static std::string AssetPath(std::string_view race);
  /// The definition registered for `race` in the current engine's resources, or null.
  static std::shared_ptr<const NameGeneratorDefinition> Load(std::string_view race);

  /// A capitalised name. A list left empty contributes nothing, so a definition with no lists
  /// gives the empty string.
  std::string GetRandomName(Random& random, NameFormat format = NameFormat::Any,
                            NameType type = NameType::Any) const;
};

}  // namespace engine
