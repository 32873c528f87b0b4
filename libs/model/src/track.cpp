/*
 * Creates tracks with the settings that suit their kind, looks up their active clips and
 * automation lanes, and turns kinds into names and back. A track shows the clips of one clipset at
 * a time, chosen by index. The stored names and the typed ids are separate tables, so a new kind
 * needs an entry in each.
 */
#include "davud/model/track.h"

#include <array>

#include "json_support.h"

namespace davud_model::track {
namespace {

// Indexed by the enum's value, so the order must match TrackKind. The same names are what the JSON
// codec writes and reads.
constexpr std::array<std::string_view, 8> kTrackKindNames = {
    "Audio", "Aux", "Master", "Midi", "Instrument", "Vca", "Folder", "Video",
};

// The text ids of the kinds, as the new-track command and dialog take them.
struct KindId {
  std::string_view id;
  TrackKind kind;
};
constexpr std::array<KindId, 15> kKindIds = {{
    {"audio", TrackKind::Audio},   {"audio track", TrackKind::Audio},
    {"aux", TrackKind::Aux},       {"aux track", TrackKind::Aux},
    {"master", TrackKind::Master}, {"master track", TrackKind::Master},
    {"midi", TrackKind::Midi},     {"midi track", TrackKind::Midi},
    {"instrument", TrackKind::Instrument},
    {"vca", TrackKind::Vca},       {"vca track", TrackKind::Vca},
    {"folder", TrackKind::Folder}, {"folder track", TrackKind::Folder},
    {"video", TrackKind::Video},   {"video track", TrackKind::Video},
}};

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

// Only text is lowered, so the ids in the table must be in lower case already: "Audio Track"
// matches "audio track".
bool equals_lowered(std::string_view text, std::string_view id) {
  if (text.size() != id.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != id[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view name(TrackKind kind) noexcept {
  return kTrackKindNames[static_cast<std::size_t>(kind)];
}

template <>
std::optional<TrackKind> from_id<TrackKind>(std::string_view text) noexcept {
  for (const KindId& entry : kKindIds) {
    if (equals_lowered(text, entry.id)) return entry.kind;
  }
  return std::nullopt;
}

Track Track::create(TrackId id, std::string name, TrackKind kind, mixer::ChannelFormat format, Rgb color) {
  Track track;
  track.id = id;
  track.kind = kind;
  // MIDI tracks are mono whatever format was asked for. The mixer below is made from this stored
  // format, so it must be set first.
  track.format = kind == TrackKind::Midi ? mixer::ChannelFormat::mono() : format;
  track.color = color;
  track.height = TrackHeight::custom(76);
  // The first clipset takes the track's name, so it has to be made before the name is moved away.
  track.clipsets.push_back(Clipset::create(name));
  track.name = std::move(name);
  track.active_clipset = 0;
  track.mixer = mixer::Mixer::create(track.format);
  track.view = initial_view(kind);
  track.ticks_timebase = kind == TrackKind::Midi || kind == TrackKind::Instrument;
  return track;
}

std::uint32_t Track::channels() const noexcept { return format.channels(); }

bool Track::splits_into_mono() const noexcept { return kind == TrackKind::Audio && channels() >= 2; }

// An index past the end, as with an empty list, gives null rather than a bad access.
const Clipset* Track::active() const noexcept {
  return active_clipset < clipsets.size() ? &clipsets[active_clipset] : nullptr;
}

namespace {
// What a track without an active version shows; immutable. Made before main
// rather than on first use, so the first caller (possibly the audio thread)
// neither allocates nor waits on a static-initialisation guard.
const CowList<clip::Clip> kNoClips;
}  // namespace

// The reference belongs to the active clipset, or to the shared empty list, so callers need no
// null check.
const CowList<clip::Clip>& Track::clips() const noexcept {
  const Clipset* version = active();
  return version != nullptr ? version->clips : kNoClips;
}

const automation::AutomationLane* Track::lane(const automation::AutoParam& param) const noexcept {
  for (const automation::AutomationLane& l : automation) {
    if (l.param == param) return &l;
  }
  return nullptr;
}

// Finds the lane for the parameter or appends an enabled one, so unlike lane it can change the
// track. Only the matching lane is opened for writing with mut; the search itself just reads.
automation::AutomationLane& Track::lane_mut(const automation::AutoParam& param) {
  for (std::size_t i = 0; i < automation.size(); ++i) {
    if (automation[i].param == param) return automation.mut(i);
  }
  automation::AutomationLane added;
  added.param = param;
  added.enabled = true;
  automation.push_back(std::move(added));
  return automation.mut_back();
}

}  // namespace davud_model::track

namespace davud_json {

using davud_model::track::TrackKind;

void Codec<TrackKind>::write(Writer& out, const TrackKind& kind) {
  write_unit_variant(out, davud_model::track::name(kind));
}

// Matches against the same table as name, so a written kind reads back as itself.
Result<TrackKind> Codec<TrackKind>::read(Reader& in) {
  TrackKind kind{};
  if (auto r = davud_model::detail::read_enum(in, davud_model::track::kTrackKindNames, kind); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return kind;
}

}  // namespace davud_json
