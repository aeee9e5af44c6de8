#include "content/templates/characters.h"

#include "engine/core/engine.h"

namespace content {

void RegisterCharacterTemplates(engine::Engine& engine) {
  auto& res = engine.resources();
  res.AddTemplate(kBotTemplate, {"Bot", BuildBot});
  // The player's object is recognised by a name containing "Player".
  res.AddTemplate(kWizardTemplate, {"PlayerWizard", BuildWizard});
  res.AddTemplate(kWarriorTemplate, {"PlayerWarrior", BuildWarrior});
  res.AddTemplate(kRogueTemplate, {"PlayerRogue", BuildRogue});
}

}  // namespace content
