#pragma once
// Mixer automation playback: the value a fader, pan or send parameter has at a
// sample position while the session plays, the spans over which pan
// automation is held, and the transport snapshot handed to processors.
// Allocation-free; called per strip and block on the render thread.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "davud/dsp/plugin.h"
#include "davud/model/automation.h"

namespace davud_model::session {
struct Session;
}
namespace davud_model::track {
struct Track;
}

namespace davud_mix::automation {

using davud_model::session::Session;
using davud_model::track::Track;

// Pan automation is held on this grid of absolute session time.
inline constexpr std::int64_t kPanGrid = 64;

struct PanSpan {
  std::int64_t read_at = 0;  // the position at which the pans are read
  std::size_t end = 0;       // end offset of the span within the block
  friend bool operator==(const PanSpan&, const PanSpan&) = default;
};

float volume_db_at(const Track& track, std::int64_t position) noexcept;
float pan_at(const Track& track, std::size_t channel, std::int64_t position) noexcept;
// Pans of the two channels of a two-channel image; one stored pan value
// steers the image as a balance.
std::pair<float, float> stereo_pans(const Track& track, std::int64_t position) noexcept;
PanSpan pan_segment(const Track& track, std::int64_t block_position, std::size_t offset, std::size_t end) noexcept;

// The pan lanes of a track, found in one walk over its lanes for a block:
// the lanes that play the pans of its first two channels (null where the
// stored pan plays) and whether any pan lane plays at all.
struct PanLanes {
  const davud_model::automation::AutomationLane* first = nullptr;
  const davud_model::automation::AutomationLane* second = nullptr;
  bool any = false;
};
PanLanes pan_lanes(const Track& track) noexcept;

// What a strip's block reads of its track's lanes, found in one walk over
// them (a walk costs more than the look at each lane, and it runs for every
// strip in every block): the fader's volume and mute lanes (while
// automation plays) and trim lane (whatever the mode), each the first lane
// of exactly its parameter and null when that one has no points; the pan
// lanes as `pan_lanes` finds them; and whether any lane of a console
// parameter with points plays. The fader keeps beside them the stretches of
// the volume and trim lanes its last lookups fell in (found empty with the
// lanes), so that the blocks inside a stretch read their lane without a
// search.
struct StripLanes {
  const davud_model::automation::AutomationLane* volume = nullptr;
  const davud_model::automation::AutomationLane* mute = nullptr;
  const davud_model::automation::AutomationLane* trim = nullptr;
  PanLanes pan;
  bool console = false;
  davud_model::automation::LaneStretch volume_stretch;
  davud_model::automation::LaneStretch trim_stretch;
};
StripLanes strip_lanes(const Track& track) noexcept;
// What `pan_at`, `stereo_pans` and `pan_segment` answer, from the lanes
// found once.
float pan_at(const Track& track, const PanLanes& lanes, std::size_t channel, std::int64_t position) noexcept;
std::pair<float, float> stereo_pans(const Track& track, const PanLanes& lanes, std::int64_t position) noexcept;
PanSpan pan_segment(const PanLanes& lanes, std::int64_t block_position, std::size_t offset, std::size_t end) noexcept;

float send_level(const Track& track, std::size_t slot, float stored_db, std::int64_t position) noexcept;
float send_pan(const Track& track, std::size_t slot, float stored, std::int64_t position) noexcept;
bool send_muted(const Track& track, std::size_t slot, bool stored, std::int64_t position) noexcept;

davud_dsp::Transport transport_at(const Session& session, std::int64_t position, bool playing, bool recording) noexcept;

}  // namespace davud_mix::automation
