#pragma once
// Sessions for the score tests: MIDI and instrument tracks holding clips of
// notes, at 48 kHz and 120 BPM, where one tick is 25 samples and one
// sixteenth (240 ticks) is 6,000 samples.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "davud/model/session.h"

namespace score_fixture {

using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::session::Session;
using davud_model::track::TrackKind;

inline constexpr std::uint32_t kRate = 48'000;
inline constexpr std::int64_t kSamplesPerTick = 25;
inline constexpr std::int64_t kSixteenth = 240;  // ticks
inline constexpr std::int64_t kBar = 16 * kSixteenth;

// (start tick, length in ticks, pitch) within a clip.
struct N {
  std::int64_t start;
  std::int64_t length;
  std::uint8_t pitch;
};

inline davud_midi::sequence::Sequence sequence(const std::vector<N>& notes) {
  davud_midi::sequence::Sequence out;
  for (const N& n : notes) {
    davud_midi::sequence::Note note;
    note.start = n.start;
    note.length = n.length;
    note.pitch = n.pitch;
    out.notes.push_back(note);
  }
  return out;
}

// A MIDI clip from `start_tick` lasting `length_ticks`, on the track's active clip set.
inline void put_midi(Session& session, TrackId track, std::int64_t start_tick, std::int64_t length_ticks,
                     const std::vector<N>& notes, bool muted = false) {
  auto clip = Clip::midi(session.new_clip_id(), "notes", start_tick * kSamplesPerTick, length_ticks * kSamplesPerTick,
                         sequence(notes));
  clip.muted = muted;
  auto& owner = session.tracks.mut(*session.track_index(track));
  auto& clipset = owner.clipsets[owner.active_clipset];
  clipset.clips.push_back(std::move(clip));
  clipset.sort();
}

inline TrackId add(Session& session, TrackKind kind, std::string name) {
  return session.add_track(kind, davud_model::mixer::ChannelFormat::stereo(), std::move(name));
}

}  // namespace score_fixture
