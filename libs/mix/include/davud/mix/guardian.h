#pragma once
// The plug-in crash guard, a library of its own below the mixer and the
// hosts; the mixer's users reach it here as they always have.

#include "davud/plugin_guard/guardian.h"
