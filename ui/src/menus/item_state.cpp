/*
 * Works out, for a single menu row, whether it can be chosen and whether it carries a tick.
 * item_state is the way in: a row without a command id gets a default ItemState, any other row is
 * greyed while busy holds and otherwise asks enabled, and its tick comes from checked either way.
 * Both questions take the row's path along with the id, because rulers, mix sections, track
 * heights and consoles share one id per group and only the path tells their rows apart. Nothing
 * here changes the session or the UI state.
 */
#include "davud/ui/menus/item_state.h"

#include <algorithm>
#include <array>
#include <string>

#include "davud/engine/cmd/command.h"
#include "davud/model/session.h"
#include "davud/time/format.h"
#include "davud/ui/app_core.h"
#include "davud/ui/jobs/long_jobs.h"
#include "davud/ui/menus/menu_node.h"
#include "davud/ui/menus/tree.h"
#include "davud/ui/state/ui_requests.h"

namespace davud_ui::menus {

namespace {

using Row = std::pair<std::string_view, std::string_view>;

// Pairs a command id with the flag that ticks it. The flag's prefix matters: names starting with
// "edit_view." are also ticked through "edit_view.all" in view_flag, the others by their own flag
// alone.
constexpr std::array<Row, 15> kViewFlags = {{
    {"view.edit_mic_preamps", "edit_view.mic_preamps"},
    {"view.edit_instruments", "edit_view.instruments"},
    {"view.edit_inserts_ae", "edit_view.inserts_ae"},
    {"view.edit_inserts_fj", "edit_view.inserts_fj"},
    {"view.edit_sends_ae", "edit_view.sends_ae"},
    {"view.edit_sends_fj", "edit_view.sends_fj"},
    {"view.edit_io", "edit_view.io"},
    {"view.edit_track_color", "edit_view.track_color"},
    {"view.ruler_tempo_editor", "view.ruler.tempo_editor"},
    {"view.clip_name", "view.clip.name"},
    {"view.clip_level_line", "view.clip.level_line"},
    {"view.waveform_peak", "waveform.peak"},
    {"view.waveform_power", "waveform.power"},
    {"view.waveform_rectified", "waveform.rectified"},
    {"view.waveform_outlines", "waveform.outlines"},
}};

// Ids that are always enabled while the application is not busy. "Share
// Link..." never fails: it opens its window even before any export.
constexpr std::array<std::string_view, 6> kAlwaysEnabled = {"ui.dock",         "ui.dock.reset",     "ui.fx_add",
                                                              "ui.fx_scan_vst3", "render_fx.process", "ui.share_link"};
// Commands that would replace or leave the document, refused while recording.
constexpr std::array<std::string_view, 5> kNotWhileRecording = {"app.quit", "session.new", "session.open",
                                                                "session.close", "session.revert"};

using Options = davud_model::session::EditState;
// Pointers to members let checked read the matching bool with `edit.*member`, so a further on/off
// option needs a row here and no new branch.
constexpr std::array<std::pair<std::string_view, bool Options::*>, 13> kOptions = {{
    {"options.click", &Options::click},
    {"options.loop_record", &Options::loop_record},
    {"options.loop_playback", &Options::loop_playback},
    {"options.pre_post_roll", &Options::pre_post_roll},
    {"options.tab_to_attack", &Options::tab_to_attack},
    {"options.punch_recording", &Options::punch_recording},
    {"options.delay_compensation", &Options::delay_compensation},
    {"options.pre_fader_metering", &Options::pre_fader_metering},
    {"options.link_play_selection", &Options::link_play_selection},
    {"options.link_track_selection", &Options::link_track_selection},
    {"options.markers_follow_edit", &Options::markers_follow_edit},
    {"options.cursor_follows_playback", &Options::cursor_follows_playback},
    {"options.automation_follows_edit", &Options::automation_follows_edit},
}};

// Indexed by the numeric value of the master channel's desk, so the order has to follow that
// enumeration. Each name must also be the ending of its row's path, as checked compares the two.
constexpr std::array<std::string_view, 3> kConsoleNames = {"Kestra", "Zenk6", "Coriel"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& set, std::string_view id) {
  return std::ranges::find(set, id) != set.end();
}

// With only "edit_view.all" set, "edit_view.io" reads as on, while "waveform.peak" still needs its
// own flag.
bool view_flag(const Options& edit, std::string_view flag) {
  return edit.flag(flag) || (flag.starts_with("edit_view.") && edit.flag("edit_view.all"));
}

// Ids that the UI answers itself are settled first and never reach the command table. What remains
// must be a known command, pass that command's own test if it has one, and not be barred by a
// running recording.
bool enabled(const AppCore& core, std::string_view path, std::string_view id) {
  const auto& transport = core.engine.transport();
  // The "No Recent Projects" row carries the bare prefix as its path, so asking for something
  // after the prefix keeps that row greyed while real projects can be chosen.
  if (id == "ui.open_recent") return path.size() > kRecentPrefix.size() && path.starts_with(kRecentPrefix);
  if (id.starts_with("window.")) return true;
  if (id == "setup.preferences") return !transport.playing && !transport.recording;
  if (id.starts_with("view.mix_section")) return true;
  if (among(kAlwaysEnabled, id)) return true;
  // The same id outside "View > Track Size" falls through to the command table and follows the
  // command's own test.
  if (id == "track.height" && path.starts_with("View > Track Size")) return !core.engine.session().tracks.empty();
  // An id without an entry in the command table is greyed. An entry without an `enabled` function
  // counts as allowed at this step.
  const auto* row = davud_engine::cmd::find_command(id);
  if (!row) return false;
  if (row->enabled && !row->enabled(core.engine)) return false;
  return !(transport.recording && among(kNotWhileRecording, id));
}

// The return value says whether the id is handled here, and `checked` receives the tick. The two
// are kept apart so that a known window that is closed does not send the caller on to other
// tables; for an unknown id `checked` is left untouched.
bool window_checked(const AppCore& core, const ui_commands::Requests& requests, std::string_view id, bool& checked) {
  const UiState& ui = core.state;
  // Built anew on each call because the values are copied from the current state. Mix and Edit
  // exclude each other: any main window other than Mix ticks "window.edit".
  const std::array<std::pair<std::string_view, bool>, 19> flags = {{
      {"window.mix", ui.window == state::MainWindow::Mix},
      {"window.edit", ui.window != state::MainWindow::Mix},
      {"window.mix_separate", ui.mix_separate},
      {"window.track_list", ui.show_tracks_list},
      {"window.clip_list", ui.show_clip_list},
      {"window.clip_list_view", ui.show_clip_list},
      {"window.marker_list", ui.show_marker_list},
      {"window.big_counter", ui.show_big_counter},
      {"window.undo_history", ui.show_undo_history},
      {"window.loudness", ui.show_loudness},
      {"window.midi_editor", ui.show_midi_editor},
      {"window.minimap", ui.show_minimap},
      {"window.narrow_mix", ui.narrow_mix},
      {"window.automation", ui.show_automation},
      {"window.color_palette", ui.show_color_palette},
      {"window.disk_usage", ui.show_disk_usage},
      {"window.midi_keyboard", ui.show_midi_keyboard},
      {"window.video", ui.show_video},
      {"window.renderer", requests.show_renderer},
  }};
  for (const auto& [window, on] : flags) {
    if (window == id) {
      checked = on;
      return true;
    }
  }
  if (id == "window.config_auto_update") {
    checked = requests.config_auto_update;
    return true;
  }
  // The settings window alone is not enough: it must be open on its "appearance" tab for this row
  // to be ticked.
  if (id == "window.ui_customization") {
    checked = ui.show_settings && ui.settings_tab == "appearance";
    return true;
  }
  return false;
}

// The first branch that knows the id decides, and an id known to none is unticked. `last` is the
// row's own name within its group, such as "Samples" for a ruler row.
bool checked(const AppCore& core, const ui_commands::Requests& requests, std::string_view path, std::string_view id) {
  const auto& session = core.engine.session();
  const Options& edit = session.edit;
  const std::string_view last = last_segment(path);
  if (id == "view.ruler") {
    const std::string ruler = ruler_id(last);
    return std::ranges::find(edit.rulers, ruler) != edit.rulers.end();
  }
  // The counter holds a single format, so the row is compared for equality, unlike the rulers
  // above, where several can be shown and the list is searched.
  if (id == "view.main_counter") return ruler_id(last) == davud_time::format::id(edit.main_counter);
  if (id == "view.mix_section") {
    const std::string section = mix_section_id(last);
    return std::ranges::find(core.state.mix_views, section) != core.state.mix_views.end();
  }
  if (id == "view.track_number") return view_flag(edit, "edit_view.track_number");
  for (const auto& [command, flag] : kViewFlags) {
    if (command == id) return view_flag(edit, flag);
  }
  if (id == "edit.retime") return edit.flag("edit.retime");
  if (id == "track.height") {
    const auto height = davud_model::track::TrackHeight::from_id(last);
    // The empty check is needed because all_of is true for an empty range, which would tick every
    // valid height in a session without tracks. With tracks of mixed heights no row is ticked.
    if (!height || session.tracks.empty()) return false;
    return std::ranges::all_of(session.tracks, [&](const auto& track) { return track.height == *height; });
  }
  if (id == "track.make_inactive") {
    // Again all_of would be true for an empty selection. A selected id that finds no track also
    // leaves the row unticked.
    if (edit.selected_tracks.empty()) return false;
    return std::ranges::all_of(edit.selected_tracks, [&](const auto& track_id) {
      const auto* track = session.track(track_id);
      return track && track->inactive;
    });
  }
  if (id == "mix.console") {
    const auto* master = session.master();
    if (!master) return false;
    const auto desk = static_cast<std::size_t>(master->mixer.channel.desk);
    // The bounds test comes first so that a desk value without a name unticks the row instead of
    // reading past the array. A value of 1, for example, ticks the row whose path ends in "Zenk6".
    return desk < kConsoleNames.size() && path.ends_with(kConsoleNames[desk]);
  }
  if (bool on = false; window_checked(core, requests, id, on)) return on;
  for (const auto& [option, member] : kOptions) {
    if (option == id) return edit.*member;
  }
  return false;
}

}  // namespace

// No menu item may start anything that would fight a long job for the document.
bool busy(const AppCore& core, const jobs::LongJobs& jobs) {
  // Open preferences count as busy just like a running export or conversion.
  return core.state.show_preferences || jobs.exporting.has_value() || jobs.converting.has_value();
}

// Being busy only greys the row; the tick is still computed, so the menu keeps showing the current
// settings during a long job.
ItemState item_state(const AppCore& core, const ItemSources& sources, std::string_view path,
                     std::optional<std::string_view> id) {
  if (!id) return {};
  return ItemState{!busy(core, sources.jobs) && enabled(core, path, *id),
                   checked(core, sources.requests, path, *id)};
}

}  // namespace davud_ui::menus
