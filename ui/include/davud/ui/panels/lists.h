#pragma once
// The list views of the main window's side panels: tracks with their groups,
// the clip library, markers and the undo history.

#include "davud/ui/panels/clips.h"
#include "davud/ui/panels/history.h"
#include "davud/ui/panels/marker_list.h"
#include "davud/ui/panels/tracks.h"
