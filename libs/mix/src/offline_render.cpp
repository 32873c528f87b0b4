/*
 * Renders the clips of one track into plain sample buffers, and reports which parts of a range
 * those clips can sound in. Clips without effects are summed straight into the output; a clip with
 * effects is first rendered alone, then processed in chunks and added. Both entry points skip
 * muted clips and treat ranges as half-open, so a clip that ends exactly at the start is left out.
 */
#include "davud/mix/offline_render.h"

#include <algorithm>
#include <span>

#include "davud/mix/clip_fx.h"
#include "davud/mix/clip_render.h"
#include "davud/mix/covered_clips.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_mix::offline {

namespace {

// Clip effects run in blocks of at most this many frames, as they would live.
constexpr std::size_t kFxChunk = 4096;

// The spans point into the given buffers, so these must outlive the spans and must not be resized
// meanwhile.
std::vector<std::span<float>> spans_of(std::vector<std::vector<float>>& buffers) {
  return {buffers.begin(), buffers.end()};
}

// Adds what the clip at `index` of the track's list plays over the frames
// from `start`: only where no clip above it covers it when the project keeps
// covered clips.
void add_clip(const davud_model::session::Session& session, const davud_model::clip::ClipList& list,
              std::size_t index, std::int64_t start, std::size_t frames, std::span<const std::span<float>> views) {
  if (session.edit.layered_editing) {
    clips::render_heard(clips::read_of(session, list[index]), list, index, start, frames, views);
  } else {
    clips::render_clip(session, list[index], start, frames, views);
  }
}

// Renders one clip alone, runs it through a fresh effect chain of its own and
// adds the result into `out`.
void add_with_effects(const davud_model::session::Session& session, const davud_model::clip::ClipList& list,
                      std::size_t index, const clips::ClipFxParams& params, std::int64_t start,
                      std::vector<std::vector<float>>& out) {
  // Needs at least one channel in `out`, because front() is read for the frame count; render_clips
  // guarantees it.
  const std::size_t channels = out.size();
  const std::size_t frames = out.front().size();
  std::vector<std::vector<float>> alone(channels, std::vector<float>(frames, 0.0F));
  const auto alone_views = spans_of(alone);
  add_clip(session, list, index, start, frames, alone_views);

  // One effect object serves all chunks, so its state carries over from one to the next: 10000
  // frames run as 4096, 4096 and 1808.
  clips::ClipFx fx;
  fx.channels = channels;
  fx.sample_rate = static_cast<float>(session.sample_rate.hz);
  fx.configure(params);

  std::vector<std::vector<float>> chunk(channels, std::vector<float>(std::min(frames, kFxChunk), 0.0F));
  for (std::size_t at = 0; at < frames; at += kFxChunk) {
    const std::size_t n = std::min(kFxChunk, frames - at);
    for (std::size_t c = 0; c < channels; ++c) {
      std::copy_n(alone[c].begin() + static_cast<std::ptrdiff_t>(at), n, chunk[c].begin());
    }
    std::vector<std::span<float>> views;
    views.reserve(channels);
    // The views are cut to n, since the last chunk may be shorter than the buffers and would
    // otherwise expose old samples.
    for (auto& c : chunk) views.emplace_back(c.data(), n);
    fx.process(views, channels, n);
    for (std::size_t c = 0; c < channels; ++c) {
      float* o = out[c].data() + at;
      for (std::size_t i = 0; i < n; ++i) o[i] += chunk[c][i];
    }
  }
}

}  // namespace

std::vector<std::vector<float>> render_clips(const davud_model::session::Session& session, davud_model::TrackId track,
                                             std::int64_t start, std::int64_t end) {
  const davud_model::track::Track* t = session.track(track);
  // An unknown track gives no channels at all, while an empty range gives channels of zero length.
  if (t == nullptr) return {};
  const std::size_t channels = std::max<std::uint32_t>(t->channels(), 1);
  // The limit counts samples over all channels, so a stereo track may get half as many frames as a
  // mono one.
  const std::int64_t per_channel = kRenderLimitSamples / static_cast<std::int64_t>(channels);
  const std::int64_t frames = end > start ? std::min(per_channel, davud_time::sat_sub(end, start)) : 0;
  std::vector<std::vector<float>> out(channels, std::vector<float>(static_cast<std::size_t>(frames), 0.0F));
  if (frames == 0) return out;

  const auto views = spans_of(out);
  const auto& list = t->clips();
  std::size_t index = 0;
  for (auto it = list.begin(); it != list.end(); ++it, ++index) {
    const davud_model::clip::Clip& clip = *it;
    if (clip.muted || !(clip.start < end && start < clip.end())) continue;
    if (const auto params = clips::clip_fx_params(session, clip.id.value)) {
      add_with_effects(session, list, index, *params, start, out);
    } else {
      add_clip(session, list, index, start, static_cast<std::size_t>(frames), views);
    }
  }
  return out;
}

std::vector<std::pair<std::int64_t, std::int64_t>> sounding_spans(const davud_model::session::Session& session,
                                                                  davud_model::TrackId track, std::int64_t start,
                                                                  std::int64_t end) {
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  const davud_model::track::Track* t = session.track(track);
  if (t == nullptr || !(start < end)) return spans;
  for (const davud_model::clip::Clip& clip : t->clips()) {
    if (clip.muted || !(clip.start < end && start < clip.end())) continue;
    // Effects are run over the whole range and may add sound outside the clip's own bounds, so one
    // such clip makes the whole range count as sounding.
    if (clips::clip_fx_params(session, clip.id.value)) return {{start, end}};
    spans.emplace_back(std::max(clip.start, start), std::min(clip.end(), end));
  }
  // Merging needs the spans in order of their start. Overlapping or touching spans join: [0,10),
  // [5,20), [20,30) and [40,50) become [0,30) and [40,50).
  std::sort(spans.begin(), spans.end());
  std::size_t kept = 0;
  for (const auto& span : spans) {
    if (kept > 0 && span.first <= spans[kept - 1].second) {
      spans[kept - 1].second = std::max(spans[kept - 1].second, span.second);
    } else {
      // Compacts in place: `kept` never passes the span being read, so no unread span is
      // overwritten.
      spans[kept++] = span;
    }
  }
  spans.resize(kept);
  return spans;
}

}  // namespace davud_mix::offline
