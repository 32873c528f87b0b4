#pragma once
// Silence stripping: finding where a track's audio clips sound and cutting
// the track there, keeping the sounds (strip), the silences (extract) or
// both as separate clips (separate). The scans render the track's unmuted
// audio clips chunk by chunk; gaps between clips count as silence unrendered.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "davud/engine/error.h"
#include "davud/model/ids.h"
#include "davud/model/session.h"
#include "davud/time/units.h"

namespace davud_engine::io::strip {

using davud_model::TrackId;
using davud_model::session::Session;
using davud_time::Range;

enum class StripMode : std::uint8_t { Strip, Extract, Separate };

// The scan settings, in the units the scans use.
struct StripSettings {
  float threshold_db = -48.0F;  // a frame sounds when a sample's magnitude exceeds this level
  std::int64_t min_length = 0;  // frames: quiet stretches up to this long stay inside a sound
  std::int64_t pad_before = 0;  // frames each sound is widened by
  std::int64_t pad_after = 0;
};

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// The amplitude a threshold in dB stands for: dB limited to at most 200,
// NaN counting as -48, and 0 at -144 dB or below (any non-zero sample sounds).
float threshold_amplitude(float threshold_db) noexcept;

// [start, end) limited to 0 .. one second after the track's last clip end;
// (start, start) for an unknown track.
std::pair<std::int64_t, std::int64_t> bounded_to_track(const Session& session, TrackId track, std::int64_t start,
                                                       std::int64_t end);

// The sounding ranges of the track's unmuted audio clips within [start, end)
// (used as given), widened by the pads and merged. Fails when the clips hold
// more than a day of audio there, or when `stop` is set between chunks.
std::expected<std::vector<Range>, EngineError> non_silent(const Session& session, TrackId track, std::int64_t start,
                                                          std::int64_t end, const StripSettings& settings,
                                                          const StopFlag& stop);

// Cuts the track's clips at every edge of the sound in the bounded range and
// removes the silent pieces (Strip: answers the number of sounds), the
// sounding ones (Extract: answers the number of gaps that held clips) or
// nothing (Separate: the number of sounds). New pieces are auto-named,
// except, when `named`, the audio pieces inside the range that the caller
// names afterwards. The session is untouched when the scan fails.
std::expected<std::uint64_t, EngineError> remove_silence(Session& session, TrackId track, std::int64_t start,
                                                         std::int64_t end, const StripSettings& settings,
                                                         StripMode mode, bool named);

// The ranges remove_silence would keep, changing nothing.
std::expected<std::vector<Range>, EngineError> remove_silence_ranges(const Session& session, TrackId track,
                                                                     std::int64_t start, std::int64_t end,
                                                                     const StripSettings& settings,
                                                                     const StopFlag& stop);

// The sounding ranges of a media file's audio from its first frame, as
// non_silent finds them for one clip playing the whole file at unity gain
// on a track of the file's channels. The file is decoded and scanned block by
// block (plain PCM WAV and AIFF straight from the file), so an hour-long
// recording needs no more than a few blocks of memory. Fails as reading the
// file fails, when it holds more than a day of audio, or when `stop` is set
// between blocks.
std::expected<std::vector<Range>, EngineError> file_non_silent(const std::string& path,
                                                               const StripSettings& settings,
                                                               const StopFlag& stop);

// A preview scan over its own session snapshot, safe to run on a worker
// thread; setting `stop` ends it at the next chunk.
struct StripScan {
  std::vector<TrackId> tracks;
  std::shared_ptr<const Session> session;
  StopFlag stop;
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t min_length = 0;
  std::int64_t pad_before = 0;
  std::int64_t pad_after = 0;
  float threshold_db = -48.0F;

  std::expected<std::vector<std::pair<TrackId, std::vector<Range>>>, EngineError> run() const;
};

// Transient positions of the track's clips over [from, to) (the whole
// session up to its content end when the range is empty), bounded to the
// track, ascending.
std::vector<std::int64_t> transients_in(const Session& session, TrackId track, std::int64_t from, std::int64_t to,
                                        float sensitivity);

}  // namespace davud_engine::io::strip
