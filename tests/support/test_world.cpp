#include "tests/support/test_world.h"
