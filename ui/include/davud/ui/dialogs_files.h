#pragma once
// The file side of the dialog layer lives in dialogs/files.h.
#include "davud/ui/dialogs/files.h"
