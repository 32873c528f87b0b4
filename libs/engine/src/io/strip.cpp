/*
 * Finds where a track or a media file sounds, and cuts a track's clips by the result. Track scans
 * bound the request, merge the stretches that audio clips cover, and render just those in small
 * blocks into a SilenceScan, skipping the rest; file scans feed it decoded blocks instead. An edit
 * scans first, then splits clips at each range's edges, and only then removes whole pieces, since
 * removal looks only at clips lying wholly inside a range. The preview path runs the same scan on
 * a const session and can be stopped.
 */
#include "davud/engine/io/strip.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_set>
#include <variant>

#include "davud/audio-io/media_stream.h"
#include "davud/dsp/offline/silence.h"
#include "davud/dsp/offline/transients.h"
#include "davud/engine/edit/split.h"
#include "davud/mix/offline_render.h"
#include "davud/time/saturating.h"

namespace davud_engine::io::strip {

namespace dm = davud_model;
namespace td = davud_time;

namespace {

// Blocks small enough that the allocator reuses their buffers from one block
// to the next instead of mapping (and faulting in) fresh memory each time.
constexpr std::int64_t kChunkSamples = 16'384;

// Frames per block of a file scan: its buffers stay in the second-level cache.
constexpr std::size_t kFileBlockFrames = 8'192;

// A null flag means the scan cannot be stopped. Relaxed order is enough, as the flag guards no
// other data.
bool stopped(const StopFlag& stop) noexcept { return stop && stop->load(std::memory_order_relaxed); }

// The spans borrow the channels' memory, so the vectors must outlive them.
std::vector<std::span<const float>> views_of(const std::vector<std::vector<float>>& channels) {
  return {channels.begin(), channels.end()};
}

// The parts of [s, e) that unmuted audio clips cover, merged, in time order.
std::vector<Range> clip_cover(const dm::track::Track& track, std::int64_t s, std::int64_t e) {
  std::vector<Range> parts;
  for (const dm::clip::Clip& clip : track.clips()) {
    if (!std::holds_alternative<dm::clip::AudioContent>(clip.content) || clip.muted) continue;
    const Range r{std::max(clip.start, s), std::min(clip.end(), e)};
    if (!r.empty()) parts.push_back(r);
  }
  // Merging needs the parts ordered by start, so each has only the last merged range to meet.
  // Overlapping and touching parts join: [0, 100), [50, 80) and [100, 150) become [0, 150), so no
  // sample is scanned twice. The max keeps the end at 100 when the shorter [50, 80) is met.
  std::stable_sort(parts.begin(), parts.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
  std::vector<Range> merged;
  for (const Range& r : parts) {
    if (!merged.empty() && r.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, r.end);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

// A clip that crosses an edge of the range does not count, which is why the cuts must come before
// any removal.
bool inside(const dm::clip::Clip& clip, const Range& r) { return clip.start >= r.start && clip.end() <= r.end; }

// Removes the silent pieces (or, extracting, the sounding ones) after the cuts.
std::uint64_t strip_pieces(Session& session, TrackId track, std::int64_t s, std::int64_t e,
                           const std::vector<Range>& ranges, StripMode mode) {
  // The gaps are what the ranges leave of [s, e), and rely on the ranges being in time order. For
  // [0, 100) with ranges [20, 40) and [60, 100) they are [0, 20) and [40, 60); nothing follows the
  // last range because the cursor already stands at 100.
  std::vector<Range> gaps;
  std::int64_t cursor = s;
  for (const Range& r : ranges) {
    if (cursor < r.start) gaps.push_back({cursor, r.start});
    cursor = r.end;
  }
  if (cursor < e) gaps.push_back({cursor, e});

  const auto index = session.track_index(track);
  if (!index || session.tracks[*index].active() == nullptr) {
    // With no active clipset there is nothing to remove; stripping still reports how many ranges
    // were found.
    return mode == StripMode::Strip ? ranges.size() : 0;
  }
  dm::track::Track& t = session.tracks.mut(*index);
  auto& clips = t.clipsets[t.active_clipset].clips;
  if (mode == StripMode::Strip) {
    // Position alone decides, so muted clips and clips without audio lying in a gap go too.
    clips.retain([&](const dm::clip::Clip& c) {
      return std::none_of(gaps.begin(), gaps.end(), [&](const Range& g) { return inside(c, g); });
    });
    return ranges.size();
  }
  // Extracting counts the gaps that hold at least one clip; a gap over empty track adds nothing.
  std::uint64_t holding = 0;
  for (const Range& g : gaps) {
    if (std::any_of(clips.begin(), clips.end(), [&](const dm::clip::Clip& c) { return inside(c, g); })) ++holding;
  }
  clips.retain([&](const dm::clip::Clip& c) {
    return std::none_of(ranges.begin(), ranges.end(), [&](const Range& r) { return inside(c, r); });
  });
  return holding;
}

}  // namespace

float threshold_amplitude(float threshold_db) noexcept {
  // NaN falls back to -48 dB, and the cap of 200 keeps the power finite even for infinity. -20 dB
  // gives 0.1; at -144 dB and below the threshold is exactly zero.
  float db = std::isnan(threshold_db) ? -48.0F : std::min(threshold_db, 200.0F);
  if (db <= -144.0F) return 0.0F;
  return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
}

std::pair<std::int64_t, std::int64_t> bounded_to_track(const Session& session, TrackId track, std::int64_t start,
                                                       std::int64_t end) {
  const dm::track::Track* t = session.track(track);
  if (t == nullptr) return {start, start};
  const dm::track::Clipset* set = t->active();
  const std::int64_t material_end = set == nullptr ? 0 : set->end();
  // The limit is one second past the last clip's end. At 48000 Hz with material ending at 100000
  // it is 148000, so a request for [-5, 1000000) becomes [0, 148000). A reversed request, or a
  // track that is not there, gives an empty range.
  const std::int64_t limit = td::sat_add(material_end, static_cast<std::int64_t>(session.sample_rate.hz));
  const std::int64_t s = std::min(std::max<std::int64_t>(0, start), limit);
  const std::int64_t e = std::max(s, std::min(end, limit));
  return {s, e};
}

std::expected<std::vector<Range>, EngineError> non_silent(const Session& session, TrackId track, std::int64_t start,
                                                          std::int64_t end, const StripSettings& settings,
                                                          const StopFlag& stop) {
  const dm::track::Track* t = session.track(track);
  if (t == nullptr) return std::vector<Range>{};
  const std::vector<Range> cover = clip_cover(*t, start, end);
  // The day's limit counts only samples covered by clips, so a long but mostly empty selection is
  // still scanned. At 48000 Hz it is 4147200000 samples.
  std::int64_t total = 0;
  for (const Range& r : cover) total = td::sat_add(total, r.end - r.start);
  const std::int64_t day = static_cast<std::int64_t>(session.sample_rate.hz) * 86'400;
  if (total > day) {
    return std::unexpected(
        EngineError::bad_params("edit.remove_silence", "`" + t->name + "` has more than a day of clips to scan"));
  }

  // The block is shared among the channels: 16384 frames for mono, 8192 for stereo. The max avoids
  // dividing by zero.
  const std::int64_t chunk = kChunkSamples / std::max<std::int64_t>(t->channels(), 1);
  // The scan counts frames from `start`, not from the session's beginning. Negative lengths become
  // 0 before the cast, which would otherwise make them huge.
  davud_dsp::offline::SilenceScan scan{
      .gap = static_cast<std::uint64_t>(std::max<std::int64_t>(settings.min_length, 0)),
      .threshold = threshold_amplitude(settings.threshold_db),
  };
  std::int64_t cursor = start;
  for (const Range& r : cover) {
    // Stretches without clips are passed over by length alone, with no rendering, so that the
    // scan's position stays in step with the timeline.
    scan.skip(static_cast<std::uint64_t>(std::max<std::int64_t>(0, td::sat_sub(r.start, cursor))));
    for (std::int64_t x = r.start; x < r.end; x = td::sat_add(x, chunk)) {
      if (stopped(stop)) {
        return std::unexpected(
            EngineError::not_available("edit.remove_silence_preview", "the scan was stopped"));
      }
      const auto rendered =
          davud_mix::offline::render_clips(session, track, x, std::min(r.end, td::sat_add(x, chunk)));
      const auto views = views_of(rendered);
      scan.push(views);
    }
    cursor = r.end;
  }
  // Accounts for the stretch between the last clip and `end`; with no cover at all this is the
  // whole range.
  scan.skip(static_cast<std::uint64_t>(std::max<std::int64_t>(0, td::sat_sub(end, cursor))));

  // Clamped before the cast, since a larger unsigned value would turn negative.
  const auto frames = [](std::uint64_t v) { return static_cast<std::int64_t>(std::min<std::uint64_t>(v, td::kInt64Max)); };
  std::vector<Range> out;
  for (const auto& [first, last] : std::move(scan).finish(
           static_cast<std::uint64_t>(std::max<std::int64_t>(settings.pad_before, 0)),
           static_cast<std::uint64_t>(std::max<std::int64_t>(settings.pad_after, 0)))) {
    // Back to session time: with `start` at 48000, a pair (100, 900) becomes [48100, 48900).
    out.push_back(Range{td::sat_add(frames(first), start), td::sat_add(frames(last), start)});
  }
  return out;
}

// The ranges are in the file's own frames, counted from its beginning; no session rate is applied.
std::expected<std::vector<Range>, EngineError> file_non_silent(const std::string& path,
                                                               const StripSettings& settings,
                                                               const StopFlag& stop) {
  davud_dsp::offline::SilenceScan scan{
      .gap = static_cast<std::uint64_t>(std::max<std::int64_t>(settings.min_length, 0)),
      .threshold = threshold_amplitude(settings.threshold_db),
  };
  bool was_stopped = false;
  const auto walked = davud_audio_io::stream_media_file(
      path, kFileBlockFrames, [&](std::span<const std::span<const float>> block) {
        if (stopped(stop)) {
          // Returning false only ends the walk; this flag is what tells a stop from a file that
          // ran out.
          was_stopped = true;
          return false;
        }
        scan.push(block);
        return true;
      });
  if (!walked) return std::unexpected(EngineError::io(path + ": " + walked.error().display()));
  if (was_stopped) {
    return std::unexpected(EngineError::not_available("edit.remove_silence_preview", "the scan was stopped"));
  }
  // The length is taken from the finished walk, so this check follows it. The rate is widened
  // first, because at 96000 Hz a day is 8294400000 frames, more than 32 bits hold.
  if (walked->frames > std::uint64_t{walked->sample_rate} * 86'400) {
    return std::unexpected(EngineError::bad_params("edit.remove_silence", path + " holds more than a day of audio"));
  }
  std::vector<Range> out;
  for (const auto& [first, last] : std::move(scan).finish(
           static_cast<std::uint64_t>(std::max<std::int64_t>(settings.pad_before, 0)),
           static_cast<std::uint64_t>(std::max<std::int64_t>(settings.pad_after, 0)))) {
    out.push_back(Range{static_cast<std::int64_t>(std::min<std::uint64_t>(first, td::kInt64Max)),
                        static_cast<std::int64_t>(std::min<std::uint64_t>(last, td::kInt64Max))});
  }
  return out;
}

std::expected<std::uint64_t, EngineError> remove_silence(Session& session, TrackId track, std::int64_t start,
                                                         std::int64_t end, const StripSettings& settings,
                                                         StripMode mode, bool named) {
  const auto [s, e] = bounded_to_track(session, track, start, end);
  // Scanned before anything is edited, so an error leaves the session as it was. With a null flag
  // this scan cannot be stopped.
  auto ranges = non_silent(session, track, s, e, settings, nullptr);
  if (!ranges) return std::unexpected(std::move(ranges.error()));

  // The bounds are cuts too, so a clip hanging over the selection is split there and its outer
  // part survives. For [0, 100) with one range [20, 40) the cuts are 0, 20, 40 and 100.
  std::vector<std::int64_t> cuts{s};
  for (const Range& r : *ranges) {
    cuts.push_back(r.start);
    cuts.push_back(r.end);
  }
  cuts.push_back(e);

  // The ids are taken before the cuts, so that pieces made by them can be told from clips that
  // were already there.
  std::unordered_set<dm::ClipId> before;
  if (const dm::track::Track* t = session.track(track)) {
    for (const dm::clip::Clip& c : t->clips()) before.insert(c.id);
  }
  for (const std::int64_t at : cuts) {
    edit::separate_at_if(session, track, at, [](const dm::clip::Clip&) { return true; });
  }

  // Separating keeps every piece and reports the number of sounding ranges.
  const std::uint64_t count =
      mode == StripMode::Separate ? ranges->size() : strip_pieces(session, track, s, e, *ranges, mode);

  const Range span{s, e};
  edit::auto_name_new_clips(session, track, before, [&](const dm::clip::Clip& c) {
    // When `named` is set, audio pieces inside the selection are left for the caller to name;
    // parts outside it and clips without audio are not.
    const bool left_for_caller =
        named && std::holds_alternative<dm::clip::AudioContent>(c.content) && inside(c, span);
    return !left_for_caller;
  });
  return count;
}

std::expected<std::vector<Range>, EngineError> remove_silence_ranges(const Session& session, TrackId track,
                                                                     std::int64_t start, std::int64_t end,
                                                                     const StripSettings& settings,
                                                                     const StopFlag& stop) {
  // Bounded and scanned just as remove_silence does it, so for the same session and settings the
  // preview shows the ranges the edit will use.
  const auto [s, e] = bounded_to_track(session, track, start, end);
  auto ranges = non_silent(session, track, s, e, settings, stop);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  for (Range& r : *ranges) {
    if (r.end < r.start) std::swap(r.start, r.end);
  }
  return ranges;
}

// No session gives an empty result, not an error. The tracks are scanned in order under one stop
// flag, and the first error discards the ranges already found; a track not in the session gets an
// entry with no ranges.
std::expected<std::vector<std::pair<TrackId, std::vector<Range>>>, EngineError> StripScan::run() const {
  std::vector<std::pair<TrackId, std::vector<Range>>> out;
  if (!session) return out;
  const StripSettings settings{threshold_db, min_length, pad_before, pad_after};
  for (const TrackId id : tracks) {
    auto ranges = remove_silence_ranges(*session, id, start, end, settings, stop);
    if (!ranges) return std::unexpected(std::move(ranges.error()));
    out.emplace_back(id, std::move(*ranges));
  }
  return out;
}

std::vector<std::int64_t> transients_in(const Session& session, TrackId track, std::int64_t from, std::int64_t to,
                                        float sensitivity) {
  // An empty or reversed request means all the content: 500 to 500 with content ending at 90000
  // becomes 0 to 90000. The min and max keep the order right should the end be negative.
  if (from >= to) {
    const std::int64_t c = session.content_end();
    from = std::min<std::int64_t>(c, 0);
    to = std::max<std::int64_t>(c, 0);
  }
  const auto [s, e] = bounded_to_track(session, track, from, to);
  const auto rendered = davud_mix::offline::render_clips(session, track, s, e);
  const auto views = views_of(rendered);
  std::vector<std::int64_t> out;
  for (const std::uint64_t p :
       davud_dsp::offline::detect_transients(views, static_cast<float>(session.sample_rate.hz), sensitivity)) {
    // Positions come back relative to the rendered span, so `s` is added after clamping to the
    // signed range.
    out.push_back(td::sat_add(s, static_cast<std::int64_t>(std::min<std::uint64_t>(p, td::kInt64Max))));
  }
  return out;
}

}  // namespace davud_engine::io::strip
