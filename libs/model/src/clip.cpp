#include "davud/model/clip.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "davud/model/text.h"
#include "davud/time/saturating.h"
#include "json_support.h"

namespace davud_model::clip {
namespace clip_detail {

Clip make_clip(ClipId id, std::string name, std::int64_t start, std::int64_t length, ClipContent content) {
  Clip clip;
  clip.id = id;
  clip.name = std::move(name);
  clip.start = start;
  clip.length = std::max<std::int64_t>(length, 1);
  clip.content = std::move(content);
  return clip;
}

void sanitize_fade(Fade& fade, std::int64_t length) {
  fade.len = std::clamp<std::int64_t>(fade.len, 0, length);
  fade.curvature = std::isfinite(fade.curvature) ? std::clamp(fade.curvature, -1.0F, 1.0F) : 0.0F;
}

}  // namespace clip_detail

Clip Clip::audio(ClipId id, std::string name, SourceId source, std::int64_t offset, std::int64_t start,
                 std::int64_t length) {
  return clip_detail::make_clip(id, std::move(name), start, length, AudioContent{source, offset});
}

Clip Clip::video(ClipId id, std::string name, SourceId source, std::int64_t offset, std::int64_t start,
                 std::int64_t length) {
  return clip_detail::make_clip(id, std::move(name), start, length, VideoContent{source, offset});
}

Clip Clip::midi(ClipId id, std::string name, std::int64_t start, std::int64_t length,
                davud_midi::sequence::Sequence sequence) {
  return clip_detail::make_clip(id, std::move(name), start, length, MidiContent{std::move(sequence)});
}

std::int64_t Clip::end() const noexcept { return davud_time::sat_add(start, length); }

ChunkSummary summarise(const std::shared_ptr<Clip>* clips, std::size_t count) noexcept {
  ChunkSummary out;
  if (count == 0) return out;
  out.min_start = clips[0]->start;
  out.max_end = clips[0]->end();
  out.first_start = clips[0]->start;
  out.first_id = clips[0]->id.value;
  for (std::size_t i = 1; i < count; ++i) {
    const Clip& a = *clips[i - 1];
    const Clip& b = *clips[i];
    out.min_start = std::min(out.min_start, b.start);
    out.max_end = std::max(out.max_end, b.end());
    if (b.start != a.start ? b.start < a.start : b.id.value < a.id.value) out.ordered = false;
  }
  out.last_start = clips[count - 1]->start;
  out.last_id = clips[count - 1]->id.value;
  return out;
}

std::optional<SourceId> Clip::audio_source() const noexcept {
  if (const auto* audio = std::get_if<AudioContent>(&content)) return audio->source;
  return std::nullopt;
}

void Clip::sanitize() {
  bound(start);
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
  clip_detail::sanitize_fade(fade_in, length);
  clip_detail::sanitize_fade(fade_out, length);
  session::truncate_chars(name, session::kMaxNameChars);
  if (!std::isfinite(gain_db)) gain_db = 0.0F;
  if (!(std::isfinite(stretch) && stretch > 0.0)) stretch = 1.0;
  if (retime) retime->sanitize();
}

}  // namespace davud_model::clip

namespace davud_json {

using davud_model::clip::Clip;
using davud_model::clip::GainPoint;

namespace clip_json_detail {

enum ClipField : std::size_t {
  kId, kName, kStart, kLength, kContent, kGainDb, kGainEnv, kFadeIn, kFadeOut, kMuted, kEditLocked,
  kTimeLocked, kRating, kSnapPoint, kColor, kAutoName, kStretch, kGroup, kLoopId, kRetime,
};

constexpr std::array<Field, 20> kClipFields = {{
    {"id"}, {"name"}, {"start"}, {"length"}, {"content"},
    {"gain_db", false}, {"gain_env", false}, {"fade_in", false}, {"fade_out", false},
    {"muted", false}, {"edit_locked", false}, {"time_locked", false}, {"rating", false},
    {"snap_point", false, "sync_point"}, {"color", false}, {"auto_name", false},
    {"stretch", false}, {"group", false}, {"loop_id", false}, {"retime", false},
}};
constexpr std::size_t kRequiredClipValues = 5;

void write_envelope(Writer& out, const std::vector<GainPoint>& envelope) {
  out.begin_array();
  for (const auto& [pos, db] : envelope) {
    out.begin_array();
    out.integer(pos);
    out.number(davud_model::detail::finite_or(db, 0.0F));
    out.end_array();
  }
  out.end_array();
}

}  // namespace clip_json_detail

void Codec<Clip>::write(Writer& out, const Clip& clip) {
  using davud_model::detail::finite_or;
  out.begin_object();
  write_field(out, "id", clip.id);
  write_field(out, "name", clip.name);
  write_field(out, "start", clip.start);
  write_field(out, "length", clip.length);
  write_field(out, "content", clip.content);
  write_field(out, "gain_db", finite_or(clip.gain_db, 0.0F));
  out.key("gain_env");
  clip_json_detail::write_envelope(out, clip.gain_env);
  write_field(out, "fade_in", clip.fade_in);
  write_field(out, "fade_out", clip.fade_out);
  write_field(out, "muted", clip.muted);
  write_field(out, "edit_locked", clip.edit_locked);
  write_field(out, "time_locked", clip.time_locked);
  write_field(out, "rating", clip.rating);
  write_field(out, "snap_point", clip.snap_point);
  write_field(out, "color", clip.color);
  write_field(out, "auto_name", clip.auto_name);
  write_field(out, "stretch", finite_or(clip.stretch, 1.0));
  write_field(out, "group", clip.group);
  write_field(out, "loop_id", clip.loop_id);
  if (clip.retime) write_field(out, "retime", *clip.retime);
  out.end_object();
}

Result<Clip> Codec<Clip>::read(Reader& in) {
  namespace cj = clip_json_detail;
  Clip clip;
  auto done = read_record(in, "struct Clip", cj::kClipFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case cj::kId: return read_into(r, clip.id);
      case cj::kName: return read_into(r, clip.name);
      case cj::kStart: return read_into(r, clip.start);
      case cj::kLength: return read_into(r, clip.length);
      case cj::kContent: return read_into(r, clip.content);
      case cj::kGainDb: return read_into(r, clip.gain_db);
      case cj::kGainEnv: return read_into(r, clip.gain_env);
      case cj::kFadeIn: return read_into(r, clip.fade_in);
      case cj::kFadeOut: return read_into(r, clip.fade_out);
      case cj::kMuted: return read_into(r, clip.muted);
      case cj::kEditLocked: return read_into(r, clip.edit_locked);
      case cj::kTimeLocked: return read_into(r, clip.time_locked);
      case cj::kRating: return read_into(r, clip.rating);
      case cj::kSnapPoint: return read_into(r, clip.snap_point);
      case cj::kColor: return read_into(r, clip.color);
      case cj::kAutoName: return read_into(r, clip.auto_name);
      case cj::kStretch: return read_into(r, clip.stretch);
      case cj::kGroup: return read_into(r, clip.group);
      case cj::kLoopId: return read_into(r, clip.loop_id);
      default: return read_into(r, clip.retime);
    }
  }, cj::kRequiredClipValues);
  if (!done) return std::unexpected(std::move(done.error()));
  return clip;
}

}  // namespace davud_json
