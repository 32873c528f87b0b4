// The stored form of a track.

#include <array>
#include <cmath>

#include "davud/model/track.h"
#include "json_support.h"

namespace davud_json {

using davud_model::track::Track;

namespace track_json_detail {

enum TrackField : std::size_t {
  kId, kName, kKind, kFormat, kColor, kHeight, kClipsets, kActiveClipset, kMixer, kAutomation, kView,
  kHidden, kInactive, kFrozen, kComments, kNoteColor, kNoteSize, kFolder, kFolderOpen, kInstrument,
  kTicksTimebase, kStretchMode, kPinned, kMpe, kArticulations,
};

constexpr std::array<Field, 25> kTrackFields = {{
    {"id"}, {"name"}, {"kind"}, {"format"}, {"color"}, {"height"},
    {"clipsets", true, "playlists"}, {"active_clipset", true, "active_playlist"}, {"mixer"},
    {"automation"}, {"view"}, {"hidden", false}, {"inactive", false}, {"frozen", false},
    {"comments", false}, {"note_color", false}, {"note_size", false}, {"folder", false},
    {"folder_open", false}, {"instrument", false}, {"ticks_timebase", false},
    {"stretch_mode", false}, {"pinned", false}, {"mpe", false}, {"articulations", false},
}};
constexpr std::size_t kRequiredTrackValues = 11;

}  // namespace track_json_detail

void Codec<Track>::write(Writer& out, const Track& track) {
  out.begin_object();
  write_field(out, "id", track.id);
  write_field(out, "name", track.name);
  write_field(out, "kind", track.kind);
  write_field(out, "format", track.format);
  write_field(out, "color", track.color);
  write_field(out, "height", track.height);
  write_field(out, "clipsets", track.clipsets);
  write_field(out, "active_clipset", track.active_clipset);
  write_field(out, "mixer", track.mixer);
  write_field(out, "automation", track.automation);
  write_field(out, "view", track.view);
  write_field(out, "hidden", track.hidden);
  write_field(out, "inactive", track.inactive);
  write_field(out, "frozen", track.frozen);
  write_field(out, "comments", track.comments);
  if (track.note_color) write_field(out, "note_color", *track.note_color);
  // A size JSON cannot hold is written as its default: no size.
  if (track.note_size && std::isfinite(*track.note_size)) write_field(out, "note_size", *track.note_size);
  write_field(out, "folder", track.folder);
  write_field(out, "folder_open", track.folder_open);
  write_field(out, "instrument", track.instrument);
  write_field(out, "ticks_timebase", track.ticks_timebase);
  write_field(out, "stretch_mode", track.stretch_mode);
  write_field(out, "pinned", track.pinned);
  if (track.mpe) write_field(out, "mpe", track.mpe);
  if (!track.articulations.empty()) write_field(out, "articulations", track.articulations);
  out.end_object();
}

Result<Track> Codec<Track>::read(Reader& in) {
  namespace tj = track_json_detail;
  Track track;
  auto done = read_record(in, "struct Track", tj::kTrackFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case tj::kId: return read_into(r, track.id);
      case tj::kName: return read_into(r, track.name);
      case tj::kKind: return read_into(r, track.kind);
      case tj::kFormat: return read_into(r, track.format);
      case tj::kColor: return read_into(r, track.color);
      case tj::kHeight: return read_into(r, track.height);
      case tj::kClipsets: return read_into(r, track.clipsets);
      case tj::kActiveClipset: return read_into(r, track.active_clipset);
      case tj::kMixer: return read_into(r, track.mixer);
      case tj::kAutomation: return read_into(r, track.automation);
      case tj::kView: return read_into(r, track.view);
      case tj::kHidden: return read_into(r, track.hidden);
      case tj::kInactive: return read_into(r, track.inactive);
      case tj::kFrozen: return read_into(r, track.frozen);
      case tj::kComments: return read_into(r, track.comments);
      case tj::kNoteColor: return read_into(r, track.note_color);
      case tj::kNoteSize: return read_into(r, track.note_size);
      case tj::kFolder: return read_into(r, track.folder);
      case tj::kFolderOpen: return read_into(r, track.folder_open);
      case tj::kInstrument: return read_into(r, track.instrument);
      case tj::kTicksTimebase: return read_into(r, track.ticks_timebase);
      case tj::kStretchMode: return read_into(r, track.stretch_mode);
      case tj::kPinned: return read_into(r, track.pinned);
      case tj::kMpe: return read_into(r, track.mpe);
      default: return read_into(r, track.articulations);
    }
  }, tj::kRequiredTrackValues);
  if (!done) return std::unexpected(std::move(done.error()));
  return track;
}

}  // namespace davud_json
