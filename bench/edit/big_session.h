/*
 * Builds a session by appending tracks and clips through `mut`, and duplicates one by calling
 * `mut` on each track and clip of a plain copy.
 */
#pragma once
// The large session both edit benchmarks work on (200 audio tracks of 2,000
// clips each) and their peer's deep copy, which shares nothing.

#include <cstdint>

#include "davud/model/session.h"

namespace edit_bench_session {

inline constexpr int kTracks = 200;
inline constexpr int kClipsPerTrack = 2000;
inline constexpr std::int64_t kClipLength = 24000;
inline constexpr std::int64_t kGap = 1000;

inline davud_model::session::Session make_big_session() {
  using davud_model::clip::Clip;
  auto s = davud_model::session::Session::create("bench", 48000);
  for (int t = 0; t < kTracks; ++t) {
    const auto id = s.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo());
    auto& track = s.tracks.mut(*s.track_index(id));
    auto& clips = track.clipsets[track.active_clipset].clips;
    clips.reserve(kClipsPerTrack);
    for (int c = 0; c < kClipsPerTrack; ++c) {
      // Clips start every 25,000 frames and last 24,000, while their source offsets advance
      // without the gap: clip 2 reads from 48,000, starts at 50,000 and ends at 74,000.
      clips.push_back(Clip::audio(s.new_clip_id(), "take", davud_model::SourceId{1}, c * kClipLength,
                                  c * (kClipLength + kGap), kClipLength));
    }
  }
  return s;
}

inline davud_model::session::Session deep_copy(const davud_model::session::Session& original) {
  auto copy = original;
  for (std::size_t t = 0; t < copy.tracks.size(); ++t) {
    auto& track = copy.tracks.mut(t);
    for (auto& set : track.clipsets) {
      // `mut` is called only for its side effect: write access makes the copy take its own clip
      // instead of sharing the original's.
      for (std::size_t c = 0; c < set.clips.size(); ++c) set.clips.mut(c);
    }
  }
  return copy;
}

}  // namespace edit_bench_session
