#pragma once
// The recovery window lives in dialogs/recovery.h.
#include "davud/ui/dialogs/recovery.h"
