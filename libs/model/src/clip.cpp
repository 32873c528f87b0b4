#include "davud/model/clip.h"

#include <algorithm>
#include <array>

#include "davud/midi/sequence_json.h"
#include "davud/model/text.h"
#include "davud/time/saturating.h"
#include "json_support.h"

namespace davud_model::clip {

void bound(std::int64_t& position) noexcept { position = std::clamp(position, -kPositionLimit, kPositionLimit); }

void bound_sequence(davud_midi::sequence::Sequence& sequence) noexcept {
  for (auto& note : sequence.notes) {
    bound(note.start);
    note.length = std::clamp<std::int64_t>(note.length, 1, kPositionLimit);
  }
  for (auto& event : sequence.ctrls) bound(event.tick);
}

std::int64_t Clip::end() const noexcept { return davud_time::sat_add(start, length); }

std::optional<SourceId> Clip::audio_source() const noexcept {
  if (const auto* audio = std::get_if<AudioContent>(&content)) return audio->source;
  return std::nullopt;
}

void Clip::sanitize() {
  bound(start);
  length = std::clamp<std::int64_t>(length, 1, kPositionLimit);
  if (auto* audio = std::get_if<AudioContent>(&content)) {
    bound(audio->offset);
  } else if (auto* video = std::get_if<VideoContent>(&content)) {
    bound(video->offset);
  } else if (auto* midi = std::get_if<MidiContent>(&content)) {
    bound_sequence(midi->sequence.mut());
  }
  session::truncate_chars(name, session::kMaxNameChars);
  if (retime) retime->sanitize();
}

}  // namespace davud_model::clip

namespace davud_json {

using davud_model::clip::AudioContent;
using davud_model::clip::Clip;
using davud_model::clip::ClipContent;
using davud_model::clip::MidiContent;
using davud_model::clip::VideoContent;

namespace {

constexpr std::array<Variant, 3> kContentVariants = {{
    {"Audio", VariantShape::Struct},
    {"Midi", VariantShape::Struct},
    {"Video", VariantShape::Struct},
}};
constexpr std::array<Field, 2> kSourceOffsetFields = {{{"source"}, {"offset"}}};
constexpr std::array<Field, 1> kMidiContentFields = {{{"sequence"}}};

// The full list of a stored clip's keys in their order, so that the array
// form and repeated keys are judged by the complete record even where this
// record keeps only some of them. Keys it does not keep are skipped.
constexpr std::array<Field, 20> kClipFields = {{
    {"id"}, {"name"}, {"start"}, {"length"}, {"content"},
    {"gain_db", false}, {"gain_env", false}, {"fade_in", false}, {"fade_out", false},
    {"muted", false}, {"edit_locked", false}, {"time_locked", false}, {"rating", false},
    {"snap_point", false, "sync_point"}, {"color", false}, {"auto_name", false},
    {"stretch", false}, {"group", false}, {"loop_id", false}, {"retime", false},
}};
constexpr std::size_t kClipAutoName = 15;
constexpr std::size_t kClipRetime = 19;

template <class Content>
Result<void> read_source_offset(Reader& in, std::string_view expecting, Content& content) {
  return read_record(in, expecting, kSourceOffsetFields, [&](std::size_t field, Reader& r) -> Result<void> {
    return field == 0 ? read_into(r, content.source) : read_into(r, content.offset);
  });
}

void write_source_offset(Writer& out, std::string_view name, davud_model::SourceId source, std::int64_t offset) {
  write_variant(out, name, [&](Writer& w) {
    w.begin_object();
    write_field(w, "source", source);
    write_field(w, "offset", offset);
    w.end_object();
  });
}

}  // namespace

void Codec<ClipContent>::write(Writer& out, const ClipContent& content) {
  if (const auto* audio = std::get_if<AudioContent>(&content)) {
    write_source_offset(out, "Audio", audio->source, audio->offset);
  } else if (const auto* video = std::get_if<VideoContent>(&content)) {
    write_source_offset(out, "Video", video->source, video->offset);
  } else {
    const auto& midi = std::get<MidiContent>(content);
    write_variant(out, "Midi", [&](Writer& w) {
      w.begin_object();
      write_field(w, "sequence", *midi.sequence);
      w.end_object();
    });
  }
}

Result<ClipContent> Codec<ClipContent>::read(Reader& in) {
  ClipContent content;
  auto index = read_variant(in, kContentVariants, [&](std::size_t variant, Reader& r) -> Result<void> {
    switch (variant) {
      case 0: {
        AudioContent audio;
        auto done = read_source_offset(r, "struct variant ClipContent::Audio", audio);
        content = audio;
        return done;
      }
      case 1: {
        davud_midi::sequence::Sequence sequence;
        auto done = read_record(r, "struct variant ClipContent::Midi", kMidiContentFields,
                                [&](std::size_t, Reader& rr) { return read_into(rr, sequence); });
        content = MidiContent{std::move(sequence)};
        return done;
      }
      default: {
        VideoContent video;
        auto done = read_source_offset(r, "struct variant ClipContent::Video", video);
        content = video;
        return done;
      }
    }
  });
  if (!index) return std::unexpected(std::move(index.error()));
  return content;
}

void Codec<Clip>::write(Writer& out, const Clip& clip) {
  out.begin_object();
  write_field(out, "id", clip.id);
  write_field(out, "name", clip.name);
  write_field(out, "start", clip.start);
  write_field(out, "length", clip.length);
  write_field(out, "content", clip.content);
  write_field(out, "auto_name", clip.auto_name);
  if (clip.retime) write_field(out, "retime", *clip.retime);
  out.end_object();
}

Result<Clip> Codec<Clip>::read(Reader& in) {
  Clip clip;
  auto done = read_record(in, "struct Clip", kClipFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, clip.id);
      case 1: return read_into(r, clip.name);
      case 2: return read_into(r, clip.start);
      case 3: return read_into(r, clip.length);
      case 4: return read_into(r, clip.content);
      case kClipAutoName: return read_into(r, clip.auto_name);
      case kClipRetime: return read_into(r, clip.retime);
      default: return r.skip_value();
    }
  }, 5);
  if (!done) return std::unexpected(std::move(done.error()));
  return clip;
}

}  // namespace davud_json
