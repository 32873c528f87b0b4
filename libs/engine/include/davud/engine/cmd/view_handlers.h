/*
 * Declares the entry points through which commands reach the engine: free functions that take the
 * engine by mutable reference and the command's parameters as read-only JSON, and hand back a
 * CommandResult. Nothing is stored here, so whatever one command leaves for the next has to live
 * outside these declarations, for instance behind the Engine reference. Most share one exact
 * signature, so a table can hold them as one function pointer type. Three also take a string_view
 * naming the flag or ruler to act on, which lets several rows share one handler.
 */
#pragma once
// Handlers of the view-side command families: zoom and scroll, rulers and time
// displays, grid and nudge, quick zoom, navigation, the edit window's display
// toggles, Tab, the per-project options and session setup, and the transport.
// Each is named after its command id ("view.zoom_in" -> view_zoom_in) and is
// what the command table's row points at.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine {
// A forward declaration is enough because Engine appears only as a reference. A source file that
// touches its members needs the full definition, just as one that builds or reads the parameters
// needs more than json_fwd.hpp.
class Engine;
}

namespace davud_engine::cmd {

// ---- view: zoom, scroll, rulers, time displays, grid and nudge ----
CommandResult view_zoom_in(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_zoom_out(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_zoom_by(Engine& engine, const nlohmann::ordered_json& params);
// This id is not among the four that ViewTrail::left joins into a run, and neither are the preset,
// selection and fit zooms below. Renaming a command that is on that list means changing the list
// too, since it matches by id text.
CommandResult view_zoom_set(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_zoom_preset(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_zoom_to_selection(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_zoom_fit(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_scroll(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_waveform_zoom(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_ruler(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_main_counter(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_sub_counter(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_grid(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_grid_lines(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_nudge(Engine& engine, const nlohmann::ordered_json& params);

// ---- zoom_toggle: quick zoom ----
CommandResult view_zoom_toggle(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_zoom_toggle_cancel(Engine& engine, const nlohmann::ordered_json& params);

// ---- navigate: showing positions, the view trail, selection edges, track stepping ----
CommandResult view_show_cursor(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_show_playhead(Engine& engine, const nlohmann::ordered_json& params);
// The trail's entries hold only samples per pixel and scroll position, so a selection or playhead
// position cannot be restored from them. The trail is kept in memory and does not outlast the
// process.
CommandResult view_back(Engine& engine, const nlohmann::ordered_json& params);
// ViewTrail keeps its forward list with the most recent entry last, so the next view to return to
// sits at the end of the vector, not at its front.
CommandResult view_forward(Engine& engine, const nlohmann::ordered_json& params);
// The prefix follows the command id, not the section: this is edit.go_to_selection_start, although
// it is grouped with the view navigation. The track_ handlers below follow the same rule.
CommandResult edit_go_to_selection_start(Engine& engine, const nlohmann::ordered_json& params);
CommandResult edit_go_to_selection_end(Engine& engine, const nlohmann::ordered_json& params);
CommandResult edit_select_between_markers(Engine& engine, const nlohmann::ordered_json& params);
CommandResult track_select_next(Engine& engine, const nlohmann::ordered_json& params);
CommandResult track_select_previous(Engine& engine, const nlohmann::ordered_json& params);

// ---- view_more: display toggles of the edit window (table order) ----
// The rows that toggle one flag of the edit state or one extra ruler carry
// its name as their datum ("edit_view.io", "markers2").
CommandResult view_toggle_flag(Engine& engine, const nlohmann::ordered_json& params, std::string_view flag);
// The flag and ruler handlers have identical types, so the compiler cannot notice a row that pairs
// "markers2" with view_toggle_flag. The string_view does not own its text, which must stay alive
// for the whole call.
CommandResult view_toggle_ruler(Engine& engine, const nlohmann::ordered_json& params, std::string_view ruler);
// The rows that choose one clip time stamp or waveform style likewise.
CommandResult view_choose_flag(Engine& engine, const nlohmann::ordered_json& params, std::string_view flag);
// From here on the signature is the plain one again: the row supplies no datum, so which flags or
// rulers are affected has to be settled inside the handler.
CommandResult view_edit_all(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_edit_minimal(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_ruler_all_markers(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_ruler_all(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_ruler_minimal(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_expanded_sends_all(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_expanded_sends_none(Engine& engine, const nlohmann::ordered_json& params);
CommandResult view_flags(Engine& engine, const nlohmann::ordered_json& params);

// ---- tab ----
CommandResult edit_tab(Engine& engine, const nlohmann::ordered_json& params);

// ---- options and session setup (table order) ----
CommandResult options_loop_record(Engine& engine, const nlohmann::ordered_json& params);
// Only the first underscore stands for the dot of the id: options_punch_recording is
// options.punch_recording. The table order is a convention for readers; the compiler accepts these
// declarations in any order.
CommandResult options_punch_recording(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_pre_post_roll(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_loop_playback(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_link_play_selection(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_link_track_selection(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_cursor_follows_playback(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_tab_to_attack(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_mirrored_midi(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_automation_follows_edit(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_markers_follow_edit(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_layered_editing(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_click(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_countoff(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_midi_merge(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_pre_fader_metering(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_delay_compensation(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_destructive_record(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_track_punch(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_scrolling(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_solo_mode(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_keyboard_focus(Engine& engine, const nlohmann::ordered_json& params);
// A separate command from options_pre_post_roll above: the ids are options.pre_roll and
// options.pre_post_roll, so a row must name the right one of the two.
CommandResult options_pre_roll(Engine& engine, const nlohmann::ordered_json& params);
CommandResult options_post_roll(Engine& engine, const nlohmann::ordered_json& params);
CommandResult setup_session(Engine& engine, const nlohmann::ordered_json& params);
CommandResult setup_preferences(Engine& engine, const nlohmann::ordered_json& params);
CommandResult setup_reset_edit_state(Engine& engine, const nlohmann::ordered_json& params);

// ---- transport (table order) ----
CommandResult transport_play(Engine& engine, const nlohmann::ordered_json& params);
CommandResult transport_stop(Engine& engine, const nlohmann::ordered_json& params);
CommandResult transport_toggle(Engine& engine, const nlohmann::ordered_json& params);
CommandResult transport_record(Engine& engine, const nlohmann::ordered_json& params);
CommandResult transport_pause(Engine& engine, const nlohmann::ordered_json& params);
CommandResult transport_half_speed(Engine& engine, const nlohmann::ordered_json& params);
CommandResult transport_play_selection(Engine& engine, const nlohmann::ordered_json& params);
CommandResult transport_rtz(Engine& engine, const nlohmann::ordered_json& params);
CommandResult transport_go_to_end(Engine& engine, const nlohmann::ordered_json& params);
CommandResult transport_rewind(Engine& engine, const nlohmann::ordered_json& params);
CommandResult transport_fast_forward(Engine& engine, const nlohmann::ordered_json& params);
CommandResult transport_locate(Engine& engine, const nlohmann::ordered_json& params);
// The engine is taken by non-const reference here as well. A const Engine& would make a different
// function type, which no longer converts to the pointer type the other handlers share.
CommandResult transport_status(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd
