// The spell shop's texts: each spell's description and properties, in English and German, in
// the spell string table the menu reads.
#include "content/spell_strings.h"

#include "engine/core/engine.h"
#include "engine/platform/localization.h"
#include "game/menus/menu_text.h"

#include <map>
#include <string>

namespace content {
namespace {

// One row per spell, holding both languages side by side. All five pointers must be set:
// RegisterSpellStrings builds strings from them, and a field left out of a row would be null.
struct SpellText {
  const char* key;  // "spell.<name>", as the spell definitions name their entries
  const char* descriptionEn;
  const char* propertiesEn;
  const char* descriptionDe;
  const char* propertiesDe;
};

// The keys must match what RegisterSpells builds from the lower-cased spell type, such as
// "spell.fireball", or a spell points at a missing entry. The cooldowns in these texts are plain
// words, separate from the numbers in kSpells, so a change there must be repeated here in both
// languages.
const SpellText kTexts[] = {
    {"spell.fireball", "A ball of fire that bursts on the first enemy it meets.",
     "Direct damage, burns for a while. Cooldown 2 s.",
     "Ein Feuerball, der am ersten Gegner zerplatzt.",
     "Direkter Schaden, brennt eine Weile nach. Abklingzeit 2 s."},
    {"spell.frostbolt", "A shard of ice that slows whoever it hits.",
     "Light damage, slows the target. Cooldown 3 s.",
     "Ein Eissplitter, der jeden Getroffenen verlangsamt.",
     "Leichter Schaden, verlangsamt das Ziel. Abklingzeit 3 s."},
    {"spell.frostnova", "A ring of frost around the caster that throws enemies back.",
     "Area damage around you, knock-back. Cooldown 8 s.",
     "Ein Frostring um den Zaubernden, der Gegner zurückwirft.",
     "Flächenschaden um dich, Rückstoß. Abklingzeit 8 s."},
    {"spell.lightning", "A bolt of lightning that strikes at once.",
     "High damage, very fast. Cooldown 4 s.", "Ein Blitz, der sofort einschlägt.",
     "Hoher Schaden, sehr schnell. Abklingzeit 4 s."},
    {"spell.poisonbolt", "A bolt of poison that keeps hurting after the hit.",
     "Damage over time. Cooldown 5 s.", "Ein Giftgeschoss, das nach dem Treffer weiter schadet.",
     "Schaden über Zeit. Abklingzeit 5 s."},
    {"spell.meteor", "Calls a meteor down on the marked spot.",
     "Heavy area damage after a short delay. Cooldown 10 s.",
     "Ruft einen Meteor auf die markierte Stelle herab.",
     "Schwerer Flächenschaden nach kurzer Verzögerung. Abklingzeit 10 s."},
    {"spell.blast", "An explosion at the marked spot.", "Area damage, knock-back. Cooldown 6 s.",
     "Eine Explosion an der markierten Stelle.", "Flächenschaden, Rückstoß. Abklingzeit 6 s."},
    {"spell.blink", "Jumps you a short way forward in an instant.",
     "No damage; gets you out of trouble. Cooldown 5 s.",
     "Versetzt dich im Nu ein Stück nach vorn.",
     "Kein Schaden; bringt dich aus der Gefahr. Abklingzeit 5 s."},
    {"spell.shield", "A force field that turns projectiles back at their caster.",
     "Lasts 3 s. Cooldown 10 s.", "Ein Kraftfeld, das Geschosse zum Werfer zurücklenkt.",
     "Hält 3 s. Abklingzeit 10 s."},
};

}  // namespace

// Splits each row into two entries per language, then hands each language over as one batch under
// the same table name.
void RegisterSpellStrings(engine::Engine& engine) {
  std::map<std::string, std::string> en, de;
  for (const SpellText& t : kTexts) {
    // The suffixes complete the keys that the spell definitions store, for example
    // "spell.fireball.description" and "spell.fireball.properties". If two rows shared a key, the
    // later one would replace the earlier without any error.
    const std::string k = t.key;
    en[k + ".description"] = t.descriptionEn;
    en[k + ".properties"] = t.propertiesEn;
    de[k + ".description"] = t.descriptionDe;
    de[k + ".properties"] = t.propertiesDe;
  }
  auto& l = engine.App<engine::Localization>();
  const std::string table(game::kSpellTextTable);
  // Both languages receive the same set of keys, since each row fills both maps; a further
  // language needs its own fields, map and call here.
  l.AddEntries("en", table, en);
  l.AddEntries("de", table, de);
}

}  // namespace content
