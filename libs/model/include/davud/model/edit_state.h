#pragma once
// The per-project edit and view state every session carries: tool and edit
// mode, selections, playhead, grid and nudge, counters, zoom, rulers, the
// transport, recording, monitoring and editing options, and two open stores:
// named switches (`flags`) and named numbers (`values`).

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "davud/json/codec.h"
#include "davud/model/ids.h"
#include "davud/model/zoom.h"
#include "davud/time/format.h"
#include "davud/time/grid.h"
#include "davud/time/units.h"

namespace davud_model::session {

enum class Tool : std::uint8_t {
  Zoom,
  Trim,
  Selector,
  HandTool,
  ScrubTool,
  Pencil,
  Smart,
  Split,
  TimePoint,
  TimeAnchor,
  TimeStretch,
};

enum class EditMode : std::uint8_t {
  Ripple,
  FreeMove,
  PlaceAt,
  Grid,
  GridRelative,
};

// The variant name: the JSON and text form ("HandTool", "GridRelative").
std::string_view name(Tool tool) noexcept;
std::string_view name(EditMode mode) noexcept;

// Command and UI ids, compared after ASCII lower-casing, without trimming:
// "hand_tool" gives HandTool; "rel_grid" gives GridRelative. None otherwise.
std::optional<Tool> tool_from_id(std::string_view id) noexcept;
std::optional<EditMode> edit_mode_from_id(std::string_view id) noexcept;

// TimePoint, TimeAnchor and TimeStretch: the three retime tools.
bool is_retime(Tool tool) noexcept;

// Playback goes round a loop only when it is longer than this many frames: a
// shorter one (a slip of the mouse) plays straight on, and recording over
// it makes one straight take.
inline constexpr std::uint64_t kShortestLoop = 64;

// Whether playback goes round the loop [start, end).
constexpr bool goes_round(std::uint64_t start, std::uint64_t end) noexcept {
  return end > start && end - start > kShortestLoop;
}
constexpr bool goes_round(davud_time::Range loop) noexcept {
  return loop.start < loop.end &&
         static_cast<std::uint64_t>(loop.end) - static_cast<std::uint64_t>(loop.start) > kShortestLoop;
}

struct EditState {
  Tool tool = Tool::Smart;
  EditMode edit_mode = EditMode::FreeMove;
  davud_time::Range selection{};
  std::vector<TrackId> selected_tracks;
  std::vector<ClipId> selected_clips;
  std::vector<SourceId> selected_sources;
  std::int64_t playhead = 0;
  davud_time::grid::GridValue grid = davud_time::grid::Note{davud_time::grid::NoteValue::Sixteenth, false, false};
  davud_time::grid::GridValue nudge = davud_time::grid::Seconds{1.0};
  bool grid_follow_main = false;
  bool nudge_follow_main = false;
  bool grid_clips_markers = false;
  bool grid_lines = true;
  davud_time::format::TimeFormat main_counter = davud_time::format::TimeFormat::MinSecs;
  std::optional<davud_time::format::TimeFormat> sub_counter = davud_time::format::TimeFormat::Samples;
  ZoomState zoom{};
  std::optional<ZoomToggle> zoom_toggle;
  std::vector<std::string> rulers = {"bars_beats", "min_secs", "tempo", "markers"};
  bool link_play_selection = true;
  bool link_track_selection = false;
  bool cursor_follows_playback = false;
  bool loop_playback = false;
  bool pre_post_roll = false;
  std::int64_t pre_roll = 96'000;
  std::int64_t post_roll = 96'000;
  bool tab_to_attack = false;
  bool automation_follows_edit = true;
  bool markers_follow_edit = false;
  bool layered_editing = false;
  bool mirrored_midi = false;
  bool click = false;
  bool countoff = false;
  std::uint32_t countoff_bars = 2;
  bool midi_merge = false;
  std::string record_mode = "normal";
  bool loop_record = false;
  bool punch_recording = false;
  std::string scrolling = "page";
  std::string solo_mode = "sip";
  bool pre_fader_metering = false;
  bool delay_compensation = true;
  std::string keyboard_focus = "commands";
  davud_time::Range timeline_selection{};
  // Ordered by byte-wise comparison; a name is present at most once.
  std::set<std::string> flags = {
      "view.clip.name",          "view.clip.level_line",    "waveform.peak",
      "view.clip.overlap_shadows", "view.marker.ruler_lines", "edit_view.inserts_ae",
      "edit_view.io",            "options.midi_thru",
  };
  std::map<std::string, double> values;

  // True when name is in `flags` (case-sensitive).
  bool flag(std::string_view name) const;
  // Inserts (on) or removes (off) name.
  void set_flag(std::string_view name, bool on);
  // The number stored under name when it is there and finite, else fallback.
  double value(std::string_view name, double fallback) const;

  friend bool operator==(const EditState&, const EditState&) = default;
};

}  // namespace davud_model::session

// Written as an object of all 45 keys in declaration order. Read from an
// object (older key names accepted, some keys defaulted) or an array of at
// least the first 43 values. Entries of `values` that are not finite are left
// out of the text, which reads the same as a missing entry; a grid or nudge
// step of seconds that is not finite is written as one second.
template <>
struct davud_json::Codec<davud_model::session::EditState> {
  static void write(Writer& out, const davud_model::session::EditState& value);
  static Result<davud_model::session::EditState> read(Reader& in);
};
