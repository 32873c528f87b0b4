#pragma once
// Recording buses: what the mixing engine renders into a bus, written into a
// take of the track fed from that bus. An audio side that can do it
// implements this beside AudioSide.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "davud/engine/io/record_plan.h"
#include "davud/ui/app/audio_side.h"

namespace davud_ui {
class AudioSide;
}

namespace davud_ui::app {

class BusRecording {
 public:
  virtual ~BusRecording() = default;
  // Makes the take files of these buses at `rate` and starts their writer;
  // a bus recording still running ends first.
  virtual std::expected<void, std::string> arm_buses(std::vector<davud_engine::io::record::BusTake> takes,
                                                     std::uint32_t rate) = 0;
  // Starts capturing the armed buses as the engine renders them; their takes
  // begin at the timeline position `start`. Nothing without armed buses.
  virtual void tap_buses(std::int64_t start) = 0;
  // Ends the bus recording: the takes that hold audio, in bus order, and
  // what went wrong; nothing without one.
  virtual FinishedTakes finish_bus_takes() = 0;
};

// The bus recorder of that audio side; none when there is no audio side or it records no buses.
BusRecording* bus_recording(AudioSide* side);

}  // namespace davud_ui::app
