#pragma once
// The session: the root of a project document. One plain record holds the
// whole project and the per-session id counter from which every track, clip,
// source, video, bus, marker, group and naming scheme gets its identity.
//
// Published sessions are immutable snapshots shared between threads; a
// command changes a private copy. Copying a session shares its large members
// (tracks, clip lists, automation, MIDI sequences) until they are written and
// shares the decoded audio of its pool for good.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/json/function_ref.h"
#include "davud/json/writer.h"
#include "davud/midi/sequence.h"
#include "davud/model/auto_name.h"
#include "davud/model/band.h"
#include "davud/model/color.h"
#include "davud/model/cow.h"
#include "davud/model/edit_state.h"
#include "davud/model/ids.h"
#include "davud/model/markers.h"
#include "davud/model/mix_snapshot.h"
#include "davud/model/mixer.h"
#include "davud/model/session_error.h"
#include "davud/model/source.h"
#include "davud/model/text.h"
#include "davud/model/track.h"
#include "davud/time/format.h"
#include "davud/time/tempo.h"
#include "davud/time/timecode.h"
#include "davud/time/units.h"

namespace davud_model::session {

// The stored form's version that this program writes and the highest it reads.
inline constexpr std::uint32_t kFormatVersion = 1;

enum class BitDepthSetting : std::uint8_t { Int16, Int24, Float32 };

// "Int16", "Int24", "Float32": the JSON and debug text.
std::string_view name(BitDepthSetting depth) noexcept;

// A key change: where it starts (samples) and the key's text.
using KeySignature = std::pair<std::int64_t, std::string>;

// A clip found in the active versions, with the track that holds it.
struct FoundClip {
  const clip::Clip* clip = nullptr;
  TrackId track;
};

// Every clip of every version (active or not) of every track, in track,
// version and clip order; borrows the tracks and copies nothing.
class AllClips : public std::ranges::view_interface<AllClips> {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = clip::Clip;
    using difference_type = std::ptrdiff_t;
    using reference = const clip::Clip&;

    iterator() = default;
    iterator(const CowList<track::Track>* tracks, bool at_end);

    const clip::Clip& operator*() const;
    const clip::Clip* operator->() const { return &**this; }
    iterator& operator++();
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) {
      return a.track_ == b.track_ && a.clipset_ == b.clipset_ && a.clip_ == b.clip_;
    }

   private:
    void settle();  // moves on to the next clip that exists

    const CowList<track::Track>* tracks_ = nullptr;
    std::size_t track_ = 0;
    std::size_t clipset_ = 0;
    std::size_t clip_ = 0;
  };

  AllClips() = default;
  explicit AllClips(const CowList<track::Track>& tracks) : tracks_(&tracks) {}
  iterator begin() const { return iterator(tracks_, false); }
  iterator end() const { return iterator(tracks_, true); }

 private:
  const CowList<track::Track>* tracks_ = nullptr;
};

struct Session {
  // ---- stored members, in the order of the stored form ----
  std::uint32_t format_version = kFormatVersion;
  std::string name = "Untitled";
  davud_time::SampleRate sample_rate{};
  BitDepthSetting bit_depth = BitDepthSetting::Int24;
  davud_time::timecode::FrameRate frame_rate = davud_time::timecode::FrameRate::Fps30;
  std::int64_t timecode_start = 0;  // samples added before a position is shown as timecode
  davud_time::tempo::TempoMap tempo;
  std::vector<KeySignature> key_signatures;
  CowList<track::Track> tracks;  // display order
  std::vector<source::Source> sources;
  std::vector<source::VideoSource> videos;
  std::vector<mixer::Bus> busses;
  // The first path is the main output.
  std::vector<mixer::OutputPath> outputs = {mixer::OutputPath{"Out 1-2", 0, mixer::ChannelFormat::stereo()}};
  std::vector<markers::MarkerEntry> markers;
  std::vector<markers::Group> groups;
  std::map<std::uint64_t, AutoName> auto_names;
  EditState edit;
  std::uint64_t next_id = 1;  // the next id to hand out
  std::string comments;
  std::map<std::uint64_t, Cow<davud_midi::sequence::Sequence>> midi_originals;  // by clip id
  band::Band band;
  std::vector<mixer::MixSnapshot> mix_snapshots;
  std::map<std::string, std::string> info;
  // ---- in memory only ----
  source::SourcePool pool;                               // decoded audio by source id
  std::optional<std::filesystem::path> project_folder;   // set by the session file layer

  // ---- construction and ids ----

  // A new project: the defaults with this name and rate (taken unchanged),
  // and pre-roll and post-roll of two seconds at that rate.
  static Session create(std::string name, std::uint32_t sample_rate);

  // Hands out the next id (a stored 0 counts as 1). The counter saturates: at
  // the largest value it hands out that value again.
  std::uint64_t alloc() noexcept;
  ClipId new_clip_id() noexcept { return ClipId{alloc()}; }
  // The same step, refused (none, nothing changed) once handing out an id
  // would leave the counter where a stored session is no longer accepted:
  // commands use these so that no session ever holds a repeated id.
  std::optional<std::uint64_t> try_alloc() noexcept;
  // True when try_alloc would hand out an id.
  bool ids_left() const noexcept;
  std::optional<ClipId> try_new_clip_id() noexcept;

  // ---- lookups: first match in list order, or none ----
  const track::Track* track(TrackId id) const noexcept;
  std::optional<std::size_t> track_index(TrackId id) const noexcept;
  const mixer::Bus* bus(BusId id) const noexcept;
  const source::Source* source(SourceId id) const noexcept;
  const source::VideoSource* video(std::uint64_t id) const noexcept;
  const markers::MarkerEntry* marker(std::uint64_t id) const noexcept;
  const markers::Group* group(std::uint64_t id) const noexcept;
  // The first master track.
  const track::Track* master() const noexcept;
  // An exact name first, then a name equal ignoring ASCII case.
  const track::Track* track_by_name(std::string_view name) const noexcept;
  const mixer::Bus* bus_by_name(std::string_view name) const noexcept;

  // ---- clips ----
  // Searches the active versions only.
  std::optional<FoundClip> find_clip(ClipId id) const noexcept;
  // The same clip for writing: copies only the track and clip list it lies in
  // when they are shared.
  clip::Clip* find_clip_mut(ClipId id);
  AllClips all_clips() const { return AllClips(tracks); }
  // Clips whose content is audio of that source.
  auto clips_using(SourceId source) const {
    return all_clips() | std::views::filter([source](const clip::Clip& c) { return c.audio_source() == source; });
  }
  // Clips re-timed from that source, except audio clips of that very source.
  auto clips_made_from(SourceId source) const {
    return all_clips() | std::views::filter([source](const clip::Clip& c) {
             return c.retime && c.retime->original == source && c.audio_source() != source;
           });
  }
  // The latest clip end of the active versions (saturating); 0 without any.
  std::int64_t content_end() const noexcept;

  // ---- tracks, buses, markers ----
  // Not hidden and not inside a closed folder (at most 63 open folders up).
  bool track_shown(const track::Track& track) const noexcept;
  // The format of the main mix: the first output path's, mono and large
  // ambisonics orders taken as stereo.
  mixer::ChannelFormat main_format() const noexcept;
  Rgb next_track_color() const noexcept;
  // The name, or the name with a number after it, that no track bears; never
  // longer than max_chars characters (the name is cut to leave the number).
  std::string unique_track_name(std::string_view name, std::size_t max_chars = kMaxNameChars) const;
  // Adds a track with a fresh name, the next colour and its default strip;
  // a master track goes last, any other before the first master track. The
  // name keeps at most max_chars characters, its number included.
  TrackId add_track(track::TrackKind kind, mixer::ChannelFormat format, std::optional<std::string> name = {},
                    std::size_t max_chars = kMaxNameChars);
  // The bus named so (ignoring ASCII case), or a new one.
  BusId add_bus(std::string name, mixer::ChannelFormat format);
  // Adds a marker with the next marker number and keeps the list in start order.
  std::uint64_t add_marker(std::string name, markers::MarkerKind kind, std::int64_t start, std::int64_t end);
  // The same additions, refused (none, nothing changed) when the id counter
  // is exhausted (see try_alloc).
  std::optional<TrackId> try_add_track(track::TrackKind kind, mixer::ChannelFormat format,
                                       std::optional<std::string> name = {});
  std::optional<BusId> try_add_bus(std::string name, mixer::ChannelFormat format);
  std::optional<std::uint64_t> try_add_marker(std::string name, markers::MarkerKind kind, std::int64_t start,
                                              std::int64_t end);

  // ---- grid and positions, bound to this session's settings ----
  // The edit state's value "feet_frames.start", truncated; 0 when missing or not finite.
  std::int64_t feet_frames_start() const noexcept;
  std::string format_position(std::int64_t position, davud_time::format::TimeFormat format) const;
  std::expected<std::int64_t, davud_time::TimeError> parse_position(std::string_view text,
                                                                    davud_time::format::TimeFormat format) const;
  // Ascending positions p with from <= p < to, at most max of them.
  std::vector<std::int64_t> grid_lines(std::int64_t from, std::int64_t to, std::size_t max) const;
  std::int64_t snap_to_grid(std::int64_t position) const;
  std::int64_t snap_to_grid_excluding(std::int64_t position, std::span<const ClipId> excluded) const;
  std::int64_t grid_line_at_or_before(std::int64_t position) const;
  std::int64_t grid_line_at_or_before_excluding(std::int64_t position, std::span<const ClipId> excluded) const;
  // Clip edges of the shown tracks' active versions (leaving out the
  // excluded clips) and marker positions, in walk order, for which keep(p) is true.
  std::vector<std::int64_t> clip_marker_grid_points(std::span<const ClipId> excluded,
                                                    davud_json::FunctionRef<bool(std::int64_t)> keep) const;

  // ---- stored form ----
  // The session as pretty JSON text (two-space indent, no final line break).
  std::expected<std::string, SessionError> to_json() const;
  // The same serialization into any writer (a byte count, for one).
  void write_json(davud_json::Writer& out) const;
  // Reads, repairs and validates a session text.
  static std::expected<Session, SessionError> from_json(std::string_view text);

  // ---- repair and validation after reading ----
  void sanitize();
  std::expected<void, SessionError> validate() const;
  // Rewrites track views and edit flags of earlier sessions to current names.
  void adopt_earlier_names();
  // Drops the naming schemes that no clip (of any version) refers to.
  void prune_auto_names();

  // ---- what the stored form can hold ----
  // True when every position outside the tracks that repair bounds (markers,
  // key signatures, stored performances, the timecode start) lies within
  // -2^40 to 2^40, so that saving and reopening keeps it where it is.
  bool storable_outside_tracks() const;

  friend bool operator==(const Session&, const Session&) = default;
};

// The same for one track: its clips (start, length, hit point, level points,
// offset, notes) and its automation points, in every version.
bool storable(const track::Track& track);

// Success when no id occurs twice; else Other "duplicate <kind> id <id>" for
// the first repeat.
std::expected<void, SessionError> distinct(std::string_view kind, std::span<const std::uint64_t> ids);

}  // namespace davud_model::session

namespace davud_json {
template <>
struct Codec<davud_model::session::BitDepthSetting> {
  static void write(Writer& out, const davud_model::session::BitDepthSetting& value);
  static Result<davud_model::session::BitDepthSetting> read(Reader& in);
};
}  // namespace davud_json
