// The rows of the command table, family by family in table order. Rows whose
// handlers belong to parts of the program not built yet answer "unsupported".
// Generated once from the catalogue; edit the rows here directly. Families
// that are built keep their lists beside their handlers (cmd/edit, cmd/track,
// cmd/clip, cmd/event, cmd/mix, ...).

#include "davud/engine/cmd/catalogue.h"

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/assist/actions.h"
#include "davud/engine/cmd/assist/ask.h"
#include "davud/engine/cmd/assist/job.h"
#include "davud/engine/cmd/assist/measure.h"
#include "davud/engine/cmd/assist_session/audio_to_midi.h"
#include "davud/engine/cmd/assist_session/organize.h"
#include "davud/engine/cmd/assist_session/routing.h"
#include "davud/engine/cmd/assist_session/tempo.h"
#include "davud/engine/cmd/band/band.h"
#include "davud/engine/cmd/family_predicates.h"
#include "davud/engine/cmd/file/clip_groups.h"
#include "davud/engine/cmd/file/export_mix.h"
#include "davud/engine/cmd/file/export_text.h"
#include "davud/engine/cmd/file/import.h"
#include "davud/engine/cmd/file/notation.h"
#include "davud/engine/cmd/file/session.h"
#include "davud/engine/cmd/health.h"
#include "davud/engine/cmd/predicates.h"
#include "davud/engine/cmd/query.h"
#include "davud/engine/cmd/setup/punch.h"
#include "davud/engine/cmd/setup/session_data.h"
#include "davud/engine/cmd/setup/setup.h"
#include "davud/engine/cmd/video/video.h"
#include "davud/engine/cmd/view_handlers.h"
#include "../pending.h"

namespace davud_engine::cmd {

namespace catalogue_detail {

constexpr std::string_view kMenu0[] = {"View", "Rulers"};
// Named by view.main_counter alone, whose label repeats the last level. Which display to show
// comes from that row's required `format`, not from the path.
constexpr std::string_view kMenu1[] = {"View", "Main Time Display"};
// Groups the four view. entries of kNavigateRows; the edit. and track. rows of that table use
// kMenu3 and kMenu4.
constexpr std::string_view kMenu2[] = {"View", "Navigate"};
// Shared across tables: the selection rows of kNavigateRows and transport.play_selection both name
// it, so a new wording has to suit playback as well.
constexpr std::string_view kMenu3[] = {"Edit", "Selection"};
// A single level puts a row straight into a top menu, here the next and previous track rows, which
// both ask for has_tracks.
constexpr std::string_view kMenu4[] = {"Track"};
// Used by three tables: kOptionsRows, the options. rows of kSetupMoreRows and video.online. Their
// entries meet in this one menu, so compare a new label with all three.
constexpr std::string_view kMenu5[] = {"Options"};
// For options.scrolling alone. The row's `mode` argument picks one of five values; the path only
// names the submenu that its label repeats.
constexpr std::string_view kMenu6[] = {"Options", "Scrolling"};
// For options.solo_mode alone, which needs a `mode` of sip, afl or pfl and takes `latch` and `xor`
// as optional extras.
constexpr std::string_view kMenu7[] = {"Options", "Solo Mode"};
// Holds setup. rows from two tables: project format and settings from kOptionsRows, and devices,
// buses and offsets from kSetupMoreRows. The MIDI ones go one level deeper through kMenu19.
constexpr std::string_view kMenu8[] = {"Studio"};
// Only engine.history uses it, which shows that a query row with all its flags false can still
// have a place in a menu.
constexpr std::string_view kMenu9[] = {"Window"};
constexpr std::string_view kMenu10[] = {"Edit", "Selective Copy"};
// Shared by the edit_ rows at the top of kViewMoreRows: the toggles for one column each, and the
// Full and Essential rows that act on many columns at once.
constexpr std::string_view kMenu11[] = {"View", "Timeline Sections"};
// One level below kMenu0. Its first two strings have to match kMenu0 letter for letter if both are
// to name the same Rulers level.
constexpr std::string_view kMenu12[] = {"View", "Rulers", "BPM"};
// The display text here and the flag key view.marker.ruler_lines in the row are separate strings,
// so renaming this menu leaves the key alone.
constexpr std::string_view kMenu13[] = {"View", "Marker Displays"};
// The deepest path, with four levels. The length is deduced from the strings, so a level can be
// added or dropped without a count to update. view.midi_editor_clip_effects is its one user.
constexpr std::string_view kMenu14[] = {"View", "More Panels", "Lower Dock", "NoteGrid"};
// Covers both kinds of clip row in kViewMoreRows: on/off toggles such as view.clip_name, and the
// four time-stamp choices, which take no argument.
constexpr std::string_view kMenu15[] = {"View", "Clip"};
// Mixes two kinds as well: Peak and RMS go through view_choose_flag, while Folded, Outline and
// Overlapped Crossfades are toggles with an optional value.
constexpr std::string_view kMenu16[] = {"View", "Waveforms"};
// Holds the ten per-send toggles and the All and None rows. The labels say Send 1 to Send 10 while
// the ids and flag keys run from a to j, so Send 3 is expanded_send.c.
constexpr std::string_view kMenu17[] = {"View", "Send Faders"};
// The top View menu itself, for view.track_number. That row's flag key starts with edit_view like
// the columns under kMenu11, yet the entry sits one level higher.
constexpr std::string_view kMenu18[] = {"View"};
// Keeps the MIDI device, clock and filter rows of kSetupMoreRows one level below the other Studio
// entries, which use kMenu8.
constexpr std::string_view kMenu19[] = {"Studio", "MIDI"};
// Bridges two tables: the audio, MIDI, video and clip bundle imports of kFileRows, and
// file.import_session_data in kSetupMoreRows. Labels as short as MIDI... make sense only because
// the path already says Import.
constexpr std::string_view kMenu20[] = {"File", "Import"};
// For the kBandRows entries that add players, play again or ask. Rows such as band.lock and
// band.set, which need a musician, have an empty path instead.
constexpr std::string_view kMenu21[] = {"AI Session"};

constexpr CommandSpec kFileRows[] = {
    {"Cmd+N", "session.new", "New Project...", file::kProjectMenu, "{name?: 'Untitled', sample_rate?: 48000, bit_depth?: 24, template?: blank|demo, path?: where it is saved at once}", &always, &file::new_session, true, false, false},
    {"Cmd+O", "session.open", "Open Project...", file::kProjectMenu, "{path}", &always, &file::open_project, true, false, false},
    {std::nullopt, "session.close", "Close Project", file::kProjectMenu, "{}", &always, &file::close_project, true, false, false},
    {"Cmd+S", "session.save", "Save Project", file::kProjectMenu, "{path?, replace?: false}", &always, &file::save, true, false, false},
    {"Cmd+Alt+S", "session.save_as", "Save Project As...", file::kProjectMenu, "{path, replace?: false}", &always, &file::save_as, true, false, false},
    {std::nullopt, "session.save_copy", "Save a Copy...", file::kProjectMenu, "{path, replace?: false}", &always, &file::save_copy, true, false, false},
    {std::nullopt, "session.save_template", "Save As Template...", file::kProjectMenu, "{path, replace?: false}", &always, &file::save_template, true, false, false},
    {std::nullopt, "session.revert", "Revert to Saved...", file::kProjectMenu, "{}", &file::has_document_path, &file::revert, true, false, false},
    {std::nullopt, "file.import_audio", "Audio...", kMenu20, "{path | paths: [..], track?: target track, at?: position, new_tracks?: true (default; false uses `track` or the selected audio track)}", &always, &file::import_audio, true, true, false},
    {std::nullopt, "file.import_midi", "MIDI...", kMenu20, "{path, at?, track?: put it on this MIDI or instrument track, as one clip, in the project's tempo}", &always, &file::import_midi, true, true, false},
    {std::nullopt, "file.import_video", "Video...", kMenu20, "{path, at?, audio?: true}: adds a Video track clip for the movie's picture (H.264, ProRes, Motion JPEG) at `at` and imports its audio onto a new track there (`audio: false` leaves the audio out)", &always, &file::import_video, true, true, false},
    {"Cmd+Alt+R", "file.bounce_mix", "Export Mix...", file::kExportMixMenu, "{path, format?: wav|aiff|flac|mp3, bit_depth?: 16|24|32f, bitrate?: 128|160|192|224|256|320 (mp3), sample_rate?: 44100|48000 (mp3), start?, end?, source?: main|bus name, normalize?: false, dither?: true, fold_down?: stereo}", &always, &file::bounce, true, false, false},
    {std::nullopt, "file.bounce_stems", "Export Stems...", {}, "{dir, format?: wav|aiff|flac, bit_depth?: 16|24|32f, start?, end?, dither?: true, fold_down?: stereo}", &has_tracks, &file::bounce_stems, true, false, false},
    {std::nullopt, "file.export_midi", "MIDI...", file::kExportTextRowsMenu, "{path, tracks?}", &always, &file::export_midi, true, false, false},
    {std::nullopt, "file.export_session_text", "Project Info as Text...", file::kExportTextRowsMenu, "{path?, replace?: false}", &always, &file::export_session_text, true, false, false},
    {std::nullopt, "file.export_clips", "Export Clips as Files...", {}, "{dir, clips?, format?: wav}", &always, &file::export_clips, true, false, false},
    {std::nullopt, "file.export_selected_tracks_as_session", "Selected Tracks as New Project...", file::kExportTextRowsMenu, "{path, tracks?, replace?: false}", &has_selection, &file::export_selected_tracks_as_session, true, false, false},
    {std::nullopt, "file.export_notation", "MusicXML...", file::kNotationMenuExport, "{path, tracks?}: MIDI tracks as MusicXML (.musicxml)", &always, &file::export_notation, true, false, false},
    {std::nullopt, "file.send_to_notation", "MusicXML", file::kNotationMenuSendTo, "{path?, tracks?}: writes MusicXML for a notation program (to the temp folder when no `path`)", &always, &file::send_to_notation, true, false, false},
    {std::nullopt, "file.print_score", "Print Score...", file::kNotationMenuFile, "{path?, tracks?}: engraves the MIDI tracks as a printable SVG page", &always, &file::print_score, true, false, false},
    {std::nullopt, "file.score_setup", "Score Setup...", file::kNotationMenuFile, "{title?, composer?, bars_per_system?: 1..16, show_track_names?: bool}: returns the current setup", &always, &file::score_setup, true, true, false},
    {std::nullopt, "file.export_clip_groups", "Export Clip Bundle...", {}, "{path, clips?}: writes a .scgrp clip group file with its audio", &always, &file::export_clip_groups, true, false, false},
    {std::nullopt, "file.import_clip_groups", "Clip Bundles...", kMenu20, "{path, track?: first target track, at?}", &always, &file::import_clip_groups, true, true, false},
    {std::nullopt, "file.get_info", "Get Info...", file::kProjectMenu, "{}", &always, &file::get_info, false, false, false},
    {"Cmd+Q", "app.quit", "Quit", {}, "{}", &always, &file::quit, true, false, false},
};

// Every row here sets exactly one of the three flags. From view.zoom_in to view.waveform_zoom it
// is the last one, and from view.ruler on it is the first, so check the group before copying a
// row. The argument text carries the defaults a caller sees: width_px is 1200 for zoom to
// selection and for fit, and waveform zoom has a factor of 2. That text is only a string, so it
// has to be changed by hand together with the handler. view.sub_counter offers null for `format`,
// which view.main_counter does not.
constexpr CommandSpec kViewRows[] = {
    {std::nullopt, "view.zoom_in", "Zoom In", {}, "{}", &always, &view_zoom_in, false, false, true},
    {std::nullopt, "view.zoom_out", "Zoom Out", {}, "{}", &always, &view_zoom_out, false, false, true},
    {std::nullopt, "view.zoom_by", "Zoom By", {}, "{factor: >1 zooms in, x?: px into the timeline to hold (else the insertion point if on screen)}", &always, &view_zoom_by, false, false, true},
    {std::nullopt, "view.zoom_set", "Set Zoom", {}, "{samples_per_px}", &always, &view_zoom_set, false, false, true},
    {std::nullopt, "view.zoom_preset", "Zoom Preset", {}, "{preset: 1..5, store?: bool}", &always, &view_zoom_preset, false, false, true},
    {"Cmd+PageUp", "view.zoom_to_selection", "Zoom to Selection", {}, "{width_px?: 1200}", &always, &view_zoom_to_selection, false, false, true},
    {"Cmd+PageDown", "view.zoom_fit", "Fit Project in Window", {}, "{width_px?: 1200}", &always, &view_zoom_fit, false, false, true},
    {std::nullopt, "view.scroll", "Scroll Timeline", {}, "{to?: position, by_px?: n}", &always, &view_scroll, false, false, true},
    {std::nullopt, "view.waveform_zoom", "Waveform Zoom", {}, "{factor?: 2 | value}", &always, &view_waveform_zoom, false, false, true},
    {std::nullopt, "view.ruler", "Rulers", kMenu0, "{ruler: bars_beats|min_secs|timecode|feet_frames|samples|tempo|meter|markers|key|chords, visible?: bool}", &always, &view_ruler, true, false, false},
    {std::nullopt, "view.main_counter", "Main Time Display", kMenu1, "{format: bars_beats|min_secs|timecode|feet_frames|samples}", &always, &view_main_counter, true, false, false},
    {std::nullopt, "view.sub_counter", "Alternate Time Display", {}, "{format?: … | null}", &always, &view_sub_counter, true, false, false},
    {std::nullopt, "view.grid", "Grid Value", {}, "{value?, step?, format?: bars_beats|min_secs|timecode|feet_frames|samples|clips_markers, follow_main?: bool, lines?: bool}", &always, &view_grid, true, false, false},
    {std::nullopt, "view.grid_lines", "Show Grid Lines", {}, "{value?: bool}", &always, &view_grid_lines, true, false, false},
    {std::nullopt, "view.nudge", "Nudge Value", {}, "{value?, step?, format?: bars_beats|min_secs|timecode|feet_frames|samples, follow_main?: bool}", &always, &view_nudge, true, false, false},
};

// This family is about moving around and not about one id prefix: its ids start with view., edit.
// or track., so the prefix does not tell which table holds a command. The four view. rows set the
// last flag, like the zoom rows of kViewRows, and the others set the first. The two track rows ask
// for has_tracks, since without tracks there is no next or previous one. Every row has a shortcut,
// and opposites have related keys: Alt+Z goes back and Alt+Shift+Z goes forward.
constexpr CommandSpec kNavigateRows[] = {
    {"Alt+F", "view.show_cursor", "Show Cursor", kMenu2, "{width_px?: 1200, if_hidden?: false}", &always, &view_show_cursor, false, false, true},
    {"Alt+Shift+F", "view.show_playhead", "Show Playhead", kMenu2, "{width_px?: 1200, if_hidden?: false}", &always, &view_show_playhead, false, false, true},
    {"Alt+Z", "view.back", "Previous View", kMenu2, "{}", &always, &view_back, false, false, true},
    {"Alt+Shift+Z", "view.forward", "Next View", kMenu2, "{}", &always, &view_forward, false, false, true},
    {"Alt+[", "edit.go_to_selection_start", "Go to Selection Start", kMenu3, "{}", &always, &edit_go_to_selection_start, true, false, false},
    {"Alt+]", "edit.go_to_selection_end", "Go to Selection End", kMenu3, "{}", &always, &edit_go_to_selection_end, true, false, false},
    {"Shift+M", "edit.select_between_markers", "Select Between Markers", kMenu3, "{}", &always, &edit_select_between_markers, true, false, false},
    {"Cmd+Alt+Down", "track.select_next", "Select Next Track", kMenu4, "{extend?: false}", &has_tracks, &track_select_next, true, false, false},
    {"Cmd+Alt+Up", "track.select_previous", "Select Previous Track", kMenu4, "{extend?: false}", &has_tracks, &track_select_previous, true, false, false},
};


constexpr CommandSpec kOptionsRows[] = {
    {std::nullopt, "options.loop_record", "Loop Record", kMenu5, "{value?: bool}", &always, &options_loop_record, true, false, false},
    {std::nullopt, "options.punch_recording", "Punch Recording", kMenu5, "{value?: bool}", &always, &options_punch_recording, true, false, false},
    {std::nullopt, "options.pre_post_roll", "Pre/Post-Roll", kMenu5, "{value?: bool}", &always, &options_pre_post_roll, true, false, false},
    {"R", "options.loop_playback", "Loop Play", kMenu5, "{value?: bool}", &always, &options_loop_playback, true, false, false},
    {std::nullopt, "options.link_play_selection", "Link Playback Range and Selection", kMenu5, "{value?: bool}", &always, &options_link_play_selection, true, false, false},
    {std::nullopt, "options.link_track_selection", "Link Track and Clip Selection", kMenu5, "{value?: bool}", &always, &options_link_track_selection, true, false, false},
    {std::nullopt, "options.cursor_follows_playback", "Cursor Follows Playback", kMenu5, "{value?: bool}", &always, &options_cursor_follows_playback, true, false, false},
    {std::nullopt, "options.tab_to_attack", "Tab Jumps to Transients", kMenu5, "{value?: bool}", &always, &options_tab_to_attack, true, false, false},
    {std::nullopt, "options.mirrored_midi", "Edit MIDI Copies Together", kMenu5, "{value?: bool}", &always, &options_mirrored_midi, true, false, false},
    {std::nullopt, "options.automation_follows_edit", "Automation Moves with Clips", kMenu5, "{value?: bool}", &always, &options_automation_follows_edit, true, false, false},
    {std::nullopt, "options.markers_follow_edit", "Markers Move with Clips", kMenu5, "{value?: bool}", &always, &options_markers_follow_edit, true, false, false},
    {std::nullopt, "options.layered_editing", "Keep Covered Clips", kMenu5, "{value?: bool}", &always, &options_layered_editing, true, false, false},
    {std::nullopt, "options.click", "Click", kMenu5, "{value?: bool}", &always, &options_click, true, false, false},
    {std::nullopt, "options.countoff", "Count-In", {}, "{value?: bool}", &always, &options_countoff, true, false, false},
    {std::nullopt, "options.midi_merge", "MIDI Merge", {}, "{value?: bool}", &always, &options_midi_merge, true, false, false},
    {std::nullopt, "options.pre_fader_metering", "Pre-Fader Metering", kMenu5, "{value?: bool}", &always, &options_pre_fader_metering, true, false, false},
    {std::nullopt, "options.delay_compensation", "Delay Compensation", kMenu5, "{value?: bool}", &always, &options_delay_compensation, true, false, false},
    {std::nullopt, "options.destructive_record", "Overwrite Record", kMenu5, "{value?: bool}", &always, &options_destructive_record, true, false, false},
    {std::nullopt, "options.track_punch", "Per-Track Punch", kMenu5, "{value?: bool}", &always, &options_track_punch, true, false, false},
    {std::nullopt, "options.scrolling", "Scrolling", kMenu6, "{mode: none|after_playback|page|continuous|center}", &always, &options_scrolling, true, false, false},
    {std::nullopt, "options.solo_mode", "Solo Mode", kMenu7, "{mode: sip|afl|pfl, latch?: bool, xor?: bool}", &always, &options_solo_mode, true, false, false},
    {std::nullopt, "options.keyboard_focus", "Key Target", {}, "{focus?: commands|clips|groups|none}: toggles the command key target when omitted", &always, &options_keyboard_focus, true, false, false},
    {std::nullopt, "options.pre_roll", "Pre-Roll Amount", {}, "{length: samples|{seconds}}", &always, &options_pre_roll, true, false, false},
    {std::nullopt, "options.post_roll", "Post-Roll Amount", {}, "{length}", &always, &options_post_roll, true, false, false},
    {std::nullopt, "setup.session", "Project Format...", kMenu8, "{frame_rate?: '29.97 Drop'…, bit_depth?: 16|24|32f, timecode_start?: position, name?}", &always, &setup_session, true, true, false},
    {std::nullopt, "setup.preferences", "Settings...", kMenu8, "{}", &always, &setup_preferences, true, false, false},
    {std::nullopt, "setup.reset_edit_state", "Reset Edit Settings", {}, "{}", &always, &setup_reset_edit_state, true, false, false},
};

// All rows set just the first flag, transport.status included. transport.play_selection is the one
// row with a menu path, and it goes under Edit, Selection through kMenu3. Space is bound to
// transport.toggle, so transport.play and transport.stop have no key of their own. Rewind and fast
// forward give 1 as the default for `seconds`, so a key press that sends no arguments stands for
// one second. transport.play takes an optional position in `from`, while transport.locate cannot
// do without `at`.
constexpr CommandSpec kTransportRows[] = {
    {std::nullopt, "transport.play", "Play", {}, "{from?: position}", &always, &transport_play, true, false, false},
    {std::nullopt, "transport.stop", "Stop", {}, "{}", &always, &transport_stop, true, false, false},
    {"Space", "transport.toggle", "Play/Stop", {}, "{}", &always, &transport_toggle, true, false, false},
    {"Cmd+R", "transport.record", "Record", {}, "{}", &always, &transport_record, true, false, false},
    {"Enter", "transport.pause", "Pause", {}, "{}", &always, &transport_pause, true, false, false},
    {std::nullopt, "transport.half_speed", "Play at Half Speed", {}, "{}", &always, &transport_half_speed, true, false, false},
    {std::nullopt, "transport.play_selection", "Play Selection", kMenu3, "{}", &always, &transport_play_selection, true, false, false},
    {"W", "transport.rtz", "Return to Zero", {}, "{}", &always, &transport_rtz, true, false, false},
    {"End", "transport.go_to_end", "Go to End", {}, "{}", &always, &transport_go_to_end, true, false, false},
    {"Cmd+Left", "transport.rewind", "Rewind", {}, "{seconds?: 1}", &always, &transport_rewind, true, false, false},
    {"Cmd+Right", "transport.fast_forward", "Fast Forward", {}, "{seconds?: 1}", &always, &transport_fast_forward, true, false, false},
    {std::nullopt, "transport.locate", "Locate", {}, "{at: position}", &always, &transport_locate, true, false, false},
    {std::nullopt, "transport.status", "Transport Status", {}, "{}", &always, &transport_status, true, false, false},
};

// A family of one row is still an array, so tab::specs() can return it the way the larger families
// do. The id begins with edit., not with the family's name. When `transients` is absent, the row's
// text points to the Tab Jumps to Transients option, which is options.tab_to_attack in
// kOptionsRows; if that label changes, this string has to change with it.
constexpr CommandSpec kTabRows[] = {
    {std::nullopt, "edit.tab", "Tab", {}, "{back?: bool, extend?: bool (extend the selection), transients?: bool (stop at transients; default: the Tab Jumps to Transients option)}", &always, &edit_tab, true, false, false},
};

// Every row has its three flags false, the pattern used for commands that only report.
// track.inspect alone asks for has_tracks. clip.inspect is listed with always, so a missing or
// unknown clip is left for its handler to answer. `detail` and `filter` are optional, while
// session.format_time needs a position in samples. Its five format names are the same as those of
// view.main_counter, so a new time format has to be added to both texts.
constexpr CommandSpec kQueryRows[] = {
    {std::nullopt, "session.inspect", "Inspect Project", {}, "{detail?: summary|full}", &always, &query::session_inspect, false, false, false},
    {std::nullopt, "track.inspect", "Inspect Track", {}, "{track}", &has_tracks, &query::track_inspect, false, false, false},
    {std::nullopt, "clip.inspect", "Inspect Clip", {}, "{clip}", &always, &query::clip_inspect, false, false, false},
    {std::nullopt, "engine.commands", "List Commands", {}, "{filter?}", &always, &query::engine_commands, false, false, false},
    {std::nullopt, "engine.history", "Undo History", kMenu9, "{}", &always, &query::engine_history, false, false, false},
    {std::nullopt, "engine.plugins", "List Plugins", {}, "{}", &always, &query::engine_plugins, false, false, false},
    {std::nullopt, "engine.coverage", "Coverage Report", {}, "{}", &always, &query::engine_coverage, false, false, false},
    {std::nullopt, "session.format_time", "Format Time", {}, "{at: samples, format?: bars_beats|min_secs|timecode|feet_frames|samples}", &always, &query::session_format_time, false, false, false},
};

// A single report with the flags of a query, all false. Its id is in the session. group although
// the handler is in the health namespace, so look for it by handler and not by prefix. The
// argument text also limits what the answer means: other versions of clips are included, but
// neither the filesystem nor the signal is examined.
constexpr CommandSpec kHealthRows[] = {
    {std::nullopt, "session.audio_health", "Project Audio Health", {}, "{}; checks all audio clips, including other versions; no filesystem or signal analysis", &always, &health::report, false, false, false},
};

// Most rows have nullptr as the handler and two more values after the flags: a shared function and
// the key that says which switch is meant. For view.expanded_send_c the pair is view_toggle_flag
// and expanded_send.c, so another switch needs a row and a key but no new function.
// view_toggle_ruler goes with bare ruler names such as markers2, and view_choose_flag with rows
// that take no value, such as Peak and RMS. Rows with a handler, such as view.edit_all, stop after
// the flags and leave the tail at its defaults. Only view.flags has all flags false.
constexpr CommandSpec kViewMoreRows[] = {
    {std::nullopt, "view.edit_mic_preamps", "Preamps", kMenu11, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "edit_view.mic_preamps"},
    {std::nullopt, "view.edit_instruments", "Instruments", kMenu11, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "edit_view.instruments"},
    {std::nullopt, "view.edit_inserts_ae", "Modules 1-5", kMenu11, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "edit_view.inserts_ae"},
    {std::nullopt, "view.edit_inserts_fj", "Modules 6-10", kMenu11, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "edit_view.inserts_fj"},
    {std::nullopt, "view.edit_sends_ae", "Sends 1-5", kMenu11, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "edit_view.sends_ae"},
    {std::nullopt, "view.edit_sends_fj", "Sends 6-10", kMenu11, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "edit_view.sends_fj"},
    {std::nullopt, "view.edit_io", "I/O", kMenu11, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "edit_view.io"},
    {std::nullopt, "view.edit_comments", "Note", kMenu11, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "edit_view.comments"},
    {std::nullopt, "view.edit_object", "Spatial Object", kMenu11, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "edit_view.object"},
    {std::nullopt, "view.edit_realtime_properties", "Live MIDI Properties", kMenu11, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "edit_view.realtime_properties"},
    {std::nullopt, "view.edit_track_color", "Track Color", kMenu11, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "edit_view.track_color"},
    {std::nullopt, "view.edit_marker_controls", "Marker Controls", kMenu11, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "edit_view.marker_controls"},
    {std::nullopt, "view.edit_pinned_tracks", "Pinned Tracks", kMenu11, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "edit_view.pinned_tracks"},
    {std::nullopt, "view.edit_all", "Full", kMenu11, "{}: shows every Edit window column", &always, &view_edit_all, true, false, false},
    {std::nullopt, "view.edit_minimal", "Essential", kMenu11, "{}: hides every optional Edit window column", &always, &view_edit_minimal, true, false, false},
    {std::nullopt, "view.ruler_timecode2", "Timecode 2", kMenu0, "{visible?: bool}", &always, nullptr, true, false, false, &view_toggle_ruler, "timecode2"},
    {std::nullopt, "view.ruler_markers2", "Markers 2", kMenu0, "{visible?: bool}", &always, nullptr, true, false, false, &view_toggle_ruler, "markers2"},
    {std::nullopt, "view.ruler_markers3", "Markers 3", kMenu0, "{visible?: bool}", &always, nullptr, true, false, false, &view_toggle_ruler, "markers3"},
    {std::nullopt, "view.ruler_markers4", "Markers 4", kMenu0, "{visible?: bool}", &always, nullptr, true, false, false, &view_toggle_ruler, "markers4"},
    {std::nullopt, "view.ruler_markers5", "Markers 5", kMenu0, "{visible?: bool}", &always, nullptr, true, false, false, &view_toggle_ruler, "markers5"},
    {std::nullopt, "view.ruler_all_markers", "All Marker Rulers", kMenu0, "{visible?: bool}: shows (or hides) all five marker rulers", &always, &view_ruler_all_markers, true, false, false},
    {std::nullopt, "view.ruler_all", "Full", kMenu0, "{}: shows every ruler", &always, &view_ruler_all, true, false, false},
    {std::nullopt, "view.ruler_minimal", "Essential", kMenu0, "{}: only the main time ruler and markers", &always, &view_ruler_minimal, true, false, false},
    {std::nullopt, "view.ruler_tempo_editor", "BPM Editor", kMenu12, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "view.ruler.tempo_editor"},
    {std::nullopt, "view.marker_ruler_lines", "Ruler Lines", kMenu13, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "view.marker.ruler_lines"},
    {std::nullopt, "view.midi_editor_clip_effects", "Clip Chain", kMenu14, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "view.lower_dock.midi_editor.clip_effects"},
    {std::nullopt, "view.clip_snap_point", "Hit Point", kMenu15, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "view.clip.snap_point"},
    {std::nullopt, "view.clip_name", "Name", kMenu15, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "view.clip.name"},
    {std::nullopt, "view.clip_rating", "Rating", kMenu15, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "view.clip.rating"},
    {std::nullopt, "view.clip_overlap_shadows", "Overlap Shadows", kMenu15, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "view.clip.overlap_shadows"},
    {std::nullopt, "view.clip_transparency", "Transparency", kMenu15, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "view.clip.transparency"},
    {std::nullopt, "view.clip_level_line", "Clip Level Line", kMenu15, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "view.clip.level_line"},
    {std::nullopt, "view.clip_level_info", "Clip Level Info", kMenu15, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "view.clip.level_info"},
    {std::nullopt, "view.clip_effects_status", "Clip Chain Status", kMenu15, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "view.clip.effects_status"},
    {std::nullopt, "view.clip_time_current", "Current Time", kMenu15, "{}", &always, nullptr, true, false, false, &view_choose_flag, "view.clip.time.current"},
    {std::nullopt, "view.clip_time_original", "Original Time Stamp", kMenu15, "{}", &always, nullptr, true, false, false, &view_choose_flag, "view.clip.time.original"},
    {std::nullopt, "view.clip_time_user", "User Time Stamp", kMenu15, "{}", &always, nullptr, true, false, false, &view_choose_flag, "view.clip.time.user"},
    {std::nullopt, "view.clip_time_none", "No Time", kMenu15, "{}", &always, nullptr, true, false, false, &view_choose_flag, "view.clip.time.none"},
    {std::nullopt, "view.waveform_peak", "Peak", kMenu16, "{}", &always, nullptr, true, false, false, &view_choose_flag, "waveform.peak"},
    {std::nullopt, "view.waveform_power", "RMS", kMenu16, "{}", &always, nullptr, true, false, false, &view_choose_flag, "waveform.power"},
    {std::nullopt, "view.waveform_rectified", "Folded", kMenu16, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "waveform.rectified"},
    {std::nullopt, "view.waveform_outlines", "Outline", kMenu16, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "waveform.outlines"},
    {std::nullopt, "view.waveform_overlapped_crossfades", "Overlapped Crossfades", kMenu16, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "waveform.overlapped_crossfades"},
    {std::nullopt, "view.expanded_sends_all", "All", kMenu17, "{}: expands every send in the sends view", &always, &view_expanded_sends_all, true, false, false},
    {std::nullopt, "view.expanded_sends_none", "None", kMenu17, "{}", &always, &view_expanded_sends_none, true, false, false},
    {std::nullopt, "view.expanded_send_a", "Send 1", kMenu17, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "expanded_send.a"},
    {std::nullopt, "view.expanded_send_b", "Send 2", kMenu17, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "expanded_send.b"},
    {std::nullopt, "view.expanded_send_c", "Send 3", kMenu17, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "expanded_send.c"},
    {std::nullopt, "view.expanded_send_d", "Send 4", kMenu17, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "expanded_send.d"},
    {std::nullopt, "view.expanded_send_e", "Send 5", kMenu17, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "expanded_send.e"},
    {std::nullopt, "view.expanded_send_f", "Send 6", kMenu17, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "expanded_send.f"},
    {std::nullopt, "view.expanded_send_g", "Send 7", kMenu17, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "expanded_send.g"},
    {std::nullopt, "view.expanded_send_h", "Send 8", kMenu17, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "expanded_send.h"},
    {std::nullopt, "view.expanded_send_i", "Send 9", kMenu17, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "expanded_send.i"},
    {std::nullopt, "view.expanded_send_j", "Send 10", kMenu17, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "expanded_send.j"},
    {std::nullopt, "view.track_number", "Track Number", kMenu18, "{value?: bool} (toggles when omitted)", &always, nullptr, true, false, false, &view_toggle_flag, "edit_view.track_number"},
    {std::nullopt, "view.flags", "View Flags", {}, "{prefix?}: lists the view/option flags that are on", &always, &view_flags, false, false, false},
};


// Several menus are fed from here: switches under Options, devices and offsets under Studio, one
// import, and session.info without a path. The text of setup.hardware warns callers that without
// the desktop app a request is stored and answered with applied: false, so success does not mean
// that a device was opened. The middle flag is set for options.prepare_dpe_tracks, setup.io,
// setup.current_timecode, session.info and file.import_session_data. setup.keyboard_shortcuts is
// the one row with no flag set. Labels ending in three dots stay part of the string and are not
// added elsewhere in this table.
constexpr CommandSpec kSetupMoreRows[] = {
    {std::nullopt, "options.overwrite_punch", "Overwrite Punch", kMenu5, "{value?: bool} (toggles when omitted)", &always, &setup_more::overwrite_punch, true, false, false},
    {std::nullopt, "options.transport_online", "Sync Online", kMenu5, "{value?: bool} (toggles when omitted)", &always, &setup_more::transport_online, true, false, false},
    {std::nullopt, "options.dynamic_transport", "Independent Play Start", kMenu5, "{value?: bool} (toggles when omitted)", &always, &setup_more::dynamic_transport, true, false, false},
    {std::nullopt, "options.marker_target_follows_selection", "Marker Target Follows First Selected Track", kMenu5, "{value?: bool} (toggles when omitted)", &always, &setup_more::marker_target_follows_selection, true, false, false},
    {std::nullopt, "options.midi_thru", "MIDI Thru", kMenu5, "{value?: bool} (toggles when omitted)", &always, &setup_more::midi_thru, true, false, false},
    {std::nullopt, "options.auto_place_at_clips", "Auto-Place Clips", kMenu5, "{value?: bool} (toggles when omitted)", &always, &setup_more::auto_place_at_clips, true, false, false},
    {std::nullopt, "options.keyboard_lock", "Lock Mode and Tool Keys", kMenu5, "{value?: bool} (toggles when omitted)", &always, &setup_more::keyboard_lock, true, false, false},
    {std::nullopt, "options.calibration_mode", "Level Calibration", kMenu5, "{value?: bool} (toggles when omitted)", &always, &setup_more::calibration_mode, true, false, false},
    {std::nullopt, "options.midi_live_mode", "MIDI Live Mode", kMenu5, "{value?: bool} (toggles when omitted)", &always, &setup_more::midi_live_mode, true, false, false},
    {std::nullopt, "options.low_latency_monitoring", "Low Latency Monitoring", kMenu5, "{value?: bool} (toggles when omitted)", &always, &setup_more::low_latency_monitoring, true, false, false},
    {std::nullopt, "options.prepare_dpe_tracks", "Prepare Overwrite Punch Tracks", kMenu5, "{tracks?}: consolidates each record-armed (or given) audio track into one continuous clip for destructive punch", &always, &setup_more::prepare_dpe, true, true, false},
    {std::nullopt, "setup.hardware", "Audio Interface...", kMenu8, "{device?: output name, buffer_size?: 16..=8192 or null}: output device and buffer. Applied only in the desktop app (Audio Interface window / ui.audio_device), which returns the open device. Headless stores the request and returns applied: false; buffer_size is null when unset. Any integer in range, not rounded to the window's power-of-two sizes. Sample rate is the project's", &always, &setup_more::hardware, true, false, false},
    {std::nullopt, "setup.playback_engine", "Audio Interface...", kMenu8, "{device?: output name, buffer_size?: 16..=8192 or null, delay_compensation?: bool}: device and buffer as setup.hardware (applied only in the desktop app, or via ui.audio_device); delay_compensation is applied here too. Headless returns applied: false and does not invent a buffer", &always, &setup_more::playback_engine, true, false, false},
    {std::nullopt, "setup.disk_allocation", "Recording Folders...", kMenu8, "{path?, track?}: the record folder for the project, or for one track", &always, &setup_more::disk_allocation, true, false, false},
    {std::nullopt, "setup.peripherals", "Devices...", kMenu8, "{settings?: {name: number|bool|string}}: control surface / sync device settings", &always, &setup_more::peripherals, true, false, false},
    {std::nullopt, "setup.io", "Buses & Outputs...", kMenu8, "{action?: list|create_bus|rename_bus|delete_bus|create_output|rename_output|delete_output, name?, new_name?, format?: stereo, first_channel?: 0}", &always, &setup_more::io_setup, true, true, false},
    {std::nullopt, "setup.current_timecode", "Current Timecode Position...", kMenu8, "{timecode: 'HH:MM:SS:FF'}: sets the project start so the insertion point reads this timecode", &always, &setup_more::current_timecode, true, true, false},
    {std::nullopt, "setup.current_feet_frames", "Current Film Feet Position...", kMenu8, "{feet_frames: 'F+FF'}: the feet+frames reading at the insertion point", &always, &setup_more::current_feet_frames, true, false, false},
    {std::nullopt, "setup.external_timecode_offset", "External Timecode Offset...", kMenu8, "{frames?: ±, samples?: ±}: offset applied to incoming timecode", &always, &setup_more::external_timecode_offset, true, false, false},
    {std::nullopt, "setup.video_sync_offset", "Video Sync Offset...", kMenu8, "{frames?: ±, samples?: ±}: offset between audio and video playback", &always, &setup_more::video_sync_offset, true, false, false},
    {std::nullopt, "setup.click_countoff", "Click and Count-In...", kMenu8, "{click?: bool, volume_db?: -60..12, accent_note?: 0..127, normal_note?: 0..127, accent_velocity?, normal_velocity?, countoff?: bool, countoff_bars?: 1..16, only_during_record?: bool, quarters?: bool}", &always, &setup_more::click_countoff, true, false, false},
    {std::nullopt, "setup.keyboard_shortcuts", "Keyboard Shortcuts...", kMenu8, "{filter?}: every command shortcut", &always, &setup_more::keyboard_shortcuts, false, false, false},
    {std::nullopt, "setup.midi_studio", "MIDI Setup...", kMenu19, "{devices?: [names]}: the MIDI devices in the studio", &always, &setup_more::midi_studio, true, false, false},
    {std::nullopt, "setup.midi_beat_clock", "MIDI Clock Output...", kMenu19, "{enabled?: bool, offset?: samples, destination?: name}", &always, &setup_more::midi_beat_clock, true, false, false},
    {std::nullopt, "setup.midi_input_filter", "MIDI Input Filter...", kMenu19, "{filter?: [notes|pitch_bend|mono_aftertouch|poly_aftertouch|program|cc|sysex|realtime], allow?: [...]}: filtered kinds are not recorded", &always, &setup_more::midi_filter, true, false, false},
    {std::nullopt, "setup.midi_input_devices", "MIDI Input Devices...", kMenu19, "{enable?: [names], disable?: [names]}", &always, &setup_more::midi_inputs, true, false, false},
    {std::nullopt, "setup.transcription_settings", "Transcription Settings...", kMenu8, "{enabled?: bool, language?: 'en'}", &always, &setup_more::transcription_settings, true, false, false},
    {std::nullopt, "session.info", "Project Info", {}, "{set: {field: text}}: fills in fields of File › Project Info (an empty text clears one); the fields are those of `PROJECT_INFO_FIELDS` (title, artist, producer, key, isrc, upc, archive, notes…). One Undo step. Returns every field filled in", &always, &setup_more::set_info, true, true, false},
    {std::nullopt, "file.import_session_data", "DAVUD Project...", kMenu20, "{path, tracks?: [names]}: imports another project into this one: its tracks (all but the master, or those named) with their clips, versions, audio, modules and their settings, sends and buses, automation, folders and groups", &always, &setup_more::import_session_data, true, true, false},
};

// Three rows with three flag patterns: video.online sets the first flag, video.offset, which moves
// clips, sets the first two, and video.list sets none. All use always, so a project without a
// Video track is left to the handlers. video.online toggles when `value` is absent; a caller that
// wants a known state should send it, as two calls without it cancel out. In video.offset `at` is
// required and `track` falls back to the first video track.
constexpr CommandSpec kVideoRows[] = {
    {std::nullopt, "video.online", "Video Online", kMenu5, "{value?: bool} (toggles when omitted): when offline the Video window and the Video track stop decoding pictures", &always, &video::online, true, false, false},
    {std::nullopt, "video.offset", "Set Video Start", {}, "{track?: video track (default: the first), at: position}: moves the track's video clips so the picture starts at `at` (e.g. '01:00:00:00')", &always, &video::offset, true, true, false},
    {std::nullopt, "video.list", "Movies", {}, "{}: movies used by Video tracks (path, size, rate, codec, online file, why it is offline)", &always, &video::list, false, false, false},
};

constexpr CommandSpec kZoomToggleRows[] = {
    {std::nullopt, "view.zoom_toggle", "Quick Zoom", {}, "{width_px?: 1200, height_px?: 600}", &always, &view_zoom_toggle, true, false, false},
    {std::nullopt, "view.zoom_toggle_cancel", "Leave Quick Zoom", {}, "{}", &always, &view_zoom_toggle_cancel, true, false, false},
};

// assist.analyze measures and has no flag set; gain_stage, mix, master and apply change tracks and
// set the first two. assist.ask sets the first alone and is the one row open to a project without
// tracks. assist.apply is the second half of a background action: the finished trims, faders and
// inserts arrive as data, matched to tracks by `id`, and nothing is measured again. Ranges and
// defaults are given in the texts, such as a target_lufs of -20 within -30 to -10. No row here has
// a menu path.
constexpr CommandSpec kAssistRows[] = {
    {std::nullopt, "assist.analyze", "Analyze Mix", {}, "{}; integrated loudness (LUFS) and true peak of each track, soloed, and of the whole mix", &has_tracks, &assist::analyze, false, false, false},
    {std::nullopt, "assist.gain_stage", "Auto Gain Staging", {}, "{tracks?, target_lufs?: -30..-10 (default -20)}; measures each audio/instrument track at unity and sets its input trim so it reaches the target", &has_tracks, &assist::gain_stage, true, true, false},
    {std::nullopt, "assist.mix", "Smart Mix", {}, "{tracks?}; gain-stages, recognises each track's role from its name, adds a low cut and gentle compression where the role calls for it, then balances the faders by role", &has_tracks, &assist::smart_mix, true, true, false},
    {std::nullopt, "assist.master", "Smart Master", {}, "{target?: spotify|apple|youtube|amazon|tidal|cd|club|broadcast|podcast, lufs?: -24..-6, ceiling?: -3..0 dBTP}; builds a master chain (EQ, glue compressor, tape, limiter) and sets it to the target loudness", &has_tracks, &assist::master, true, true, false},
    {std::nullopt, "assist.apply", "DAVUD Assist", {}, "{tracks: [{id, trim_db, volume_db, inserts}], master?: {trim_db, volume_db, inserts}}; applies what an Assist action worked out in the background (see `assist::job`): each listed track takes the given trim, fader and inserts, and `master` goes to the master fader, which is made if the project has none", &has_tracks, &assist::apply, true, true, false},
    {std::nullopt, "assist.ask", "Ask DAVUD", {}, "{text}; a request in English, Portuguese or Spanish; runs the matching commands and replies", &always, &assist::ask, true, false, false},
};

// Kept beside kAssistSessionRows, its only user, and not in the numbered list above. The rows of
// kAssistRows share the assist. prefix but take no path from here.
constexpr std::string_view kAssistMenu[] = {"Assist"};

// The ids share the assist. prefix with kAssistRows, yet the handlers come from assist_session and
// the rows have a menu path. All four ask for has_tracks and set the first two flags. By the text
// of assist.routing a family needs two tracks: two guitars and one vocal give a guitar bus but no
// vocal bus. In assist.tempo `all` matters when other clips already line up with the chosen audio;
// without it they do not move along and can lose that alignment.
constexpr CommandSpec kAssistSessionRows[] = {
    {std::nullopt, "assist.routing", "Instant Routing", kAssistMenu, "{}; a bus with its fader for each family of two or more tracks (drums, guitars, keys, vocals), a group for each, and a reverb fed by sends from the tracks that take one", &has_tracks, &assist_session::routing, true, true, false},
    {std::nullopt, "assist.session", "Smart Session", kAssistMenu, "{}; puts the tracks in studio order (drums, bass, guitars, keys, vocals, effects), colours each family alike and tidies the names", &has_tracks, &assist_session::organize, true, true, false},
    {std::nullopt, "assist.audio_to_midi", "Audio to MIDI", kAssistMenu, "{clip?}; reads the notes of a one-voice recording (the selected audio clip) and writes them as a MIDI clip on a new instrument track under it", &has_tracks, &assist_session::audio_to_midi, true, true, false},
    {std::nullopt, "assist.tempo", "Match Tempo", kAssistMenu, "{clip?, all?: bool}; finds the BPM of the selected audio (a whole song, say), sets the project to it, moves the audio so that its beats fall on the grid (with `all`, every clip of the session moves with it, so nothing loses its sync), sets a beat grid, turns the click on and adds a click track in time with it", &has_tracks, &assist_session::match_tempo, true, true, false},
};

// All rows use always, so the handlers check the state: band.heard fails until the band has
// listened. band.state alone has no flags; the others set the first two. Bars are counted in two
// ways. band.heard counts from the song's first bar, while band.play, band.lock and band.rest take
// session bars, which song_span maps: with start_bar 5, session bar 5 is song bar 1. Defaults such
// as `new` true and `replace` false repeat the value_or calls in play(), so change both together.
// The rows from band.drummer to band.strings are band.add with the role filled in.
constexpr CommandSpec kBandRows[] = {
    {std::nullopt, "band.state", "AI Session State", {}, "{}: the song (style, key, progression, bars, feel), the musicians and their parts, and the styles the band knows", &always, &band::state, false, false, false},
    {std::nullopt, "band.listen", "Follow the Session", {}, "{track?: the reference (a track, or \"all\"), bars?, tempo?: bool, dynamics?: bool, play?: true}: band.follow turned on, listening afresh", &always, &band::listen, true, true, false},
    {std::nullopt, "band.follow", "Follow the Session: On, Off and Reference", {}, "{on?: bool, track?: the reference the band listens to (a track by id or name, or \"all\" for every track of the session but the band's own), tempo?: bool (listening, the project takes the tempo of an audio reference and every clip moves, by under a bar, onto its bars; default true), dynamics?: bool (the band rises and falls with the reference; default true), listen?: true to listen again, bars?: how many to listen to (default: as far as the reference goes), play?: true}: on, the band plays in the key and on the chords it heard in the reference, bar for bar, instead of the song's own; off, the song's own key and chords are back. It listens when turned on for the first time, when given another reference, and when told to", &always, &band::follow, true, true, false},
    {std::nullopt, "band.heard", "Change What the Band Heard", {}, "{bar?: a bar of the song (1 is its first), chords?: the chord of that bar, or two (\"Am7\", \"Am7 D7\"), remove?: true (the bar holds the chord of the bar before), to?: the bar it moves to (the bars between move over by one), key?: the key (\"A minor\"), play?: true}: what the band heard in its reference, changed by hand; listening again replaces it", &always, &band::heard, true, true, false},
    {std::nullopt, "band.setup", "Set Up the Song", {}, "{style?, key?, chords?: symbols or roman numerals (\"\" lets the style choose), bars?, start_bar?, swing?: 50-75, human?: 0-1, energy?: 0-1, bpm?, new_chords?: true for another progression of the style, play?: true}: the song the band plays; with `play` (the default) the band plays its parts again over it, leaving parts edited by hand", &always, &band::setup, true, true, false},
    {std::nullopt, "band.add", "Add Musician", kMenu21, "{role: drums|bass|keys|guitar|strings, sound?: one of the band's sounds for that instrument (band.state lists them), instrument?: plugin id (instead of a sound), playing?: how it plays (band.state lists the ways), seed?: number}: a musician on a new instrument track, its part played at once over the whole song", &always, &band::add, true, true, false},
    {std::nullopt, "band.drummer", "Add Drummer", kMenu21, "{instrument?}: band.add with role drums", &always, &band::add_drummer, true, true, false},
    {std::nullopt, "band.bassist", "Add Bassist", kMenu21, "{instrument?}: band.add with role bass", &always, &band::add_bassist, true, true, false},
    {std::nullopt, "band.keys", "Add Keys Player", kMenu21, "{instrument?}: band.add with role keys", &always, &band::add_keys, true, true, false},
    {std::nullopt, "band.guitarist", "Add Guitarist", kMenu21, "{instrument?}: band.add with role guitar", &always, &band::add_guitarist, true, true, false},
    {std::nullopt, "band.strings", "Add String Section", kMenu21, "{instrument?}: band.add with role strings", &always, &band::add_strings, true, true, false},
    {std::nullopt, "band.play", "Play Again", kMenu21, "{musician?: id (all when absent), from?: bar, to?: bar, new?: true (a new take), replace?: false (play over a part edited by hand)}: the musicians play their parts again, only the bars asked for and never the locked ones", &always, &band::play, true, true, false},
    {std::nullopt, "band.play_selection", "Play Again in the Selection", kMenu21, "{}: the musicians on the selected tracks play a new take of the bars of the timeline selection (all musicians when no musician track is selected)", &always, &band::play_selection, true, true, false},
    {std::nullopt, "band.set", "Set Musician", {}, "{musician, complexity?: 0-1, feel?: -1-1, energy?: -0.5-0.5, playing?: a way of playing, sound?: a sound of the band, instrument?: plugin id, seed?: number, new_seed?: true, name?: text, touch?: word, untouch?: word, play?: false}: how a musician plays (touches: ghosts, no_ghosts, ride, hats, fewer_kicks, half_time, fills, no_fills, percussion, no_percussion, soft_hats, loud_hats, walking, follow_kick, no_follow, open, close, jazzy, simple, staccato, legato, arpeggio, pad, block, sparse, strum, picking, power, scratch, muted, sustain, pulse, pizzicato, melody, octave:-1|0|1)", &always, &band::set, true, true, false},
    {std::nullopt, "band.lock", "Lock Bars", {}, "{musician, from, to?, locked?: true}: locked bars keep their notes when the part is played again", &always, &band::lock, true, true, false},
    {std::nullopt, "band.rest", "Rest in Bars", {}, "{musician, from, to?, rest?: true}: the musician does not play in those bars", &always, &band::rest, true, true, false},
    {std::nullopt, "band.remove", "Remove Musician", {}, "{musician}: the musician leaves the band (its track and part stay)", &always, &band::remove, true, true, false},
    {std::nullopt, "band.ask", "Ask the Band", {}, "{text, musician?: id the request is about when it names none, replace?: false}: a request in words (Portuguese, English, Spanish, Italian, French, German): \"make the bass follow the kick\", \"mais simples nos compassos 9 a 16\", \"add a fill before bar 17\", \"toca um samba em Ré menor\", \"Am7 Dm7 | G7 Cmaj7\"; answers what it understood and did", &always, &band::ask, true, true, false},
};

}  // namespace catalogue_detail

// The qualified name defines a function that must already be declared in the family's namespace,
// so a family without that declaration does not compile. The plain array converts to CommandTable,
// so no row count is written. This table also covers session. ids and app.quit.
CommandTable file::specs() { return catalogue_detail::kFileRows; }
// Only the basic zoom, ruler, counter and grid rows. Further view. ids come from navigate,
// view_more and zoom_toggle, so a list of view commands needs all four.
CommandTable view::specs() { return catalogue_detail::kViewRows; }
// Three id prefixes leave through this one table, so a caller that wants only its track. rows has
// to look at the ids.
CommandTable navigate::specs() { return catalogue_detail::kNavigateRows; }
// Not the complete set of options. ids: options.midi_thru, options.keyboard_lock and others come
// from setup_more::specs().
CommandTable options::specs() { return catalogue_detail::kOptionsRows; }
// The commands that run playback; the loop, click and roll switches that bear on them come from
// options::specs().
CommandTable transport::specs() { return catalogue_detail::kTransportRows; }
// Returns one row in the same type as the rest, so a caller that walks the families needs no
// special case.
CommandTable tab::specs() { return catalogue_detail::kTabRows; }
// Reporting rows of other families, such as video.list and band.state, stay with their own tables
// and are not found here.
CommandTable query::specs() { return catalogue_detail::kQueryRows; }
// Apart from query::specs(), although its row has the same flags. The session. ids are thus spread
// over file, query, health and setup_more.
CommandTable health::specs() { return catalogue_detail::kHealthRows; }
// Whoever runs these rows must expect a null handler, since the toggles carry their function and
// key in the two trailing values instead.
CommandTable view_more::specs() { return catalogue_detail::kViewMoreRows; }
// Supplies options., setup., session. and file. ids together, so a search by prefix has to include
// this table.
CommandTable setup_more::specs() { return catalogue_detail::kSetupMoreRows; }
// Importing a movie is not among these rows: that is file.import_video and comes from
// file::specs().
CommandTable video::specs() { return catalogue_detail::kVideoRows; }
// Separate from view::specs(), whose zoom rows have other flags.
CommandTable zoom_toggle::specs() { return catalogue_detail::kZoomToggleRows; }
// Holds the measuring, mixing, mastering and asking rows; the other assist. ids come from
// assist_session::specs().
CommandTable assist::specs() { return catalogue_detail::kAssistRows; }
// The path kAssistMenu goes out with these rows. Both arrays have static storage, so what the rows
// point to lasts as long as the program.
CommandTable assist_session::specs() { return catalogue_detail::kAssistSessionRows; }
// The handlers behind these rows, such as band::play and band::heard, read the arguments that the
// row texts describe. Nothing here checks that the two agree, so a renamed argument must be
// changed in both.
CommandTable band::specs() { return catalogue_detail::kBandRows; }

}  // namespace davud_engine::cmd
