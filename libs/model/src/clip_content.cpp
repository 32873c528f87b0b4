#include "davud/model/clip_content.h"

#include <algorithm>
#include <array>

#include "davud/midi/sequence_json.h"
#include "json_support.h"

namespace davud_model::clip {

std::int64_t source_offset(const ClipContent& content) noexcept {
  if (const auto* audio = std::get_if<AudioContent>(&content)) return audio->offset;
  if (const auto* video = std::get_if<VideoContent>(&content)) return video->offset;
  return 0;
}

void bound(std::int64_t& position) noexcept { position = std::clamp(position, -kPositionLimit, kPositionLimit); }

void bound_sequence(davud_midi::sequence::Sequence& sequence) noexcept {
  for (auto& note : sequence.notes) {
    bound(note.start);
    note.length = std::clamp<std::int64_t>(note.length, 1, kPositionLimit);
  }
  for (auto& event : sequence.ctrls) bound(event.tick);
}

}  // namespace davud_model::clip

namespace davud_json {

using davud_model::clip::AudioContent;
using davud_model::clip::ClipContent;
using davud_model::clip::MidiContent;
using davud_model::clip::VideoContent;

namespace content_json_detail {

constexpr std::array<Variant, 3> kContentVariants = {{
    {"Audio", VariantShape::Struct},
    {"Midi", VariantShape::Struct},
    {"Video", VariantShape::Struct},
}};
constexpr std::array<Field, 2> kSourceOffsetFields = {{{"source"}, {"offset"}}};
constexpr std::array<Field, 1> kMidiContentFields = {{{"sequence"}}};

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

}  // namespace content_json_detail

namespace cjd = content_json_detail;

void Codec<ClipContent>::write(Writer& out, const ClipContent& content) {
  if (const auto* audio = std::get_if<AudioContent>(&content)) {
    cjd::write_source_offset(out, "Audio", audio->source, audio->offset);
  } else if (const auto* video = std::get_if<VideoContent>(&content)) {
    cjd::write_source_offset(out, "Video", video->source, video->offset);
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
  auto index = read_variant(in, cjd::kContentVariants, [&](std::size_t variant, Reader& r) -> Result<void> {
    switch (variant) {
      case 0: {
        AudioContent audio;
        auto done = cjd::read_source_offset(r, "struct variant ClipContent::Audio", audio);
        content = audio;
        return done;
      }
      case 1: {
        davud_midi::sequence::Sequence sequence;
        auto done = read_record(r, "struct variant ClipContent::Midi", cjd::kMidiContentFields,
                                [&](std::size_t, Reader& rr) { return read_into(rr, sequence); });
        content = MidiContent{std::move(sequence)};
        return done;
      }
      default: {
        VideoContent video;
        auto done = cjd::read_source_offset(r, "struct variant ClipContent::Video", video);
        content = video;
        return done;
      }
    }
  });
  if (!index) return std::unexpected(std::move(index.error()));
  return content;
}

}  // namespace davud_json
