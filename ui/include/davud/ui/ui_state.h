#pragma once
// The persisted preferences and window state (ui.json): one record per
// process, owned by the application object and changed on the UI thread.
//
// The document has 88 keys, written in member order below. Members whose
// records belong to other parts (the docking workspaces, the audio device
// choice, the plug-in lists of the last scans, update, MIDI-input and
// control-surface preferences) are held as JSON values whose form is checked
// when read; the runtime-only members at the end are never written or read.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/json/codec.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/keymap/keymap.h"
#include "davud/ui/preferences/preference_enums.h"
#include "davud/ui/state/main_window.h"
#include "davud/ui/look/theme.h"

namespace davud_ui {

using Json = nlohmann::ordered_json;
using FloatPair = std::array<float, 2>;
using StringPair = std::pair<std::string, std::string>;
using WindowKey = std::pair<std::uint64_t, std::uint64_t>;  // (track id, slot)

struct UiState {
  std::vector<std::string> recent_sessions;
  Json docking;      // null: the default edit-window workspace
  Json mix_docking;  // null: the default console workspace
  std::uint32_t docking_version = 2;
  state::MainWindow window = state::MainWindow::Edit;
  bool show_tracks_list = false;
  bool show_clip_list = true;
  std::optional<FloatPair> transport_out;
  bool show_marker_list = false;
  bool show_big_counter = false;
  bool show_undo_history = false;
  bool show_session_info = false;
  bool show_audio_health = false;
  bool show_about = false;
  bool show_assist = false;
  bool show_band = false;
  bool show_audio_interface = false;
  bool show_settings = false;
  std::string settings_tab = "audio";
  bool show_stems = false;
  Json vst3_effects;                     // null or a list of {"id", "name", "vendor"}
  Json vst3_found;                       // null or a list of scanned VST3 classes
  Json vst3_guarded = Json::array();     // list of [path, reason]
  std::vector<StringPair> guardian_blocked;
  bool show_loudness = false;
  std::optional<float> loudness_target = -14.0f;
  bool loudness_keeps = false;
  Json vst3_empty = Json::array();       // list of paths
  std::optional<std::vector<std::string>> au_known;
  bool show_midi_editor = false;
  bool show_minimap = false;
  bool narrow_mix = false;
  std::optional<float> mix_faders_h;
  std::vector<std::string> mix_views{"vu", "channel", "inserts_ae", "sends_ae", "eq_curve", "io", "color"};
  std::uint8_t console_rev = 0;
  bool output_bars = false;
  std::vector<std::string> edit_views{"color"};
  float track_tint = 0.5f;
  theme::TrackLook track_look = theme::TrackLook::Vivid;
  keymap::Keymap keymap = keymap::Keymap::Reaper;
  std::map<std::string, std::map<std::string, std::string>> own_keys;
  Json updates;      // update-check state
  Json midi_in;      // MIDI input preferences
  std::string midi_setup_page = "inputs";
  Json controllers;  // control-surface preferences
  std::vector<WindowKey> plugin_windows;
  std::optional<std::string> render_fx;
  std::string status;
  bool show_automation = false;
  bool show_color_palette = false;
  bool show_disk_usage = false;
  bool show_system_usage = false;
  bool show_task_manager = false;
  bool show_metadata = false;
  bool show_event_list = false;
  bool show_midi_keyboard = false;
  bool show_workspace = false;
  bool show_configurations = false;
  bool show_playback_engine = false;
  bool show_preferences = false;
  preferences::PreferencesPage preferences_page = preferences::PreferencesPage::Display;
  std::optional<FloatPair> preferences_window_pos;
  preferences::ReduceVisualEffects reduce_visual_effects = preferences::ReduceVisualEffects::Never;
  std::uint64_t undo_levels = 64;
  bool share_after_export = true;
  bool video_light_copies = true;
  Json audio;        // chosen audio device setup: five optional members
  bool mix_separate = false;
  bool show_io_setup = false;
  bool show_shortcuts = false;
  bool show_clip_effects = false;
  bool show_beat_analysis = false;
  bool show_tempo_ops = false;
  bool show_time_ops = false;
  bool show_midi_ops = false;
  bool show_rtp = false;
  bool show_score = false;
  bool show_search = false;
  bool show_video = false;
  bool show_video_minimap = false;
  bool video_burn_in = false;
  std::string workspace_dir;
  std::vector<std::pair<std::string, Json>> configurations;
  theme::ThemeMode theme = theme::ThemeMode::Dark;
  i18n::Lang language = i18n::Lang::En;
  FloatPair window_size{1600.0f, 1000.0f};
  bool window_maximized = false;
  float ui_scale = 1.0f;

  // Runtime only: copied with the record, never written or read.
  std::optional<std::uint64_t> audio_editor_clip;
  std::optional<std::pair<std::uint64_t, double>> cut_notice;
  std::vector<std::uint64_t> cut_noticed;
  std::optional<std::uint64_t> surface_row;
  std::optional<WindowKey> open_send;
  bool open_send_in_console = false;
  std::vector<WindowKey> apply_offers;
  std::vector<WindowKey> small_windows;
  std::optional<WindowKey> just_put;  // a processor a menu has just put: its window opens next frame
  std::vector<std::uint64_t> track_notes_open;
  std::vector<std::tuple<std::string, std::string, Json>> assist_queue;
  std::uint64_t guardian_revision = 0;
  std::uint64_t guarded_revision = 0;
  bool show_vst3_scan = false;
  bool effect_tail = false;
  bool audio_editor_loop = false;
  bool splash_request = false;
  bool show_midi_inputs = false;

  // The defaults of every member.
  static UiState make_default();
  // Reads a parsed document: an object by key (members in byte order of
  // their keys, unknown keys skipped) or an array by key index. All or
  // nothing: the first bad member fails the whole read.
  static davud_json::Result<UiState> deserialize(const Json& value);
};

// The 88 keys in the order they are written (also the array form's order).
extern const std::array<std::string_view, 88> ui_state_keys;

// The document as ui.json text: two-space indentation, one member per line.
// Fails only on a path that is not valid UTF-8.
std::expected<std::string, std::string> to_text(const UiState& state);
// The document as a JSON value, each object's keys in byte order.
std::expected<Json, std::string> to_value(const UiState& state);

// Once per frame: upgrades an older console section list (a no-op once
// `console_rev` is 3).
void upgrade_console_views(UiState& state);

// The key-ordered value (the order written), as the older callers expect.
Json to_json_value(const UiState& state);
// `deserialize` with the error as its text.
std::expected<UiState, std::string> from_json_value(const Json& value);

}  // namespace davud_ui

template <>
struct davud_json::Codec<davud_ui::UiState> {
  static void write(Writer& writer, const davud_ui::UiState& state);
  static Result<davud_ui::UiState> read(Reader& reader);
};
