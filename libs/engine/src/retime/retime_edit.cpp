/*
 * Works out which retime map applies to a clip, commits a changed map and undoes one. A map
 * relates frames of the original audio to frames of the audio rendered from it. Committing either
 * points the clip back at the original, stores the map alone when it barely differs, or renders
 * new audio and adds it as a source. Each path that leaves a rendered source behind ends in
 * drop_audio, which removes that source once nothing refers to it; the clip must therefore be
 * repointed first.
 */
#include "davud/engine/retime/retime_edit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "davud/dsp/warp.h"
#include "davud/engine/engine.h"
#include "davud/engine/retime/attack.h"
#include "davud/engine/retime/clip_span.h"
#include "davud/time/saturating.h"
#include "davud/model/text.h"

namespace davud_engine::retime {

namespace dm = davud_model;
namespace td = davud_time;

namespace {

// Casting a double outside the target range is undefined, so the ends are handled first. The
// literal rounds to 2^64 as a double, so the >= also catches the first value that does not fit.
std::uint64_t to_source_id(double v) noexcept {
  if (std::isnan(v) || v <= 0.0) return 0;
  if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

}  // namespace

std::optional<double> before_stretch(const dm::session::Session& session, dm::ClipId clip, const std::string& key) {
  // For clip 7 and key "src" the entry looked up is "stretch_mode.7.src".
  const auto it = session.edit.values.find("stretch_mode." + std::to_string(clip.value) + "." + key);
  if (it == session.edit.values.end()) return std::nullopt;
  return it->second;
}

// Tries three sources in turn: the clip's own map, a map rebuilt from the stretch record, and a
// plain map over the whole audio. Gives nothing for a clip without audio content, or when no
// stored map fits and the pool lacks the audio.
std::optional<dm::retime::Retime> map_of(const dm::session::Session& session, const dm::clip::Clip& clip) {
  const auto* audio = std::get_if<dm::clip::AudioContent>(&clip.content);
  if (audio == nullptr) return std::nullopt;
  // A stored map counts only while it describes the audio the clip plays now; one left from other
  // audio is passed over.
  if (clip.retime && clip.retime->audio == audio->source) return *clip.retime;
  const dm::source::SharedAudio decoded = session.pool.get(audio->source);
  if (!decoded) return std::nullopt;
  const std::int64_t n =
      std::max<std::int64_t>(static_cast<std::int64_t>(std::min<std::uint64_t>(decoded->frames(), td::kInt64Max)), 1);

  if (const auto src = before_stretch(session, clip.id, "src")) {
    const dm::SourceId id{to_source_id(*src)};
    const auto off = before_stretch(session, clip.id, "off");
    const auto len = before_stretch(session, clip.id, "len");
    // All three values are needed, and the recorded source must still be in the session and differ
    // from what the clip plays; otherwise the plain map is used.
    if (session.source(id) != nullptr && off && len && id != audio->source) {
      dm::retime::Retime map;
      map.original = id;
      map.from = td::trunc_to_i64(*off);
      // A recorded length below one still yields a range of one frame.
      map.to = td::sat_add(map.from, std::max<std::int64_t>(1, td::trunc_to_i64(*len)));
      map.audio = audio->source;
      map.start = 0;
      map.len = n;
      map.next = 1;
      map.polyphonic = false;
      return map;
    }
  }
  return dm::retime::Retime::plain(audio->source, n);
}

}  // namespace davud_engine::retime

// ---- committing maps ----

namespace davud_engine::retime {

namespace {

constexpr std::int64_t kRenderSamples = std::int64_t{1} << 29;
constexpr std::int64_t kRenderFrames = std::int64_t{1} << 28;

std::string stretch_prefix(dm::ClipId clip) { return "stretch_mode." + std::to_string(clip.value) + "."; }

void erase_stretch_record(dm::session::Session& session, dm::ClipId clip) {
  const std::string prefix = stretch_prefix(clip);
  auto& values = session.edit.values;
  // The keys are ordered, so those with the prefix lie side by side and the walk can stop at the
  // first other key. The dot that ends the prefix keeps clip 1 from matching the keys of clip 12.
  for (auto it = values.lower_bound(prefix); it != values.end() && it->first.starts_with(prefix);) {
    it = values.erase(it);
  }
}

bool plays_or_made_from(const dm::clip::Clip& clip, dm::SourceId id) {
  return clip.audio_source() == id || (clip.retime && clip.retime->original == id);
}

// Puts each point back where its source frame lies, so the points remain but no longer warp
// anything.
std::vector<dm::retime::TimePoint> settled(std::vector<dm::retime::TimePoint> points) {
  for (auto& p : points) p.at = p.source;
  return points;
}

// Looks only at the knots of a, so a bend that exists only in b can go unnoticed; the caller
// therefore asks both ways round. A difference of one frame passes, two do not.
bool knots_close(const dm::retime::Retime& a, const dm::retime::Retime& b) {
  for (const auto& k : a.knots()) {
    if (td::magnitude(td::sat_sub(b.at_of(k.source), k.at)) >= 2) return false;
  }
  return true;
}

// Adds rendered audio at the session rate as a new, unsaved source.
dm::SourceId add_rendered_source(dm::session::Session& session, const std::string& name,
                                 std::vector<std::vector<float>> channels) {
  davud_audio_io::AudioBuffer buffer;
  buffer.channels = std::move(channels);
  buffer.sample_rate = session.sample_rate.hz;
  dm::source::Source src;
  src.id = dm::SourceId{session.alloc()};
  src.name = name;
  src.path = name + ".wav";
  src.channels = static_cast<std::uint16_t>(std::min<std::size_t>(buffer.channels.size(), 65'535));
  // The frame count is read before the buffer is moved into the pool below.
  src.frames = buffer.frames();
  src.sample_rate = buffer.sample_rate;
  src.unsaved = true;
  // The list entry and the pool entry carry the same id, and both are needed: one describes the
  // source, the other holds its samples.
  session.sources.push_back(src);
  session.pool.insert(src.id, std::make_shared<const dm::source::SourceAudio>(std::move(buffer)));
  return src.id;
}

EngineError bad_retime(std::string_view command, std::string message) {
  return EngineError::bad_params(command, std::move(message));
}

}  // namespace

// Makes the wanted map the clip's own, rendering audio only if the map really changes the timing.
// The errors are all returned before the clip is touched, so a failed call leaves it as it was.
std::expected<void, EngineError> apply(Engine& engine, std::string_view command, dm::ClipId id,
                                       const dm::retime::Retime& wanted) {
  const auto found = engine.session().find_clip(id);
  if (!found) return std::unexpected(bad_retime(command, "clip not found"));
  // A copy, because the old name, offset and range are still needed after the session is opened
  // for change.
  const dm::clip::Clip clip = *found->clip;
  const auto current = map_of(engine.session(), clip);
  if (!current)
    return std::unexpected(bad_retime(command, "the clip's audio is not in the project"));
  if (!wanted.sound())
    return std::unexpected(bad_retime(command, "the audio cannot be stretched that far"));
  const std::int64_t old_off = content_offset(clip);

  // Such a map shifts the audio at most, so the clip can play the original directly and no render
  // is needed.
  if (wanted.knots().size() < 2 || wanted.is_even()) {
    dm::session::Session& session = engine.session_mut();
    if (session.source(wanted.original) == nullptr) {
      return std::unexpected(
          bad_retime(command, "the audio the clip was made from is no longer in the project"));
    }
    const dm::source::SharedAudio original = session.pool.get(wanted.original);
    std::int64_t n =
        original ? static_cast<std::int64_t>(std::min<std::uint64_t>(original->frames(), td::kInt64Max)) : wanted.to;
    n = std::clamp<std::int64_t>(n, 1, dm::clip::kPositionLimit);
    if (dm::clip::Clip* c = session.find_clip_mut(id)) {
      // Carries the offset from rendered frames over to original ones. If frame 0 of the rendered
      // audio was frame 1000 of the original, an offset of 200 becomes 1200.
      c->content =
          dm::clip::AudioContent{wanted.original, td::sat_add(old_off, td::sat_sub(wanted.from, wanted.start))};
      // With no points and no polyphonic flag there is nothing worth keeping. Otherwise a map over
      // the whole original stays on the clip, so its points survive for later edits.
      if (wanted.points.empty() && !wanted.polyphonic) {
        c->retime.reset();
      } else {
        dm::retime::Retime map = wanted;
        map.points = settled(wanted.points);
        map.from = 0;
        map.to = n;
        map.audio = wanted.original;
        map.start = 0;
        map.len = n;
        c->retime = std::move(map);
      }
    }
    drop_audio(engine, wanted.audio, wanted.original);
    return {};
  }

  // Compares everything but the points, which are compared with a tolerance next.
  const bool same_frame = wanted.audio == current->audio && wanted.polyphonic == current->polyphonic &&
                          wanted.original == current->original && wanted.from == current->from &&
                          wanted.to == current->to && wanted.start == current->start && wanted.len == current->len;
  if (same_frame && knots_close(*current, wanted) &&
      knots_close(wanted, *current)) {
    // The existing audio already fits to within a frame, so the exact points are stored without a
    // new render.
    if (dm::clip::Clip* c = engine.session_mut().find_clip_mut(id)) c->retime = wanted;
    return {};
  }

  // Render.
  dm::retime::Retime map = wanted;
  std::int64_t off = old_off;
  const std::uint32_t rate = engine.session().sample_rate.hz;
  // When the clip still plays the original, only the part it uses is rendered, with up to ten
  // seconds more on each side. Positions are then counted from the start of that part. At 48000
  // Hz, a clip using 1000000 to 1500000 of a longer source gives from 520000, to 1980000 and a new
  // offset of 480000.
  if (map.audio == map.original) {
    const std::int64_t margin = td::round_to_i64(static_cast<double>(rate) * 10.0);
    const std::int64_t from = std::max(map.from, td::sat_sub(off, margin));
    const std::int64_t to = std::min(map.to, td::sat_add(used_end(clip), margin));
    std::vector<dm::retime::TimePoint> kept;
    for (dm::retime::TimePoint p : map.points) {
      // Strictly inside, since the two ends of the map already serve as knots there.
      if (p.source > from && p.source < to) {
        p.at = td::sat_sub(p.at, from);
        kept.push_back(p);
      }
    }
    map.points = std::move(kept);
    map.from = from;
    map.to = to;
    map.start = 0;
    map.len = td::sat_sub(to, from);
    off = td::sat_sub(off, from);
  }

  dm::session::Session& session = engine.session_mut();
  const dm::source::SharedAudio original = session.pool.get(map.original);
  if (!original) {
    return std::unexpected(
        bad_retime(command, "the audio the clip was made from is no longer in the project"));
  }
  const auto channels = static_cast<std::int64_t>(std::max<std::size_t>(original->channel_count(), 1));
  // Up to two channels the frame limit of 2^28 decides; beyond that the sample limit does, so four
  // channels get 2^27 frames. At 48000 Hz, 2^28 frames are about 5592 seconds.
  const std::int64_t limit =
      std::min(kRenderSamples / channels, kRenderFrames);
  const std::int64_t width = std::max<std::int64_t>(0, td::sat_sub(map.to, map.from));
  if (map.len < 1 || map.len > limit || width < 1 || width > limit) {
    const double seconds =
        std::round(static_cast<double>(limit) / static_cast<double>(std::max<std::uint32_t>(rate, 1)));
    return std::unexpected(
        bad_retime(command, "the clip is too long to re-time: one render holds at most " +
                                                     std::to_string(static_cast<std::int64_t>(seconds)) + " s of " +
                                                     std::to_string(channels) + "-channel audio"));
  }

  std::vector<std::vector<float>> input;
  const std::int64_t first = std::max<std::int64_t>(0, map.from);
  for (std::size_t c = 0; c < original->channel_count(); ++c) {
    // Starts as zeros, so frames that the read does not fill stay silent.
    std::vector<float> part(static_cast<std::size_t>(width), 0.0F);
    (void)original->read_channel(c, static_cast<std::uint64_t>(first), part);
    input.push_back(std::move(part));
  }
  std::vector<davud_dsp::warp::Knot> knots;
  for (const auto& p : map.points) {
    // Both sides are counted from the start of their range, because the warp sees only the
    // extracted part and produces only map.len frames.
    const std::int64_t s = td::sat_sub(p.source, map.from);
    const std::int64_t t = td::sat_sub(p.at, map.start);
    if (s >= 0 && t >= 0) knots.push_back({static_cast<std::uint64_t>(s), static_cast<std::uint64_t>(t)});
  }
  std::vector<std::uint64_t> onsets;
  // Onsets are looked up in original frames, then shifted to match the extracted input like the
  // knots.
  for (const std::int64_t a : attacks(original, rate, map.from, map.to)) {
    const std::int64_t rel = td::sat_sub(a, map.from);
    if (rel >= 0) onsets.push_back(static_cast<std::uint64_t>(rel));
  }
  auto rendered = davud_dsp::warp::time_warp_with(input, knots, static_cast<std::uint64_t>(map.len), onsets,
                                                  static_cast<float>(rate), map.polyphonic);
  // Remembered before map.audio is overwritten, so the replaced audio can be dropped at the end.
  const dm::SourceId previous = map.audio;
  const dm::SourceId made = add_rendered_source(
      session, davud_model::session::fit_with_suffix(clip.name, "-Retime", davud_model::session::kMaxNameChars),
      std::move(rendered));
  map.audio = made;
  if (dm::clip::Clip* c = session.find_clip_mut(id)) {
    c->content = dm::clip::AudioContent{made, off};
    c->retime = std::move(map);
  }
  // The clip now has its own map. A record left behind would also keep its source alive, as
  // drop_audio counts records as users.
  erase_stretch_record(session, id);
  drop_audio(engine, previous, wanted.original);
  return {};
}

// Points the clip back at the original audio and forgets its map. Returns false, changing nothing,
// if the clip is not found or has no map that matches the audio it plays.
bool clear(Engine& engine, dm::ClipId id) {
  const auto found = engine.session().find_clip(id);
  if (!found) return false;
  const dm::clip::Clip clip = *found->clip;
  const dm::TrackId track = found->track;
  const auto* audio = std::get_if<dm::clip::AudioContent>(&clip.content);
  if (!clip.retime || audio == nullptr || clip.retime->audio != audio->source) return false;
  const dm::retime::Retime map = *clip.retime;

  // Without the original there is nothing to return to, so the clip keeps its rendered audio and
  // only the map is removed.
  if (engine.session().source(map.original) == nullptr) {
    if (dm::clip::Clip* c = engine.session_mut().find_clip_mut(id)) c->retime.reset();
    return true;
  }
  const std::int64_t off = audio->offset;
  // Both ends are mapped while the clip still has its old content, as used_end depends on the old
  // offset.
  const std::int64_t new_off = map.source_of(off);
  const std::int64_t original_end = map.source_of(used_end(clip));
  const dm::source::SharedAudio original = engine.session().pool.get(map.original);
  const std::int64_t f =
      original ? static_cast<std::int64_t>(std::min<std::uint64_t>(original->frames(), td::kInt64Max)) : original_end;

  dm::session::Session& session = engine.session_mut();
  if (dm::clip::Clip* c = session.find_clip_mut(id)) {
    c->content = dm::clip::AudioContent{map.original, new_off};
    if (std::fabs(c->stretch - 1.0) < 1e-9) {
      // How far the clip's first sound lies from where an unwarped map would put it. With from
      // 520000, start 0, offset 480000 and new_off 1010000 this is 10000, so the clip starts 10000
      // frames later and the sound keeps its natural timing.
      const std::int64_t moved = td::sat_sub(td::sat_add(td::sat_sub(new_off, map.from), map.start), off);
      c->start = std::max<std::int64_t>(0, td::sat_add(c->start, moved));
      // Ends at the original's last frame or at the mapped end, whichever comes first, but keeps
      // at least one frame.
      c->length = std::max<std::int64_t>(1, std::min(td::sat_sub(f, new_off), td::sat_sub(original_end, new_off)));
      // The length may have shrunk, so the snap point and the fades must be brought back inside
      // it.
      if (c->snap_point < 0 || c->snap_point >= c->length) c->snap_point = 0;
      c->clamp_fades();
    }
    c->retime.reset();
  }
  erase_stretch_record(session, id);
  if (const auto index = session.track_index(track)) {
    dm::track::Track& t = session.tracks.mut(*index);
    // The start may have moved, so the clips are put in order again.
    if (t.active_clipset < t.clipsets.size()) t.clipsets[t.active_clipset].sort();
  }
  drop_audio(engine, map.audio, map.original);
  return true;
}

// Removes a rendered source unless something still needs it: a stretch record of some clip, a clip
// on the clipboard, or a clip in the session, whether it plays the audio or has a map made from
// it. The original itself is never removed through this call when both ids are equal.
void drop_audio(Engine& engine, dm::SourceId audio, dm::SourceId original) {
  if (audio == original) return;
  const dm::session::Session& session = engine.session();
  for (const auto& [key, value] : session.edit.values) {
    if (key.starts_with("stretch_mode.") && key.ends_with(".src") &&
        to_source_id(value) == audio.value)
      return;
  }
  for (const auto& list : engine.clipboard().clips) {
    for (const dm::clip::Clip& c : list) {
      if (plays_or_made_from(c, audio)) return;
    }
  }
  for (const dm::clip::Clip& c : session.all_clips()) {
    if (plays_or_made_from(c, audio)) return;
  }
  dm::session::Session& w = engine.session_mut();
  // The source list, the pool and the selection all hold the id, so it is taken out of all three
  // together.
  std::erase_if(w.sources, [audio](const dm::source::Source& s) { return s.id == audio; });
  w.pool.remove(audio);
  std::erase(w.edit.selected_sources, audio);
}

}  // namespace davud_engine::retime
