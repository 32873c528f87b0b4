#pragma once
// The Remove Silence preview on the lanes: what the dialog would cut from each track,
// kept between frames while the dialog is open. The dialog shows and hides
// it; the edit window's lanes draw it.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "davud/model/ids.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::dialogs::silence_lanes {

// What the preview would cut from one track: (start, end) timeline
// positions. Every lane of the track shows it.
struct TrackSilence {
  davud_model::TrackId track;
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
};

void show(AppCore& core, std::vector<TrackSilence> preview);
void hide(AppCore& core);
// The preview shown now; null when none is.
std::shared_ptr<const std::vector<TrackSilence>> shown(AppCore& core);

}  // namespace davud_ui::dialogs::silence_lanes
