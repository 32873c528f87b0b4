#pragma once
// Planning a recording: which tracks record, the take file each writes, what
// each take reads (device inputs or a bus), and the span of timeline a take
// covers while it is being recorded.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "davud/engine/io/record.h"
#include "davud/model/ids.h"
#include "davud/time/units.h"

namespace davud_engine::io::record {

// A take recorded from device inputs: the 0-based input channel that each of
// the track's channels reads.
struct InputTake {
  davud_model::TrackId track;
  std::vector<std::uint64_t> inputs;
  std::filesystem::path path;

  friend bool operator==(const InputTake&, const InputTake&) = default;
};

// A take recorded from a bus of the session.
struct BusTake {
  davud_model::TrackId track;
  davud_model::BusId bus;
  std::uint32_t channels = 0;
  std::filesystem::path path;

  friend bool operator==(const BusTake&, const BusTake&) = default;
};

// The file each armed, active audio track records into, in track order:
// "<track name made safe>_<NN>.wav" in the "Audio Files" folder beside the
// session file (or in `fallback` for a session never saved), numbered from
// the session's source count + 1 and never a name that exists on disk (a
// link included) or went to an earlier track.
std::vector<TakeFile> armed_takes(const Engine& engine, const std::filesystem::path& fallback);

// The armed takes whose track does not record a bus, with the device inputs
// their channels read (taken modulo `device_inputs`, all 0 without inputs).
std::vector<InputTake> plan_takes(const Engine& engine, const std::filesystem::path& fallback,
                                  std::size_t device_inputs);

// The armed takes whose track records a bus.
std::vector<BusTake> plan_bus_takes(const Engine& engine, const std::filesystem::path& fallback);

// What the take being recorded covers so far.
struct LiveSpan {
  std::int64_t origin = 0;  // the timeline position of the take file's first frame in this pass
  std::int64_t start = 0;
  std::int64_t end = 0;

  friend bool operator==(const LiveSpan&, const LiveSpan&) = default;
};

// The span of timeline that `recorded` frames from `start` cover, wrapped
// into the loop pass when looping and cut to the punch range; none when empty.
// A take begun `lead` frames into the loop's first pass (`start` being the
// loop's start) covers its first pass from there.
std::optional<LiveSpan> live_span(std::int64_t start, bool looping, std::int64_t pass,
                                  std::optional<davud_time::Range> punch, std::int64_t recorded,
                                  std::int64_t lead = 0);

}  // namespace davud_engine::io::record
