/*
 * Works out which tracks a click selects and which ones a height change affects. The selection
 * functions only compute lists from the session; click_track and select_track_groups then send the
 * result through the host as one "edit.select" command. Results come back in session order,
 * whatever order the tracks were gathered in.
 */
#include "davud/ui/selection/track_select.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>

namespace davud_ui::edit_window::tracks {

namespace {

using davud_model::track::Track;
using davud_model::track::TrackKind;

// Bounds the walk up the folders, so folders that contain each other cannot loop forever.
constexpr int kMaxFolderLevels = 64;

bool contains(const std::vector<TrackId>& list, TrackId id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// Stable by position in the session's track list; unknown ids last.
void sort_by_session(const Session& session, std::vector<TrackId>& ids) {
  const auto key = [&](TrackId id) {
    return session.track_index(id).value_or(std::numeric_limits<std::size_t>::max());
  };
  std::stable_sort(ids.begin(), ids.end(), [&](TrackId a, TrackId b) { return key(a) < key(b); });
}

}  // namespace

bool in_edit_window(const Session& session, const davud_model::track::Track& track) noexcept {
  // Only the track's own hidden flag counts; for the folders above it, being open is what matters.
  if (track.hidden) return false;
  const davud_model::track::Track* current = &track;
  for (int level = 0; level < kMaxFolderLevels; ++level) {
    if (!current->folder) return true;
    const auto* folder = session.track(*current->folder);
    // A folder id that leads to no track is treated as no folder, so the track stays visible.
    if (folder == nullptr) return true;
    if (!folder->folder_open) return false;
    current = folder;
  }
  return false;
}

bool shown_in(const Session& session, const davud_model::track::Track& track, Place place) noexcept {
  switch (place) {
    case Place::EditWindow:
      return in_edit_window(session, track);
    case Place::TrackList:
      return true;
    case Place::Mixer:
      return !track.hidden && track.kind != TrackKind::Video;
  }
  return false;
}

std::vector<TrackId> clicked_selection(const Session& session, TrackId t, const Modifiers& modifiers, Place place) {
  std::vector<TrackId> order;
  for (const auto& track : session.tracks) {
    if (shown_in(session, track, place)) order.push_back(track.id);
  }
  // Works on a copy; the session changes only when the command runs.
  std::vector<TrackId> sel = session.edit.selected_tracks;
  const auto position = [&](TrackId id) -> std::optional<std::size_t> {
    const auto it = std::find(order.begin(), order.end(), id);
    if (it == order.end()) return std::nullopt;
    return static_cast<std::size_t>(it - order.begin());
  };

  bool done = false;
  // Toggles one track and may leave the selection empty.
  if (modifiers.command) {
    if (contains(sel, t)) {
      std::erase(sel, t);
    } else {
      sel.push_back(t);
    }
    done = true;
  } else if (modifiers.shift) {
    const auto j = position(t);
    std::optional<std::size_t> anchor;
    std::size_t best = 0;
    if (j) {
      // The anchor is the nearest selected track shown in this place. With the click at position 3
      // and selected tracks at 0 and 4, the distances are 3 and 1, so 4 is the anchor. On a tie
      // the earlier one in the selection wins.
      for (const TrackId id : sel) {
        const auto k = position(id);
        if (!k) continue;
        const std::size_t distance = *k > *j ? *k - *j : *j - *k;
        if (!anchor || distance < best) {
          anchor = k;
          best = distance;
        }
      }
    }
    if (j && anchor) {
      // The range is added to the selection, which keeps what it already had. Both ends are
      // included.
      for (std::size_t i = std::min(*j, *anchor); i <= std::max(*j, *anchor); ++i) {
        if (!contains(sel, order[i])) sel.push_back(order[i]);
      }
      done = true;
    }
  }
  // A plain click lands here, and so does a shift click without an anchor: the clicked track alone
  // is selected.
  if (!done) sel = {t};
  sort_by_session(session, sel);
  return sel;
}

// Joins the members of the groups that contain the track itself; groups reached only through
// another member are not followed.
std::vector<TrackId> group_selection(const Session& session, TrackId t) {
  std::vector<TrackId> sel = {t};
  for (const auto& group : session.groups) {
    if (!contains(group.members, t)) continue;
    for (const TrackId member : group.members) {
      if (!contains(sel, member)) sel.push_back(member);
    }
  }
  sort_by_session(session, sel);
  return sel;
}

nlohmann::ordered_json exact_select(const std::vector<TrackId>& tracks) {
  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  for (const TrackId id : tracks) ids.push_back(id.value);
  return nlohmann::ordered_json{{"tracks", std::move(ids)}, {"exact", true}};
}

void click_track(GestureHost& host, TrackId t, const Modifiers& modifiers, Place place) {
  // Has to be tested first, since clicked_selection would treat the pair as a plain command click.
  if (modifiers.shift && modifiers.command) {
    select_track_groups(host, t);
    return;
  }
  (void)host.run("edit.select", exact_select(clicked_selection(host.engine().session(), t, modifiers, place)));
}

void select_track_groups(GestureHost& host, TrackId t) {
  (void)host.run("edit.select", exact_select(group_selection(host.engine().session(), t)));
}

// Explicit tracks are always included. Alt adds the tracks visible in the edit window, or with
// shift the selected ones instead.
std::vector<TrackId> height_targets(const Session& session, const Modifiers& modifiers,
                                    const std::vector<TrackId>& explicit_tracks) {
  std::vector<TrackId> out;
  for (const auto& track : session.tracks) {
    bool include = contains(explicit_tracks, track.id);
    if (!include && modifiers.alt) {
      include = modifiers.shift ? contains(session.edit.selected_tracks, track.id) : in_edit_window(session, track);
    }
    if (include) out.push_back(track.id);
  }
  return out;
}

}  // namespace davud_ui::edit_window::tracks
