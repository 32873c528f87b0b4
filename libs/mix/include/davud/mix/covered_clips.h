#pragma once
// What a clip lying under others still plays, for a project that keeps
// covered clips: clips of one list lie in layers (clip::lies_above), and
// only the top one sounds where they overlap. An audio clip covers the audio
// beneath it, a MIDI clip the MIDI beneath it; a muted clip covers nothing;
// under a higher clip's fades the clip beneath still sounds, so that a
// crossfade made between two clips plays as it was made. Allocates nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "davud/mix/clip_render.h"
#include "davud/model/clip_list.h"
#include "davud/time/saturating.h"

namespace davud_mix::clips {

// Calls heard(from, to) in order for each run of the timeline frames
// [start, end) where no clip above the one at `index` of `clips` covers it:
// none when it is covered throughout, the one run [start, end) when nothing
// covers it.
template <class Heard>
void heard_runs(const davud_model::clip::ClipList& clips, std::size_t index, std::int64_t start, std::int64_t end,
                Heard heard);

// Whether no clip above the one at `index` covers the timeline frame `at`.
bool heard_at(const davud_model::clip::ClipList& clips, std::size_t index, std::int64_t at) noexcept;

// The first frame after `at` and before `until` where a clip above the one
// at `index` begins to cover it; `until` when none does.
std::int64_t cover_after(const davud_model::clip::ClipList& clips, std::size_t index, std::int64_t at,
                         std::int64_t until) noexcept;

// render_clip_within for the clip at `index` of `clips`, over only the
// frames of the block that no higher clip covers.
void render_heard(const ClipRead& read, const davud_model::clip::ClipList& clips, std::size_t index,
                  std::int64_t position, std::size_t frames, std::span<const std::span<float>> buffers) noexcept;

// ---- implementation ----

namespace covered_clips_detail {

// The frames where a clip hides what lies under it: between its fades.
struct Cover {
  std::int64_t from = 0;
  std::int64_t to = 0;
};

// What `clip` hides of a clip of the kind of `under` beneath it.
inline Cover cover_of(const davud_model::clip::Clip& clip, const davud_model::clip::Clip& under) noexcept {
  if (clip.muted || clip.content.index() != under.content.index()) return {};
  const bool sounds = std::holds_alternative<davud_model::clip::AudioContent>(clip.content) ||
                      std::holds_alternative<davud_model::clip::MidiContent>(clip.content);
  if (!sounds) return {};
  const std::int64_t length = std::max<std::int64_t>(clip.length, 0);
  const std::int64_t in = std::clamp<std::int64_t>(clip.fade_in.len, 0, length);
  const std::int64_t out = std::clamp<std::int64_t>(clip.fade_out.len, 0, length);
  return {davud_time::sat_add(clip.start, in), davud_time::sat_sub(clip.end(), out)};
}

}  // namespace covered_clips_detail

template <class Heard>
void heard_runs(const davud_model::clip::ClipList& clips, std::size_t index, std::int64_t start, std::int64_t end,
                Heard heard) {
  using covered_clips_detail::cover_of;
  using covered_clips_detail::Cover;
  const davud_model::clip::Clip& under = clips[index];
  std::int64_t at = start;
  while (at < end) {
    // Past every cover that holds `at`: a cover passed may end inside another.
    for (bool moved = true; moved && at < end;) {
      moved = false;
      davud_model::clip::visit_about(clips, at, end, [&](std::size_t i, const davud_model::clip::Clip& clip) {
        if (i == index || !davud_model::clip::lies_above(clips, i, index)) return;
        const Cover c = cover_of(clip, under);
        if (c.from <= at && at < c.to) {
          at = c.to;
          moved = true;
        }
      });
    }
    if (at >= end) return;
    // Heard up to the next cover that starts.
    std::int64_t until = end;
    davud_model::clip::visit_about(clips, at, end, [&](std::size_t i, const davud_model::clip::Clip& clip) {
      if (i == index || !davud_model::clip::lies_above(clips, i, index)) return;
      const Cover c = cover_of(clip, under);
      if (c.from > at && c.from < c.to) until = std::min(until, c.from);
    });
    heard(at, until);
    at = until;
  }
}

}  // namespace davud_mix::clips
