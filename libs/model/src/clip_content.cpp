/*
 * Handles the parts of a clip that depend on the kind of its content: the offset into the source,
 * the limits on positions, and the JSON form. Writing picks a variant name from the type held, and
 * reading turns the name back into an index that selects the type to fill. The names, the index
 * order and the switch in the reader have to agree.
 */
#include "davud/model/clip_content.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "davud/json/mapping.h"
#include "davud/midi/sequence_json.h"
#include "davud/model/cow.h"

namespace davud_model::clip {

// MIDI content has no offset and counts as 0, so the conversions between timeline and source
// positions can add or subtract the result without a case for it.
std::int64_t source_offset(const ClipContent& content) noexcept {
  if (const auto* audio = std::get_if<AudioContent>(&content)) return audio->offset;
  if (const auto* video = std::get_if<VideoContent>(&content)) return video->offset;
  return 0;
}

// The limit is the same on both sides of zero. Clamping keeps relative order, so a sorted run of
// positions stays sorted, though distinct positions beyond the limit can become equal.
void bound(std::int64_t& position) noexcept { position = std::clamp(position, -kPositionLimit, kPositionLimit); }

void bound_sequence(davud_midi::sequence::Sequence& sequence) noexcept {
  for (auto& note : sequence.notes) {
    bound(note.start);
    // A length has a lower bound of 1 rather than the negative limit used for positions, so a note
    // of length 0 or less becomes 1 long.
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

namespace {

// The position in this table is the index the reader's switch gets: 0 is Audio, 1 is Midi, 2 is
// Video. Reordering or inserting a row without changing that switch would read one kind's fields
// as another's.
constexpr std::array<Variant, 3> kContentVariants = {{
    {"Audio", VariantShape::Struct},
    {"Midi", VariantShape::Struct},
    {"Video", VariantShape::Struct},
}};

template <class Content>
Result<void> read_payload(Reader& in, ClipContent& content) {
  // Filled apart and then moved in, which also switches the variant to this type. The move happens
  // even when reading failed; the error travels in the returned result, and the codec then drops
  // the content.
  Content payload;
  auto done = read_mapped_into(in, payload);
  content = std::move(payload);
  return done;
}

}  // namespace

template <>
struct Mapping<AudioContent> {
  static constexpr std::string_view expecting = "struct variant ClipContent::Audio";
  static void map(auto& io, auto& audio) {
    io.required("source", audio.source);
    io.required("offset", audio.offset);
  }
};

template <>
struct Mapping<MidiContent> {
  static constexpr std::string_view expecting = "struct variant ClipContent::Midi";
  static void map(auto& io, auto& midi) { io.required("sequence", midi.sequence); }
};

template <>
struct Mapping<VideoContent> {
  static constexpr std::string_view expecting = "struct variant ClipContent::Video";
  static void map(auto& io, auto& video) {
    io.required("source", video.source);
    io.required("offset", video.offset);
  }
};

void Codec<ClipContent>::write(Writer& out, const ClipContent& content) {
  if (const auto* audio = std::get_if<AudioContent>(&content)) {
    write_variant(out, "Audio", [&](Writer& w) { write_mapped(w, *audio); });
  } else if (const auto* video = std::get_if<VideoContent>(&content)) {
    write_variant(out, "Video", [&](Writer& w) { write_mapped(w, *video); });
  } else {
    // MIDI is what remains after the two tests above. A further content type would need its own
    // branch, since std::get throws when the variant holds something else.
    write_variant(out, "Midi", [&](Writer& w) { write_mapped(w, std::get<MidiContent>(content)); });
  }
}

Result<ClipContent> Codec<ClipContent>::read(Reader& in) {
  ClipContent content;
  auto index = read_variant(in, kContentVariants, [&](std::size_t variant, Reader& r) -> Result<void> {
    switch (variant) {
      case 0: return read_payload<AudioContent>(r, content);
      case 1: return read_payload<MidiContent>(r, content);
      default: return read_payload<VideoContent>(r, content);
    }
  });
  // The index itself has no further use, as the callback has already filled the content; it is
  // checked just for the error.
  if (!index) return std::unexpected(std::move(index.error()));
  return content;
}

}  // namespace davud_json
