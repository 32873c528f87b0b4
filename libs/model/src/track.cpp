#include "davud/model/track.h"

#include <array>

#include "json_support.h"

namespace davud_model::track {
namespace {

constexpr std::array<std::string_view, 8> kTrackKindNames = {
    "Audio", "Aux", "Master", "Midi", "Instrument", "Vca", "Folder", "Video",
};

std::string_view initial_view(TrackKind kind) {
  switch (kind) {
    case TrackKind::Audio:
    case TrackKind::Video:
      return "waveform";
    case TrackKind::Midi:
    case TrackKind::Instrument:
      return "notes";
    default:
      return "volume";
  }
}

}  // namespace

std::string_view name(TrackKind kind) noexcept { return kTrackKindNames[static_cast<std::size_t>(kind)]; }

void Clipset::sort() {
  clips.stable_sort([](const clip::Clip& a, const clip::Clip& b) {
    return a.start != b.start ? a.start < b.start : a.id.value < b.id.value;
  });
}

Track Track::create(TrackId id, std::string name, TrackKind kind, mixer::ChannelFormat format, Rgb color) {
  Track track;
  track.id = id;
  track.kind = kind;
  track.format = kind == TrackKind::Midi ? mixer::ChannelFormat::mono() : format;
  track.color = color;
  track.clipsets.push_back(Clipset::create(name));
  track.name = std::move(name);
  track.active_clipset = 0;
  track.mixer = mixer::Mixer::create(track.format);
  track.view = initial_view(kind);
  return track;
}

const Clipset* Track::active() const noexcept {
  return active_clipset < clipsets.size() ? &clipsets[active_clipset] : nullptr;
}

}  // namespace davud_model::track

namespace davud_json {

using davud_model::track::Clipset;
using davud_model::track::Track;
using davud_model::track::TrackKind;

namespace {

constexpr std::array<Field, 2> kClipsetFields = {{{"name"}, {"clips"}}};

// The stored track's keys in their order; keys this record does not keep are skipped.
constexpr std::array<Field, 25> kTrackFields = {{
    {"id"}, {"name"}, {"kind"}, {"format"}, {"color"}, {"height", false},
    {"clipsets", true, "playlists"}, {"active_clipset", true, "active_playlist"}, {"mixer"},
    {"automation"}, {"view"}, {"hidden", false}, {"inactive", false}, {"frozen", false},
    {"comments", false}, {"note_color", false}, {"note_size", false}, {"folder", false},
    {"folder_open", false}, {"instrument", false}, {"ticks_timebase", false},
    {"stretch_mode", false}, {"pinned", false}, {"mpe", false}, {"articulations", false},
}};
constexpr std::size_t kTrackMinArray = 11;

}  // namespace

void Codec<TrackKind>::write(Writer& out, const TrackKind& kind) {
  write_unit_variant(out, davud_model::track::name(kind));
}

Result<TrackKind> Codec<TrackKind>::read(Reader& in) {
  TrackKind kind{};
  if (auto r = davud_model::detail::read_enum(in, davud_model::track::kTrackKindNames, kind); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return kind;
}

void Codec<Clipset>::write(Writer& out, const Clipset& clipset) {
  out.begin_object();
  write_field(out, "name", clipset.name);
  write_field(out, "clips", clipset.clips);
  out.end_object();
}

Result<Clipset> Codec<Clipset>::read(Reader& in) {
  Clipset clipset;
  auto done = read_record(in, "struct Clipset", kClipsetFields, [&](std::size_t field, Reader& r) -> Result<void> {
    return field == 0 ? read_into(r, clipset.name) : read_into(r, clipset.clips);
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return clipset;
}

void Codec<Track>::write(Writer& out, const Track& track) {
  out.begin_object();
  write_field(out, "id", track.id);
  write_field(out, "name", track.name);
  write_field(out, "kind", track.kind);
  write_field(out, "format", track.format);
  write_field(out, "color", track.color);
  write_field(out, "clipsets", track.clipsets);
  write_field(out, "active_clipset", track.active_clipset);
  write_field(out, "mixer", track.mixer);
  write_field(out, "automation", track.automation);
  write_field(out, "view", track.view);
  write_field(out, "hidden", track.hidden);
  write_field(out, "comments", track.comments);
  write_field(out, "folder", track.folder);
  write_field(out, "folder_open", track.folder_open);
  write_field(out, "instrument", track.instrument);
  out.end_object();
}

Result<Track> Codec<Track>::read(Reader& in) {
  Track track;
  auto done = read_record(in, "struct Track", kTrackFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, track.id);
      case 1: return read_into(r, track.name);
      case 2: return read_into(r, track.kind);
      case 3: return read_into(r, track.format);
      case 4: return read_into(r, track.color);
      case 6: return read_into(r, track.clipsets);
      case 7: return read_into(r, track.active_clipset);
      case 8: return read_into(r, track.mixer);
      case 9: return read_into(r, track.automation);
      case 10: return read_into(r, track.view);
      case 11: return read_into(r, track.hidden);
      case 14: return read_into(r, track.comments);
      case 17: return read_into(r, track.folder);
      case 18: return read_into(r, track.folder_open);
      case 19: return read_into(r, track.instrument);
      default: return r.skip_value();
    }
  }, kTrackMinArray);
  if (!done) return std::unexpected(std::move(done.error()));
  return track;
}

}  // namespace davud_json
