/*
 * Builds clips from audio, video or MIDI material, repairs their values, summarises runs of clips
 * and maps a clip to and from JSON. The three factories go through make_clip, which guards the
 * length alone; sanitize brings the remaining positions, fades, level and stretch into range.
 * Positions are held by bound and bound_sequence, which the content code defines. The summaries
 * made by summarise let the clip list check order and find places without visiting each clip.
 */
#include "davud/model/clip.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "davud/json/mapping.h"
#include "davud/model/text.h"
#include "davud/time/saturating.h"
#include "json_support.h"

namespace davud_model::clip {
namespace {

// Fields not passed in keep the defaults of Clip. A length of 0 or -5 becomes 1, so no factory
// yields an empty clip; the upper limit, kPositionLimit, is applied by sanitize and not here.
Clip make_clip(ClipId id, std::string name, std::int64_t start, std::int64_t length, ClipContent content) {
  Clip clip;
  clip.id = id;
  clip.name = std::move(name);
  clip.start = start;
  clip.length = std::max<std::int64_t>(length, 1);
  clip.content = std::move(content);
  return clip;
}

// The length must not be negative, as std::clamp needs its bounds in order. With a length of 100,
// a fade of 250 becomes 100 and one of -3 becomes 0. The curvature is tested for being finite
// first because std::clamp would let a NaN through.
void sanitize_fade(Fade& fade, std::int64_t length) {
  fade.len = std::clamp<std::int64_t>(fade.len, 0, length);
  fade.curvature = std::isfinite(fade.curvature) ? std::clamp(fade.curvature, -1.0F, 1.0F) : 0.0F;
}

}  // namespace

Clip Clip::audio(ClipId id, std::string name, SourceId source, std::int64_t offset, std::int64_t start,
                 std::int64_t length) {
  return make_clip(id, std::move(name), start, length, AudioContent{source, offset});
}

Clip Clip::video(ClipId id, std::string name, SourceId source, std::int64_t offset, std::int64_t start,
                 std::int64_t length) {
  return make_clip(id, std::move(name), start, length, VideoContent{source, offset});
}

Clip Clip::midi(ClipId id, std::string name, std::int64_t start, std::int64_t length,
                davud_midi::sequence::Sequence sequence) {
  return make_clip(id, std::move(name), start, length, MidiContent{std::move(sequence)});
}

// Saturating, so a clip that starts near the end of the 64-bit range ends at its limit instead of
// wrapping to a negative position.
std::int64_t Clip::end() const noexcept { return davud_time::sat_add(start, length); }

// Every pointer in the range must be non-null. With a count of 0 the default summary comes back
// untouched, since there is no first clip to start from.
ChunkSummary summarise(const std::shared_ptr<Clip>* clips, std::size_t count) noexcept {
  ChunkSummary out;
  if (count == 0) return out;
  out.min_start = clips[0]->start;
  out.max_end = clips[0]->end();
  out.first_start = clips[0]->start;
  out.first_id = clips[0]->id.value;
  // The smallest start and largest end are gathered over all clips rather than read off the two
  // ends: the run may be unsorted, and even in a sorted one an early long clip can end after the
  // last one.
  for (std::size_t i = 1; i < count; ++i) {
    const Clip& a = *clips[i - 1];
    const Clip& b = *clips[i];
    out.min_start = std::min(out.min_start, b.start);
    out.max_end = std::max(out.max_end, b.end());
    // The order is by start, then by id. Start 10 with id 5 followed by start 10 with id 3 clears
    // the flag, while two equal keys leave it as it was.
    if (b.start != a.start ? b.start < a.start : b.id.value < a.id.value) out.ordered = false;
  }
  out.last_start = clips[count - 1]->start;
  out.last_id = clips[count - 1]->id.value;
  return out;
}

// Video content also has a source, but it gives nullopt here, as MIDI does.
std::optional<SourceId> Clip::audio_source() const noexcept {
  if (const auto* audio = std::get_if<AudioContent>(&content)) return audio->source;
  return std::nullopt;
}

void Clip::sanitize() {
  bound(start);
  // This must come before the fades are repaired, because they are limited to the repaired length.
  length = std::clamp<std::int64_t>(length, 1, kPositionLimit);
  bound(snap_point);
  for (GainPoint& point : gain_env) bound(point.first);
  if (auto* audio = std::get_if<AudioContent>(&content)) {
    bound(audio->offset);
  } else if (auto* video = std::get_if<VideoContent>(&content)) {
    bound(video->offset);
  } else if (auto* midi = std::get_if<MidiContent>(&content)) {
    bound_sequence(midi->sequence.mut());
  }
  sanitize_fade(fade_in, length);
  sanitize_fade(fade_out, length);
  session::truncate_chars(name, session::kMaxNameChars);
  if (!std::isfinite(gain_db)) gain_db = 0.0F;
  // Written as a negated test so that NaN, infinity, zero and negative values all end up as 1;
  // division by the stretch then has a usable divisor.
  if (!(std::isfinite(stretch) && stretch > 0.0)) stretch = 1.0;
  if (retime) retime->sanitize();
}

}  // namespace davud_model::clip

namespace davud_json {

using davud_model::clip::Clip;
using davud_model::clip::GainPoint;

namespace {

// Envelope points as [position, dB]; a level JSON cannot hold is written as 0 dB.
struct Envelope {
  static void write(Writer& out, const std::vector<GainPoint>& envelope) {
    out.begin_array();
    for (const auto& [pos, db] : envelope) {
      out.begin_array();
      out.integer(pos);
      out.number(davud_model::detail::finite_or(db, 0.0F));
      out.end_array();
    }
    out.end_array();
  }
  static Result<std::vector<GainPoint>> read(Reader& in) { return read_json<std::vector<GainPoint>>(in); }
};

}  // namespace

// "sync_point" is the name older files gave the snap point.
template <>
struct Mapping<Clip> {
  static constexpr std::string_view expecting = "struct Clip";
  // Both parameters are deduced, so one list of keys serves writing a const clip and filling a new
  // one. The fallbacks for gain_db and stretch are the values sanitize puts in for non-finite
  // ones.
  static void map(auto& io, auto& clip) {
    io.required("id", clip.id);
    io.required("name", clip.name);
    io.required("start", clip.start);
    io.required("length", clip.length);
    io.required("content", clip.content);
    io.optional("gain_db", clip.gain_db, fallback(0.0F));
    io.optional("gain_env", clip.gain_env, as<Envelope>);
    io.optional("fade_in", clip.fade_in);
    io.optional("fade_out", clip.fade_out);
    io.optional("muted", clip.muted);
    io.optional("edit_locked", clip.edit_locked);
    io.optional("time_locked", clip.time_locked);
    io.optional("rating", clip.rating);
    io.optional("snap_point", clip.snap_point, {.alias = "sync_point"});
    io.optional("color", clip.color);
    io.optional("auto_name", clip.auto_name);
    io.optional("stretch", clip.stretch, fallback(1.0));
    io.optional("group", clip.group);
    io.optional("loop_id", clip.loop_id);
    io.omissible("retime", clip.retime);
    io.omissible("layer", clip.layer);
  }
};

void Codec<Clip>::write(Writer& out, const Clip& clip) { write_mapped(out, clip); }

Result<Clip> Codec<Clip>::read(Reader& in) { return read_mapped<Clip>(in); }

}  // namespace davud_json
