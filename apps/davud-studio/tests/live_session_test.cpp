// Filled by the work that follows.
#include "program_fixture.h"
