/*
 * Draws syllables from the caller's generator and joins them, capitalising each part.
 * GetRandomName settles an open type and format first, then builds the given name, and builds a
 * family name only when the format asks for one. Each of these choices can consume a draw, so
 * adding or reordering one changes the names a seed gives.
 */
#include "engine/platform/name_generator.h"

#include "engine/core/engine.h"

#include <cctype>

namespace engine {
namespace {

const std::string& Pick(Random& random, const std::vector<std::string>& list) {
  // Gives the returned reference something that outlives the call; an empty list also spends no
  // draw.
  static const std::string kNone;
  if (list.empty()) return kNone;
  return list[static_cast<std::size_t>(random.Range(0, static_cast<int>(list.size())))];
}

void Capitalise(std::string& s) {
  // toupper is undefined for a negative char, hence the unsigned cast.
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
}

}  // namespace

std::string NameGeneratorDefinition::AssetPath(std::string_view race) {
  return "NameGenerator/" + std::string(race);
}

std::shared_ptr<const NameGeneratorDefinition> NameGeneratorDefinition::Load(
    std::string_view race) {
  return Engine::current().resources().LoadShared<NameGeneratorDefinition>(AssetPath(race));
}

std::string NameGeneratorDefinition::GetRandomName(Random& random, NameFormat format,
                                                   NameType type) const {
  if (type == NameType::Any) type = random.Range(0, 2) == 0 ? NameType::Male : NameType::Female;
  if (format == NameFormat::Any) {
    format = random.Range(0, 2) == 0 ? NameFormat::FirstName : NameFormat::FirstAndLast;
  }
  std::string first = Pick(random, firstStarts);
  if (!firstMiddles.empty() && random.Range(0, 3) == 0) first += Pick(random, firstMiddles);
  first += Pick(random, type == NameType::Male ? maleEnds : femaleEnds);
  Capitalise(first);
  if (format == NameFormat::FirstName) return first;
  std::string last = Pick(random, lastStarts) + Pick(random, lastEnds);
  Capitalise(last);
  // Skips the separator when either part is empty, so no stray space appears.
  if (first.empty() || last.empty()) return first + last;
  return first + " " + last;
}

}  // namespace engine
