/*
 * Turns a key press with its modifiers into a built-in command, and reports whether the press was
 * used. fixed() sorts the modifiers into one class, then tries its key branches from top to
 * bottom; the first match either acts or hands over to a helper such as digits() or arrows().
 * Helpers read the session to build JSON parameters, then issue commands by id through app.run. A
 * false result means that nothing here took the key, so the caller can offer it elsewhere.
 */
#include "davud/ui/frame/fixed_keys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "davud/model/automation_param.h"
#include "davud/model/track_height.h"
#include "davud/ui/edit_window/picked_removal.h"
#include "davud/ui/frame/hosts_edit_window.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/frame/shortcut_keys.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/toolbar/strip.h"

namespace davud_ui::shortcuts {

namespace {

using Json = nlohmann::ordered_json;
using davud_model::session::EditMode;

// At most one of these is true for a given press. Combinations such as command with alt, or alt
// with shift, set none of them, so a branch wanting those must test the raw modifiers.
struct Classes {
  bool plain;
  bool shift;
  bool alt;
  bool cmd;
  bool cmd_shift;
};

Classes classes_of(const Modifiers& m, bool apple) {
  // Control blocks the command classes only on Apple. Elsewhere command with ctrl still counts as
  // cmd, while plain, shift and alt refuse ctrl on every platform.
  const bool apple_ctrl = apple && m.ctrl;
  return Classes{
      .plain = !m.command && !m.alt && !m.ctrl && !m.shift,
      .shift = m.shift && !m.command && !m.alt && !m.ctrl,
      .alt = m.alt && !m.command && !m.ctrl && !m.shift,
      .cmd = m.command && !m.alt && !m.shift && !apple_ctrl,
      .cmd_shift = m.command && m.shift && !m.alt && !apple_ctrl,
  };
}

// A failure is dropped here and leaves app.status as it was; run_status() is the variant that
// shows it.
void run(SoundApp& app, std::string_view id, Json params = Json::object()) { (void)app.run(id, params); }

// A command whose error becomes the status text.
void run_status(SoundApp& app, std::string_view id, Json params = Json::object()) {
  if (auto done = app.run(id, params); !done) app.status = done.error();
}

// A translation lacking %N is shown unchanged, and only the first %N is replaced.
std::string no_marker_text(int number) {
  std::string text(i18n::tr("There is no marker %N"));
  if (const std::size_t at = text.find("%N"); at != std::string::npos) text.replace(at, 2, std::to_string(number));
  return text;
}

bool playing(const SoundApp& app) { return app.engine.transport().playing; }

// The cursor is the start of the selection, so with a range selected it is the left edge.
std::int64_t cursor(const SoundApp& app) { return app.engine.session().edit.selection.start; }

bool timeline_shown(const SoundApp& app) {
  return app.state.window == state::MainWindow::Edit || app.state.mix_separate;
}

Json all_track_ids(const SoundApp& app) {
  Json ids = Json::array();
  for (const auto& track : app.engine.session().tracks) ids.push_back(track.id.value);
  return ids;
}

// Samples for `points` screen points at the current zoom, at least 1, saturating.
std::int64_t samples_for(const SoundApp& app, double points) {
  // The floor keeps a zero or tiny zoom from collapsing the step: 10 points at 0.01 samples per
  // point round to 0, which the last line lifts to 1.
  const double zoom = std::max(app.engine.session().edit.zoom.samples_per_px, 0.01);
  const double product = std::round(points * zoom);
  // Written as a negated less-than so that NaN saturates too. The bound lies just under the 64-bit
  // maximum, which keeps the cast below defined.
  if (!(product < 9.2e18)) return std::numeric_limits<std::int64_t>::max();
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(product));
}

// Any overflow yields the maximum, which is right only for a positive b. The callers here add 1 or
// a result of samples_for(), which is at least 1.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return std::numeric_limits<std::int64_t>::max();
  return out;
}

// The cycle runs ripple, free_move, place_at, grid and back to ripple. With edit.ripple_lock set,
// the step after grid skips ripple and lands on free_move.
std::string next_mode(const SoundApp& app) {
  const auto& edit = app.engine.session().edit;
  switch (edit.edit_mode) {
    case EditMode::Ripple: return "free_move";
    case EditMode::FreeMove: return "place_at";
    case EditMode::PlaceAt: return grid_mode(app);
    case EditMode::Grid:
    case EditMode::GridRelative: return edit.flag("edit.ripple_lock") ? "free_move" : "ripple";
  }
  return "free_move";
}

// Must be called before the command runs, because it picks the button from the state the press is
// about to change: while playing, stop flashes.
void transport_flash(SoundApp& app) { app.toolbar->key_flash = playing(app) ? "transport.stop" : "transport.play"; }

bool space(SoundApp& app, const Classes& c) {
  if (c.plain || c.shift) {
    transport_flash(app);
    run(app, c.plain ? "transport.toggle" : "transport.half_speed");
    return true;
  }
  if (c.cmd) {
    run(app, "transport.pause");
    return true;
  }
  if (c.alt) {
    run(app, "transport.play", Json{{"from", cursor(app)}});
    return true;
  }
  return false;
}

// Plain recalls a marker, cmd moves or adds one at the cursor, and alt with 1 to 4 picks an edit
// mode. The key must lie in Num0 to Num9, since its value is found by subtraction.
bool digits(SoundApp& app, Key key, const Classes& c) {
  const int n = static_cast<int>(key) - static_cast<int>(Key::Num0);
  if (c.plain || c.cmd) {
    // The 0 key stands for marker 10, so markers 1 to 10 are reachable.
    const int number = n == 0 ? 10 : n;
    const auto& markers = app.engine.session().markers;
    const bool exists = std::any_of(markers.begin(), markers.end(),
                                    [&](const auto& marker) { return marker.number == static_cast<unsigned>(number); });
    if (c.plain) {
      if (auto done = app.run("markers.recall", Json{{"number", number}}); !done) {
        // The user pressed a number: say which marker is missing, not what the command was given.
        app.status = exists ? done.error() : no_marker_text(number);
      }
      return true;
    }
    if (exists) {
      // An existing number is moved to the cursor instead of being added a second time.
      run_status(app, "markers.edit", Json{{"number", number}, {"at", cursor(app)}});
    } else {
      run_status(app, "markers.add", Json{{"at", cursor(app)}, {"number", number}});
    }
    return true;
  }
  if (c.alt && n >= 1 && n <= 4) {
    constexpr std::array<std::string_view, 3> kModes = {"ripple", "free_move", "place_at"};
    // Alt+1 to alt+3 index the table at n - 1, so alt+3 gives place_at. Alt+4 has no entry and
    // asks grid_mode() which of the two grid modes applies.
    mode_key(app, n <= 3 ? std::string(kModes[static_cast<std::size_t>(n - 1)]) : grid_mode(app));
    return true;
  }
  return false;
}

// Modifiers are not looked at here; fixed() acts on the result only for a plain press, so the same
// letter with a modifier goes on to later branches.
std::optional<std::string_view> tool_letter(Key key) {
  switch (key) {
    case Key::H: return "hand_tool";
    case Key::I: return "selector";
    case Key::J: return "trim";
    case Key::K: return "scrub_tool";
    case Key::Q: return "pencil";
    case Key::Y: return "zoom";
    case Key::B: return "split";
    case Key::V: return "smart";
    case Key::F5: return "zoom";
    case Key::F6: return "trim";
    case Key::F7: return "selector";
    case Key::F8: return "hand_tool";
    case Key::F9: return "scrub_tool";
    case Key::F10: return "pencil";
    default: return std::nullopt;
  }
}

bool arrows(SoundApp& app, Key key, const Classes& c) {
  const bool right = key == Key::Right;
  // While the pointer is over the piano roll these presses are left unused, so false goes back to
  // the caller.
  if ((c.plain || c.shift || c.cmd_shift) && timeline_shown(app) && !piano_roll_has_pointer(app)) {
    move_cursor(app, right, c.shift, c.cmd_shift);
    return true;
  }
  if (c.alt) {
    // Scrolls by an eighth of the visible width: a timeline 800 wide moves by 100, negative for
    // left.
    const double eighth = static_cast<double>(app.edit_layout.timeline_width()) / 8.0;
    run(app, "view.scroll", Json{{"by_px", right ? eighth : -eighth}});
    return true;
  }
  return false;
}

}  // namespace

// Reads a key's printed name as a number, with one leading plus allowed, so "+7" gives 7. Zero is
// also the answer for an empty name, a non-digit or a value above 255, so callers can't tell those
// from the 0 key.
std::uint8_t digit(Key key) {
  std::string_view name = key_name(key);
  if (name.starts_with('+')) name.remove_prefix(1);
  if (name.empty()) return 0;
  unsigned value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so a long name can't overflow the running value.
    if (value > 255) return 0;
  }
  return static_cast<std::uint8_t>(value);
}

// A grid mode already in use wins; the edit.relative_grid flag decides only when the session is in
// one of the free modes.
std::string grid_mode(const SoundApp& app) {
  const auto& edit = app.engine.session().edit;
  if (edit.edit_mode == EditMode::GridRelative) return "relative_grid";
  if (edit.edit_mode == EditMode::Grid) return "grid";
  return edit.flag("edit.relative_grid") ? "relative_grid" : "grid";
}

void mode_key(SoundApp& app, std::string_view mode) {
  run(app, "edit.mode", Json{{"mode", std::string(mode)}});
}

// With a step of 480 and a selection of 1000 to 2000, extending right gives 1000 to 2480 and
// extending left gives 520 to 2000. Without extend the selection collapses to the new point.
void move_cursor(SoundApp& app, bool right, bool extend, bool to_grid) {
  const auto& session = app.engine.session();
  const std::int64_t s = session.edit.selection.start;
  const std::int64_t e = session.edit.selection.end;
  const std::int64_t step = samples_for(app, 10.0);
  // Only a rightward extension works from the end of the selection; the other moves start from its
  // left edge.
  const std::int64_t base = right && extend ? e : s;
  std::int64_t p = 0;
  if (to_grid && right) {
    const std::int64_t span = samples_for(app, 4000.0);
    const auto lines = session.grid_lines(saturating_add(base, 1), saturating_add(base, span), 4);
    // The search keeps only lines strictly past base. If the span holds none, p stays at base and
    // the cursor doesn't jump.
    const auto after = std::find_if(lines.begin(), lines.end(), [&](std::int64_t line) { return line > base; });
    p = after == lines.end() ? base : *after;
  } else if (to_grid) {
    // Searching from s - 1 lets a cursor already sitting on a line reach an earlier one.
    p = session.grid_line_at_or_before_excluding(std::max<std::int64_t>(0, s - 1), {});
  } else {
    // The comparison guards the subtraction against underflow. A result below zero, such as 100 -
    // 480, is raised to 0 afterwards.
    p = right ? saturating_add(base, step) : (s > std::numeric_limits<std::int64_t>::min() + step ? s - step : 0);
  }
  p = std::max<std::int64_t>(p, 0);
  std::int64_t start = p;
  std::int64_t end = p;
  if (extend && right) {
    start = s;
    end = std::max(p, s);
  } else if (extend) {
    start = std::min(p, e);
    end = e;
  }
  run(app, "edit.select", Json{{"start", start}, {"end", end}});
  // During playback a move changes the selection but leaves the transport where it is.
  if (!extend && !playing(app)) run(app, "transport.locate", Json{{"at", p}});
}

// Works on the selected tracks, or on all tracks when none is selected. If every target already
// has the wanted height they go to "3", otherwise all go to the wanted one, so a mixed group is
// first made equal.
void toggle_height(SoundApp& app, bool tallest) {
  const auto& session = app.engine.session();
  std::vector<davud_model::TrackId> targets = session.edit.selected_tracks;
  if (targets.empty()) {
    for (const auto& track : session.tracks) targets.push_back(track.id);
  }
  if (targets.empty()) return;
  const std::string wanted = tallest ? "7" : "1";
  const auto wanted_height = davud_model::track::TrackHeight::from_id(wanted);
  const bool all_there = std::all_of(targets.begin(), targets.end(), [&](davud_model::TrackId id) {
    const auto* track = session.track(id);
    // A track that can't be found, or a height id that doesn't parse, counts as not there yet, so
    // the wanted height is requested.
    return track && wanted_height && track->height == *wanted_height;
  });
  Json ids = Json::array();
  for (auto id : targets) ids.push_back(id.value);
  run(app, "track.height", Json{{"tracks", ids}, {"height", all_there ? std::string("3") : wanted}});
}

// True means a clear was attempted, even if it failed and left its error in the status. False
// means there was nothing to delete.
bool delete_selection(SoundApp& app) {
  const auto& session = app.engine.session();
  const auto& edit = session.edit;
  const bool range = !edit.selection.empty() && !edit.selected_tracks.empty();
  // Comes before the clip case: when every selected track shows automation, the range is cleared
  // even if clips are selected too. One track with another view sends the press on to the clips.
  if (range && std::all_of(edit.selected_tracks.begin(), edit.selected_tracks.end(), [&](auto id) {
        const auto* track = session.track(id);
        return track && davud_model::automation::AutoParam::parse(track->view).has_value();
      })) {
    run_status(app, "edit.clear");
    return true;
  }
  if (!edit.selected_clips.empty()) {
    Json clips = Json::array();
    std::vector<std::uint64_t> tracks;
    for (auto id : edit.selected_clips) {
      clips.push_back(id.value);
      if (auto found = session.find_clip(id)) tracks.push_back(found->track.value);
    }
    // unique() drops only neighbouring repeats, hence the sort: clips on tracks 5, 2, 5 give 2, 5.
    std::sort(tracks.begin(), tracks.end());
    tracks.erase(std::unique(tracks.begin(), tracks.end()), tracks.end());
    run_status(app, "edit.clear", Json{{"clips", clips}, {"tracks", tracks}, {"start", 0}});
    return true;
  }
  if (range) {
    run_status(app, "edit.clear");
    return true;
  }
  return false;
}

// Branch order matters, as digits, arrows and space return their helper's answer at once and never
// reach the branches below.
bool fixed(SoundApp& app, Key key, const Modifiers& modifiers, bool apple) {
  const Classes c = classes_of(modifiers, apple);
  if (key == Key::Space) return space(app, c);
  if (key == Key::Home && c.plain) {
    run(app, "transport.rtz");
    return true;
  }
  if ((key == Key::PageUp || key == Key::PageDown) && c.plain) {
    const Json ids = all_track_ids(app);
    // With no tracks the command is skipped, yet the key still counts as used.
    if (!ids.empty()) run(app, key == Key::PageUp ? "track.height_up" : "track.height_down", Json{{"tracks", ids}});
    return true;
  }
  if (key == Key::Backtick && (c.plain || c.shift)) {
    toggle_height(app, c.shift);
    return true;
  }
  if (key == Key::Minus && c.plain && !piano_roll_has_pointer(app)) {
    run(app, "view.zoom_out");
    return true;
  }
  if ((key == Key::Plus || key == Key::Equals) && (c.plain || c.shift) && !piano_roll_has_pointer(app)) {
    run(app, "view.zoom_in");
    return true;
  }
  if (key >= Key::Num0 && key <= Key::Num9) return digits(app, key, c);
  if (auto tool = tool_letter(key); tool && c.plain) {
    run(app, "edit.tool", Json{{"tool", std::string(*tool)}});
    return true;
  }
  if (key == Key::P && c.cmd && !apple) {
    run(app, "window.settings");
    return true;
  }
  if (key == Key::Left || key == Key::Right) return arrows(app, key, c);
  if (key == Key::Tab && (c.plain || c.shift)) {
    run(app, "edit.tab", Json{{"back", c.shift}, {"transients", true}});
    return true;
  }
  if ((key == Key::Backspace || key == Key::Delete) && timeline_shown(app)) {
    if (c.cmd) {
      run_status(app, "edit.cut");
      return true;
    }
    // The order sets priority: the piano roll may claim the key, then picked items are removed,
    // and the selection is deleted only if there were none.
    if (c.plain) return !roll_takes_delete(app) && (edit_window::input::remove_picked(frame::edit_window_host(app)) || delete_selection(app));
    return false;
  }
  if ((key == Key::Comma || key == Key::Period) && (c.plain || c.shift)) {
    const bool left = key == Key::Comma;
    if (c.plain) {
      run(app, "edit.nudge", Json{{"direction", left ? -1 : 1}});
    } else {
      run(app, left ? "edit.move_selection_left" : "edit.move_selection_right");
    }
    return true;
  }
  if ((key == Key::OpenBracket || key == Key::CloseBracket) && c.cmd) {
    run(app, "edit.tab", Json{{"back", key == Key::OpenBracket}, {"transients", false}});
    return true;
  }
  if (key == Key::P && c.alt) {
    mode_key(app, next_mode(app));
    return true;
  }
  if (key == Key::S && c.alt) {
    const auto mode = app.engine.session().edit.edit_mode;
    const bool free_modes = mode == EditMode::Ripple || mode == EditMode::FreeMove || mode == EditMode::PlaceAt;
    // Switches between free and grid editing. Leaving a grid mode goes to free_move, whichever
    // free mode was active before.
    mode_key(app, free_modes ? grid_mode(app) : std::string("free_move"));
    return true;
  }
  // Alt with shift fits none of the classes, so it is worked out from the raw modifiers under the
  // same Apple control rule.
  const bool alt_shift = modifiers.alt && modifiers.shift && !modifiers.command && !(apple && modifiers.ctrl);
  if (key == Key::S && (c.shift || c.cmd_shift || alt_shift)) {
    run_status(app, "edit.separate");
    return true;
  }
  return false;
}

}  // namespace davud_ui::shortcuts
