#pragma once
// Selecting tracks by clicking their names: one rule for the edit window's
// headers, the track list and the mixer strips, which differ only in which
// tracks they show (a Shift-click extends over the shown tracks in their
// order). Also which tracks a height change applies to. Selection always
// goes through "edit.select" with "exact", so it never makes an undo step
// and only commands change the document.

#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/ids.h"
#include "davud/model/session.h"
#include "davud/ui/app/gesture_host.h"

namespace davud_ui::edit_window::tracks {

using davud_model::TrackId;
using davud_model::session::Session;

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool command = false;  // Ctrl on this platform
};

// Where the click happens: decides which tracks count as shown.
enum class Place { EditWindow, TrackList, Mixer };

// Not hidden and every enclosing folder open (a missing folder ends the
// chain as shown; more than 64 levels count as not shown).
bool in_edit_window(const Session& session, const davud_model::track::Track& track) noexcept;
bool shown_in(const Session& session, const davud_model::track::Track& track, Place place) noexcept;

// The selection a click on track t leaves: toggle with command, range from
// the nearest selected shown track with Shift, else t alone; in session order.
std::vector<TrackId> clicked_selection(const Session& session, TrackId t, const Modifiers& modifiers, Place place);
// t with the members of every group that holds it, in session order.
std::vector<TrackId> group_selection(const Session& session, TrackId t);
// {"tracks": [...], "exact": true}
nlohmann::ordered_json exact_select(const std::vector<TrackId>& tracks);

// The click: Shift with command selects the groups, else clicked_selection;
// one "edit.select" through the host's command path.
void click_track(GestureHost& host, TrackId t, const Modifiers& modifiers, Place place);
void select_track_groups(GestureHost& host, TrackId t);

// The tracks a height change applies to, in session order: the explicit
// ones, and with Alt the selected ones (Shift held) or every shown one.
std::vector<TrackId> height_targets(const Session& session, const Modifiers& modifiers,
                                    const std::vector<TrackId>& explicit_tracks);

}  // namespace davud_ui::edit_window::tracks
