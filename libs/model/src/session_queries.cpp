/*
 * Looks up parts of a session by id or name, answers questions about its layout, and adds tracks,
 * busses and markers. The lookups are linear searches in stored order, and most of them go through
 * one shared helper that yields a pointer into the session's own list. The adding methods draw ids
 * from the session's counter and use the lookups to settle names, colours and positions before the
 * new item goes in. Their try_ forms report an exhausted counter as an empty result.
 */
#include <algorithm>
#include <array>
#include <unordered_set>

#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_model::session {
namespace {

// next_track_color picks an entry by track count modulo the array size, so the order here is the
// order in which new tracks receive their colours.
constexpr std::array<Rgb, 16> kTrackPalette = {{
    {98, 120, 211}, {106, 155, 211}, {90, 188, 185},  {107, 185, 115},
    {151, 193, 87}, {218, 217, 85},  {225, 180, 76},  {218, 136, 85},
    {211, 94, 100}, {194, 97, 153},  {171, 109, 204}, {137, 116, 212},
    {137, 149, 172}, {178, 155, 118}, {127, 171, 152}, {190, 129, 145},
}};
constexpr Rgb kMasterGrey = {140, 140, 140};

// Names that unique_track_name always numbers.
constexpr std::array<std::string_view, 8> kNumberedNames = {"Audio", "Aux", "MIDI", "Inst", "VCA", "Folder", "Master", ""};

// The deepest folder chain that is followed before a track counts as not shown.
constexpr int kMaxFolderLookups = 64;

// MIDI and instrument tracks share one default name and so share one run of numbers. "Video" is
// not among kNumberedNames, so the first video track can keep the bare word, while a first audio
// track becomes "Audio 1".
constexpr std::string_view default_track_name(track::TrackKind kind) {
  switch (kind) {
    case track::TrackKind::Audio: return "Audio";
    case track::TrackKind::Aux: return "Aux";
    case track::TrackKind::Master: return "Master";
    case track::TrackKind::Midi:
    case track::TrackKind::Instrument: return "MIDI";
    case track::TrackKind::Vca: return "VCA";
    case track::TrackKind::Folder: return "Folder";
    case track::TrackKind::Video: return "Video";
  }
  // Reached only by a value outside the listed kinds. Having no default label in the switch lets
  // the compiler warn when a new kind is added without a name.
  return "Audio";
}

// The result points into the list itself, or is null when nothing matches. Callers must not keep
// it across a change to that list. With several matches the earliest one wins.
template <class List, class Pred>
auto first_where(const List& list, Pred pred) -> decltype(&*list.begin()) {
  for (const auto& item : list) {
    if (pred(item)) return &item;
  }
  return nullptr;
}

}  // namespace

const track::Track* Session::track(TrackId id) const noexcept {
  return first_where(tracks, [id](const track::Track& t) { return t.id == id; });
}

std::optional<std::size_t> Session::track_index(TrackId id) const noexcept {
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i].id == id) return i;
  }
  return std::nullopt;
}

const mixer::Bus* Session::bus(BusId id) const noexcept {
  return first_where(busses, [id](const mixer::Bus& b) { return b.id == id; });
}

const source::Source* Session::source(SourceId id) const noexcept {
  return first_where(sources, [id](const source::Source& s) { return s.id == id; });
}

const source::VideoSource* Session::video(std::uint64_t id) const noexcept {
  return first_where(videos, [id](const source::VideoSource& v) { return v.id == id; });
}

const markers::MarkerEntry* Session::marker(std::uint64_t id) const noexcept {
  return first_where(markers, [id](const markers::MarkerEntry& m) { return m.id == id; });
}

const markers::Group* Session::group(std::uint64_t id) const noexcept {
  return first_where(groups, [id](const markers::Group& g) { return g.id == id; });
}

const track::Track* Session::master() const noexcept {
  return first_where(tracks, [](const track::Track& t) { return t.kind == track::TrackKind::Master; });
}

// The exact pass covers the whole list before case is ignored. With tracks "drums" and "Drums" in
// that order, asking for "Drums" finds the second one, which a single case-blind pass would miss.
const track::Track* Session::track_by_name(std::string_view wanted) const noexcept {
  if (const auto* exact = first_where(tracks, [&](const track::Track& t) { return t.name == wanted; })) return exact;
  return first_where(tracks, [&](const track::Track& t) { return equals_ascii_nocase(t.name, wanted); });
}

// There is no exact pass here: add_bus and try_add_bus reuse a bus whose name differs only in
// ASCII case, so they do not create such pairs.
const mixer::Bus* Session::bus_by_name(std::string_view wanted) const noexcept {
  return first_where(busses, [&](const mixer::Bus& b) { return equals_ascii_nocase(b.name, wanted); });
}

// Only the active clipset of each track is searched. A clip that sits in another clipset of the
// track gives nullopt even though its id is in use.
std::optional<FoundClip> Session::find_clip(ClipId id) const noexcept {
  for (const track::Track& t : tracks) {
    const track::Clipset* active = t.active();
    if (active == nullptr) continue;
    if (const auto* c = first_where(active->clips, [id](const clip::Clip& c) { return c.id == id; })) {
      return FoundClip{c, t.id};
    }
  }
  return std::nullopt;
}

// The search reads through the plain accessors and calls mut only for the track and clip that
// match, so a failed search asks for no write access. The clip is reached again through the owned
// track, since the pointer found while reading belongs to the read-only view.
clip::Clip* Session::find_clip_mut(ClipId id) {
  for (std::size_t ti = 0; ti < tracks.size(); ++ti) {
    const track::Clipset* active = tracks[ti].active();
    if (active == nullptr) continue;
    for (std::size_t ci = 0; ci < active->clips.size(); ++ci) {
      if (active->clips[ci].id != id) continue;
      track::Track& owned = tracks.mut(ti);
      return &owned.clipsets[owned.active_clipset].clips.mut(ci);
    }
  }
  return nullptr;
}

// A track's end starts from its first clip and not from zero, so ends of -500 and -200 give -200.
// A track whose active clipset is empty counts as 0, which would lift that result to 0. Without
// any active clipset the answer is 0.
std::int64_t Session::content_end() const noexcept {
  std::optional<std::int64_t> end;
  for (const track::Track& t : tracks) {
    const track::Clipset* active = t.active();
    if (active == nullptr) continue;
    std::int64_t track_end = 0;
    bool first = true;
    for (const clip::Clip& c : active->clips) {
      track_end = first ? c.end() : std::max(track_end, c.end());
      first = false;
    }
    end = end ? std::max(*end, track_end) : track_end;
  }
  return end.value_or(0);
}

// Climbs the chain of enclosing folders until one is closed (not shown) or the chain ends (shown).
// A folder id that matches no track also ends the chain as shown. Only the track's own hidden flag
// is tested, not those of its folders. Folders that contain each other would loop forever without
// the lookup limit.
bool Session::track_shown(const track::Track& t) const noexcept {
  if (t.hidden) return false;
  const track::Track* current = &t;
  for (int lookups = 0; lookups < kMaxFolderLookups; ++lookups) {
    if (!current->folder) return true;
    const track::Track* folder = track(*current->folder);
    if (folder == nullptr) return true;
    if (!folder->folder_open) return false;
    current = folder;
  }
  return false;
}

mixer::ChannelFormat Session::main_format() const noexcept {
  if (outputs.empty()) return mixer::ChannelFormat::stereo();
  const mixer::ChannelFormat format = outputs.front().format;
  if (format.kind == mixer::ChannelFormat::Kind::Mono) return mixer::ChannelFormat::stereo();
  if (format.kind == mixer::ChannelFormat::Kind::Ambisonics) {
    // An order needs (order + 1) squared channels: order 3 needs 16 and is kept, order 4 needs 25
    // and falls back to stereo. The clamp holds the square to 64 at most, so a huge stored order
    // cannot wrap round to a small product.
    const unsigned order = std::clamp<unsigned>(format.order, 1, 7);
    return (order + 1) * (order + 1) <= 16 ? format : mixer::ChannelFormat::stereo();
  }
  return format;
}

// The count is taken before the new track is inserted, so the first track gets entry 0 and the
// seventeenth, with 16 present, starts again at entry 0. Masters are left out because they do not
// use the palette.
Rgb Session::next_track_color() const noexcept {
  const auto count = static_cast<std::size_t>(std::count_if(
      tracks.begin(), tracks.end(), [](const track::Track& t) { return t.kind != track::TrackKind::Master; }));
  return kTrackPalette[count % kTrackPalette.size()];
}

std::string Session::unique_track_name(std::string_view name, std::size_t max_chars) const {
  std::string wanted(name);
  truncate_chars(wanted, max_chars);
  const bool always_numbered =
      std::find(kNumberedNames.begin(), kNumberedNames.end(), wanted) != kNumberedNames.end();
  // The set holds views into the tracks' own names, so the track list must not change while it is
  // in use. The comparison is exact: "bass" is free while "Bass" is taken.
  std::unordered_set<std::string_view> taken;
  for (const track::Track& t : tracks) taken.insert(t.name);
  if (!wanted.empty() && !taken.contains(wanted) && !always_numbered) return wanted;

  // A cut base leaves room for the number, so each number gives its own name.
  std::string candidate;
  // The tracks hold at most tracks.size() different names, so one more candidate than that is
  // enough to find a free one. With "Audio 1" and "Audio 2" present, the third pass settles on
  // "Audio 3".
  for (std::uint64_t n = 1; n <= tracks.size() + 1; ++n) {
    std::string number(1, ' ');  // not " " + string: GCC 12 warns falsely (-Wrestrict) there
    number += std::to_string(n);
    candidate = fit_with_suffix(wanted, number, max_chars);
    if (!taken.contains(candidate)) break;
  }
  return candidate;
}

// The name and colour are worked out while the new track is still outside the list, so it neither
// competes with itself for a name nor counts towards its own colour.
TrackId Session::add_track(track::TrackKind kind, mixer::ChannelFormat format, std::optional<std::string> name,
                           std::size_t max_chars) {
  const TrackId id{alloc()};
  const std::string base = name ? std::move(*name) : std::string(default_track_name(kind));
  const Rgb color = kind == track::TrackKind::Master ? kMasterGrey : next_track_color();
  track::Track t = track::Track::create(id, unique_track_name(base, max_chars), kind, format, color);
  if (kind == track::TrackKind::Midi || kind == track::TrackKind::Instrument) {
    t.instrument = mixer::Insert::create("deruro");
  }
  if (kind == track::TrackKind::Master) {
    t.mixer.input = mixer::Route{mixer::Route::Main{}};
    t.mixer.output = mixer::Route{mixer::Route::Main{}};
    tracks.push_back(std::move(t));
    return id;
  }
  // Other kinds go in just before the first master, which keeps a master at the bottom of the
  // list. Indexes from that point on shift by one, so callers should hold ids and not positions.
  std::size_t position = tracks.size();
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i].kind == track::TrackKind::Master) {
      position = i;
      break;
    }
  }
  tracks.insert(position, std::move(t));
  return id;
}

// A name already in use, ignoring ASCII case, returns that bus and spends no id. The format asked
// for is then ignored, so the caller may get a bus of another format.
BusId Session::add_bus(std::string name, mixer::ChannelFormat format) {
  if (const mixer::Bus* existing = bus_by_name(name)) return existing->id;
  const BusId id{alloc()};
  busses.push_back(mixer::Bus{id, std::move(name), format});
  return id;
}

std::uint64_t Session::add_marker(std::string name, markers::MarkerKind kind, std::int64_t start, std::int64_t end) {
  const std::uint64_t id = alloc();
  std::uint32_t highest = 0;
  for (const markers::MarkerEntry& m : markers) highest = std::max(highest, m.number);
  // Numbers continue from the highest, so gaps stay open: 1, 2 and 5 are followed by 6. At the top
  // of the range the number stays put, since adding one would wrap to 0.
  const std::uint32_t number = highest == std::numeric_limits<std::uint32_t>::max() ? highest : highest + 1;
  markers::MarkerEntry marker;
  marker.id = id;
  marker.number = number;
  marker.name = std::move(name);
  marker.kind = kind;
  marker.start = start;
  marker.end = std::max(end, start);
  marker.ruler = 1;
  markers.push_back(std::move(marker));
  // Keeps the list ordered by start. Being stable, the sort places the new marker after those
  // already at the same position.
  std::stable_sort(markers.begin(), markers.end(),
                   [](const markers::MarkerEntry& a, const markers::MarkerEntry& b) { return a.start < b.start; });
  return id;
}

// The counter is checked first because add_track returns a plain id and has no way to report that
// none is left.
std::optional<TrackId> Session::try_add_track(track::TrackKind kind, mixer::ChannelFormat format,
                                              std::optional<std::string> name) {
  if (!ids_left()) return std::nullopt;
  return add_track(kind, format, std::move(name));
}

// The name is looked up before an id is requested, so an existing bus is still returned when the
// counter has run out.
std::optional<BusId> Session::try_add_bus(std::string name, mixer::ChannelFormat format) {
  if (const mixer::Bus* existing = bus_by_name(name)) return existing->id;
  const auto id = try_alloc();
  if (!id) return std::nullopt;
  busses.push_back(mixer::Bus{BusId{*id}, std::move(name), format});
  return BusId{*id};
}

std::optional<std::uint64_t> Session::try_add_marker(std::string name, markers::MarkerKind kind, std::int64_t start,
                                                     std::int64_t end) {
  if (!ids_left()) return std::nullopt;
  return add_marker(std::move(name), kind, start, end);
}

}  // namespace davud_model::session
