/*
 * Supplies the word pieces for generated character names, one definition for each of four races.
 * Each definition holds separate lists for the start, middle and end of a first name, with male
 * and female endings apart, and for the two halves of a last name. A small helper wraps each one
 * in a shared pointer and adds it to the engine's resources under a path derived from its race.
 */
#include "content/names.h"

#include "engine/core/engine.h"
#include "engine/platform/name_generator.h"

namespace content {
namespace {

void Add(engine::Engine& engine, engine::NameGeneratorDefinition d) {
  // The path is taken before d is moved from. Computed inside the call below, it could read an
  // already emptied race, since C++ does not fix the order in which arguments are evaluated.
  const std::string path = engine::NameGeneratorDefinition::AssetPath(d.race);
  engine.resources().AddAsset<engine::NameGeneratorDefinition>(
      path, std::make_shared<engine::NameGeneratorDefinition>(std::move(d)));
}

}  // namespace

void RegisterNames(engine::Engine& engine) {
  // The race text is also what the asset path is made from, so changing it changes where the
  // definition is found.
  Add(engine, {.race = "Dwarf (Tolkien)",
               .firstStarts = {"bal", "bif", "bof", "dor", "dur", "dwal", "fil", "glo", "kil",
                               "nal", "nor", "thor", "thra", "gim", "bom"},
               .firstMiddles = {"in", "ur", "a"},
               .maleEnds = {"in", "li", "ur", "ain", "or", "bur", "ri"},
               .femaleEnds = {"is", "a", "ris", "dis", "la"},
               .lastStarts = {"oaken", "iron", "stone", "fire", "deep", "gold"},
               .lastEnds = {"shield", "foot", "beard", "helm", "delver", "hand"}});
  Add(engine, {.race = "Elf",
               .firstStarts = {"ae", "cel", "el", "gal", "ith", "lae", "luth", "mith", "nim", "sil",
                               "tha", "ara", "fin", "leg"},
               .firstMiddles = {"ri", "la", "we", "dor"},
               .maleEnds = {"rond", "dil", "las", "ion", "thor", "rod", "orn"},
               .femaleEnds = {"wen", "riel", "iel", "ith", "wyn", "ara"},
               .lastStarts = {"silver", "moon", "star", "leaf", "mist", "dawn"},
               .lastEnds = {"song", "shade", "whisper", "bough", "glade", "brook"}});
  // Lists are kept per race, so a piece may recur: "el" starts both elf and human first names.
  Add(engine, {.race = "Human",
               .firstStarts = {"al", "ber", "cor", "ed", "gar", "hal", "jo", "mar", "ro", "wil",
                               "ad", "el", "ka", "ly"},
               .firstMiddles = {"an", "e", "ri"},
               .maleEnds = {"ric", "win", "bert", "mund", "ald", "ton", "as"},
               .femaleEnds = {"a", "wyn", "beth", "ine", "ra", "anna"},
               .lastStarts = {"ash", "black", "brook", "hart", "mill", "thorn", "west"},
               .lastEnds = {"wood", "smith", "ford", "well", "ley", "ton", "field"}});
  Add(engine, {.race = "Orc",
               .firstStarts = {"az", "bol", "gor", "grish", "gul", "lug", "mauh", "muz", "rag",
                               "shag", "ug", "ur", "zog", "dush", "kra"},
               .firstMiddles = {"ga", "na", "ru", "ub"},
               .maleEnds = {"nak", "bag", "luk", "rat", "gash", "dug", "thak", "mog"},
               .femaleEnds = {"ka", "sha", "gra", "ra", "uga"},
               .lastStarts = {"skull", "blood", "bone", "gut", "iron", "black"},
               .lastEnds = {"crusher", "ripper", "fang", "maw", "splitter", "tusk"}});
}

}  // namespace content
