// The spell definition lives in game/core (the shell reads it too); this header stays so combat's
// includes keep working.
#pragma once

#include "game/core/spell.h"
