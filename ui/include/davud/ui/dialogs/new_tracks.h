#pragma once
// The New Tracks dialog: rows that each read like a sentence ("Create 2 new
// Stereo Audio Track Name: Guitar"), their operations, the keys that insert,
// remove and change rows, and the body that returns "track.new"'s parameters.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/ui/kit.h"

namespace davud_ui::dialogs::new_tracks {

inline constexpr std::size_t kMaxTracks = 128;

struct NewTrackRow {
  std::string format = "Mono";
  std::string kind = "audio";
  std::string name = "Audio";
  std::uint64_t id = 0;
  std::uint32_t count = 1;
  friend bool operator==(const NewTrackRow&, const NewTrackRow&) = default;
};

// A key the dialog handles: an arrow with the command modifier.
enum class Arrow : std::uint8_t { Up, Down, Left, Right };

struct NewTracks {
  std::vector<NewTrackRow> rows{NewTrackRow{}};
  std::size_t current = 0;
  std::uint64_t next_id = 1;
  bool focus = true;

  // A default row below `index`; nothing at 128 rows or for a row that is not there.
  void insert_after(std::size_t index);
  // Removes row `index`; never the last one.
  void remove(std::size_t index);
  // One key press with the command modifier held; true when the dialog
  // handled it (and so takes it from the fields); `changed` is raised by an
  // insertion or a removal.
  bool key(Arrow arrow, bool shift, bool alt, bool& changed);
  // The sum of the counts, saturating.
  std::uint64_t total() const;
  // {"rows": [...]} for "track.new".
  nlohmann::ordered_json params() const;

  friend bool operator==(const NewTracks&, const NewTracks&) = default;
};

// Whether rows of that kind send a channel format (a text that names no kind does).
bool has_format(std::string_view kind);
// The default name of a kind; none for a text that names no kind.
std::optional<std::string_view> default_label(std::string_view kind);
// The kind's label in the row's list ("Audio Track" for a text that names no kind).
std::string_view kind_label(std::string_view kind);
// Changes the kind; an untouched default name follows it.
void set_new_track_kind(std::string& kind, std::string& name, std::string_view new_kind);
nlohmann::ordered_json row_params(const NewTrackRow& row);

// Draws the rows and the button row; the parameters when the user confirmed
// this frame. The format and type boxes open their lists as outside menus.
std::optional<nlohmann::ordered_json> show(davud_kit::ui::Context& kit, NewTracks& state, bool enter);

}  // namespace davud_ui::dialogs::new_tracks
