#include "davud/ui/ui_state.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "davud/json/record.h"
#include "davud/json/value_codec.h"
#include "davud/ui/records/midi_in/prefs.h"
#include "davud/ui/records/surface/prefs.h"

namespace davud_ui {

const std::array<std::string_view, 88> ui_state_keys{
    "recent_sessions",      "docking",           "mix_docking",       "docking_version",
    "window",               "show_tracks_list",  "show_clip_list",    "transport_out",
    "show_marker_list",     "show_big_counter",  "show_undo_history", "show_session_info",
    "show_audio_health",    "show_about",        "show_assist",       "show_band",
    "show_audio_interface", "show_settings",     "settings_tab",      "show_stems",
    "vst3_effects",         "vst3_found",        "vst3_guarded",      "guardian_blocked",
    "show_loudness",        "loudness_target",   "loudness_keeps",    "vst3_empty",
    "au_known",             "show_midi_editor",  "show_minimap",      "narrow_mix",
    "mix_faders_h",         "mix_views",         "console_rev",       "output_bars",
    "edit_views",           "track_tint",        "track_look",        "keymap",
    "own_keys",             "updates",           "midi_in",           "midi_setup_page",
    "controllers",          "plugin_windows",    "render_fx",         "status",
    "show_automation",      "show_color_palette", "show_disk_usage",  "show_system_usage",
    "show_task_manager",    "show_metadata",     "show_event_list",   "show_midi_keyboard",
    "show_workspace",       "show_configurations", "show_playback_engine", "show_preferences",
    "preferences_page",     "preferences_window_pos", "reduce_visual_effects", "undo_levels",
    "share_after_export",   "video_light_copies", "audio",            "mix_separate",
    "show_io_setup",        "show_shortcuts",    "show_clip_effects", "show_beat_analysis",
    "show_tempo_ops",       "show_time_ops",     "show_midi_ops",     "show_rtp",
    "show_score",           "show_search",       "show_video",        "show_video_minimap",
    "video_burn_in",        "workspace_dir",     "configurations",    "theme",
    "language",             "window_size",       "window_maximized",  "ui_scale",
};

namespace ui_state_detail {

using davud_json::Kind;
using davud_json::Reader;
using davud_json::Result;
using davud_json::Writer;

// The nested records other parts own, each with its members in written
// order and their defaults. A stored object is laid over the defaults (its
// unknown members dropped); the array form gives the members by position.
struct NestedForm {
  std::string_view expecting;
  Json defaults;
};

const NestedForm& audio_form() {
  static const NestedForm form{"struct AudioConfig", Json{{"system", nullptr},
                                                          {"output", nullptr},
                                                          {"input", nullptr},
                                                          {"sample_rate", nullptr},
                                                          {"buffer_size", nullptr}}};
  return form;
}

const NestedForm& updates_form() {
  static const NestedForm form{"struct Known", Json{{"automatic", true},
                                                    {"checked_at", nullptr},
                                                    {"release", nullptr},
                                                    {"dismissed", ""},
                                                    {"later_until", nullptr}}};
  return form;
}

const NestedForm& midi_in_form() {
  static const NestedForm form{"struct Prefs", Json{{"off", Json::array()}, {"names", Json::object()}}};
  return form;
}

const NestedForm& controllers_form() {
  static const NestedForm form{"struct Prefs", Json{{"devices", Json::array()},
                                                    {"bindings", Json::array()},
                                                    {"answer_on", Json::object()},
                                                    {"mmc", true},
                                                    {"hold_ms", 600},
                                                    {"meters", true}}};
  return form;
}

Json normalized(const NestedForm& form, const Json& stored) {
  Json out = form.defaults;
  if (stored.is_object()) {
    for (auto& [key, value] : out.items()) {
      if (auto it = stored.find(key); it != stored.end()) value = *it;
    }
  } else if (stored.is_array()) {
    std::size_t index = 0;
    for (auto& [key, value] : out.items()) {
      if (index < stored.size()) value = stored[index];
      ++index;
    }
  }
  return out;
}

// Any record form (an object or an array) of the nested record; null too
// where the key allows none.
Result<Json> read_nested(Reader& reader, std::string_view expecting, bool null_allowed) {
  auto kind = reader.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == Kind::Null && null_allowed) {
    if (auto null = reader.read_null(); !null) return std::unexpected(std::move(null.error()));
    return Json(nullptr);
  }
  if (*kind != Kind::Object && *kind != Kind::Array) return std::unexpected(reader.unexpected_value(expecting));
  return davud_json::read_value(reader);
}

Result<Json> read_form(Reader& reader, const NestedForm& form) {
  auto value = read_nested(reader, form.expecting, false);
  if (!value) return value;
  if (value->is_array() && value->size() > form.defaults.size()) {
    return std::unexpected(reader.fail(davud_json::invalid_length(value->size(), "fewer elements in array")));
  }
  return normalized(form, *value);
}

// null, or a list of nested records.
Result<Json> read_record_list(Reader& reader, std::string_view expecting) {
  auto kind = reader.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == Kind::Null) {
    if (auto null = reader.read_null(); !null) return std::unexpected(std::move(null.error()));
    return Json(nullptr);
  }
  if (auto begin = reader.begin_array("a sequence"); !begin) return std::unexpected(std::move(begin.error()));
  Json list = Json::array();
  for (;;) {
    auto more = reader.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return list;
    auto element = read_nested(reader, expecting, false);
    if (!element) return element;
    list.push_back(std::move(*element));
  }
}

// A file system path held as text.
struct PathText {
  std::string text;
};

}  // namespace ui_state_detail
}  // namespace davud_ui

template <>
struct davud_json::Codec<davud_ui::ui_state_detail::PathText> {
  static void write(Writer& writer, const davud_ui::ui_state_detail::PathText& path) { writer.string(path.text); }
  static Result<davud_ui::ui_state_detail::PathText> read(Reader& reader) {
    auto text = reader.read_string("path string");
    if (!text) return std::unexpected(std::move(text.error()));
    return davud_ui::ui_state_detail::PathText{std::move(*text)};
  }
};

namespace davud_ui {
namespace ui_state_detail {

template <class T>
Result<Json> read_as_value(Reader& reader) {
  auto typed = davud_json::read_json<T>(reader);
  if (!typed) return std::unexpected(std::move(typed.error()));
  return davud_json::to_value(*typed);
}

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  while (i < text.size()) {
    const unsigned char lead = byte(i);
    std::size_t extra = 0;
    std::uint32_t min = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, code = lead & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return false;
      code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

bool strings_valid(const Json& value) {
  if (value.is_string()) return valid_utf8(value.get_ref<const std::string&>());
  if (value.is_array()) return std::all_of(value.begin(), value.end(), strings_valid);
  return true;
}

// The paths the document holds: in the guarded and empty lists and in the
// scanned classes.
bool paths_valid(const UiState& s) {
  if (!strings_valid(s.vst3_guarded) || !strings_valid(s.vst3_empty)) return false;
  if (s.vst3_found.is_array()) {
    for (const auto& found : s.vst3_found) {
      if (found.is_object() && found.contains("path") && !strings_valid(found["path"])) return false;
    }
  }
  return true;
}

constexpr std::string_view kInvalidPath = "path contains invalid UTF-8 characters";

void write_f32(Writer& writer, float value) {
  if (std::isfinite(value)) {
    writer.number(value);
  } else {
    writer.null();
  }
}

void write_f32(Writer& writer, const std::optional<float>& value) {
  if (value) {
    write_f32(writer, *value);
  } else {
    writer.null();
  }
}

void write_pair(Writer& writer, const FloatPair& pair) {
  writer.begin_array();
  write_f32(writer, pair[0]);
  write_f32(writer, pair[1]);
  writer.end_array();
}

void write_pair(Writer& writer, const std::optional<FloatPair>& pair) {
  if (pair) {
    write_pair(writer, *pair);
  } else {
    writer.null();
  }
}

void write_nested(Writer& writer, const NestedForm& form, const Json& value) {
  davud_json::write_value(writer, normalized(form, value));
}

// null stays null: the default workspace.
void write_json(Writer& writer, const Json& value) { davud_json::write_value(writer, value); }

template <class T>
void field(Writer& writer, std::string_view key, const T& value) {
  davud_json::write_field(writer, key, value);
}

void write_document(Writer& w, const UiState& s) {
  using davud_json::write_field;
  w.begin_object();
  field(w, "recent_sessions", s.recent_sessions);
  w.key("docking"), write_json(w, s.docking);
  w.key("mix_docking"), write_json(w, s.mix_docking);
  field(w, "docking_version", s.docking_version);
  field(w, "window", s.window);
  field(w, "show_tracks_list", s.show_tracks_list);
  field(w, "show_clip_list", s.show_clip_list);
  w.key("transport_out"), write_pair(w, s.transport_out);
  field(w, "show_marker_list", s.show_marker_list);
  field(w, "show_big_counter", s.show_big_counter);
  field(w, "show_undo_history", s.show_undo_history);
  field(w, "show_session_info", s.show_session_info);
  field(w, "show_audio_health", s.show_audio_health);
  field(w, "show_about", s.show_about);
  field(w, "show_assist", s.show_assist);
  field(w, "show_band", s.show_band);
  field(w, "show_audio_interface", s.show_audio_interface);
  field(w, "show_settings", s.show_settings);
  field(w, "settings_tab", s.settings_tab);
  field(w, "show_stems", s.show_stems);
  w.key("vst3_effects"), write_json(w, s.vst3_effects);
  w.key("vst3_found"), write_json(w, s.vst3_found);
  w.key("vst3_guarded"), write_json(w, s.vst3_guarded.is_null() ? Json::array() : s.vst3_guarded);
  field(w, "guardian_blocked", s.guardian_blocked);
  field(w, "show_loudness", s.show_loudness);
  w.key("loudness_target"), write_f32(w, s.loudness_target);
  field(w, "loudness_keeps", s.loudness_keeps);
  w.key("vst3_empty"), write_json(w, s.vst3_empty.is_null() ? Json::array() : s.vst3_empty);
  field(w, "au_known", s.au_known);
  field(w, "show_midi_editor", s.show_midi_editor);
  field(w, "show_minimap", s.show_minimap);
  field(w, "narrow_mix", s.narrow_mix);
  w.key("mix_faders_h"), write_f32(w, s.mix_faders_h);
  field(w, "mix_views", s.mix_views);
  field(w, "console_rev", s.console_rev);
  field(w, "output_bars", s.output_bars);
  field(w, "edit_views", s.edit_views);
  w.key("track_tint"), write_f32(w, s.track_tint);
  field(w, "track_look", s.track_look);
  field(w, "keymap", s.keymap);
  field(w, "own_keys", s.own_keys);
  w.key("updates"), write_nested(w, updates_form(), s.updates);
  w.key("midi_in"), write_nested(w, midi_in_form(), s.midi_in);
  field(w, "midi_setup_page", s.midi_setup_page);
  w.key("controllers"), write_nested(w, controllers_form(), s.controllers);
  field(w, "plugin_windows", s.plugin_windows);
  field(w, "render_fx", s.render_fx);
  field(w, "status", s.status);
  field(w, "show_automation", s.show_automation);
  field(w, "show_color_palette", s.show_color_palette);
  field(w, "show_disk_usage", s.show_disk_usage);
  field(w, "show_system_usage", s.show_system_usage);
  field(w, "show_task_manager", s.show_task_manager);
  field(w, "show_metadata", s.show_metadata);
  field(w, "show_event_list", s.show_event_list);
  field(w, "show_midi_keyboard", s.show_midi_keyboard);
  field(w, "show_workspace", s.show_workspace);
  field(w, "show_configurations", s.show_configurations);
  field(w, "show_playback_engine", s.show_playback_engine);
  field(w, "show_preferences", s.show_preferences);
  field(w, "preferences_page", s.preferences_page);
  w.key("preferences_window_pos"), write_pair(w, s.preferences_window_pos);
  field(w, "reduce_visual_effects", s.reduce_visual_effects);
  field(w, "undo_levels", s.undo_levels);
  field(w, "share_after_export", s.share_after_export);
  field(w, "video_light_copies", s.video_light_copies);
  w.key("audio"), write_nested(w, audio_form(), s.audio);
  field(w, "mix_separate", s.mix_separate);
  field(w, "show_io_setup", s.show_io_setup);
  field(w, "show_shortcuts", s.show_shortcuts);
  field(w, "show_clip_effects", s.show_clip_effects);
  field(w, "show_beat_analysis", s.show_beat_analysis);
  field(w, "show_tempo_ops", s.show_tempo_ops);
  field(w, "show_time_ops", s.show_time_ops);
  field(w, "show_midi_ops", s.show_midi_ops);
  field(w, "show_rtp", s.show_rtp);
  field(w, "show_score", s.show_score);
  field(w, "show_search", s.show_search);
  field(w, "show_video", s.show_video);
  field(w, "show_video_minimap", s.show_video_minimap);
  field(w, "video_burn_in", s.video_burn_in);
  field(w, "workspace_dir", s.workspace_dir);
  field(w, "configurations", s.configurations);
  field(w, "theme", s.theme);
  field(w, "language", s.language);
  w.key("window_size"), write_pair(w, s.window_size);
  field(w, "window_maximized", s.window_maximized);
  w.key("ui_scale"), write_f32(w, s.ui_scale);
  w.end_object();
}

// A pair of numbers: fewer than two is "an array of length 2".
Result<FloatPair> read_float_pair(Reader& reader) { return davud_json::read_json<FloatPair>(reader); }

Result<void> read_key(Reader& r, std::size_t index, UiState& s) {
  using davud_json::read_into;
  switch (index) {
    case 0: return read_into(r, s.recent_sessions);
    case 1:
    case 2: {
      auto value = read_nested(r, "struct Workspace", true);
      if (!value) return std::unexpected(std::move(value.error()));
      (index == 1 ? s.docking : s.mix_docking) = std::move(*value);
      return {};
    }
    case 3: return read_into(r, s.docking_version);
    case 4: return read_into(r, s.window);
    case 5: return read_into(r, s.show_tracks_list);
    case 6: return read_into(r, s.show_clip_list);
    case 7: return read_into(r, s.transport_out);
    case 8: return read_into(r, s.show_marker_list);
    case 9: return read_into(r, s.show_big_counter);
    case 10: return read_into(r, s.show_undo_history);
    case 11: return read_into(r, s.show_session_info);
    case 12: return read_into(r, s.show_audio_health);
    case 13: return read_into(r, s.show_about);
    case 14: return read_into(r, s.show_assist);
    case 15: return read_into(r, s.show_band);
    case 16: return read_into(r, s.show_audio_interface);
    case 17: return read_into(r, s.show_settings);
    case 18: return read_into(r, s.settings_tab);
    case 19: return read_into(r, s.show_stems);
    case 20:
    case 21: {
      auto list = read_record_list(r, index == 20 ? "struct FxEntry" : "struct Vst3Descriptor");
      if (!list) return std::unexpected(std::move(list.error()));
      (index == 20 ? s.vst3_effects : s.vst3_found) = std::move(*list);
      return {};
    }
    case 22: {
      auto value = read_as_value<std::vector<std::pair<PathText, std::string>>>(r);
      if (!value) return std::unexpected(std::move(value.error()));
      s.vst3_guarded = std::move(*value);
      return {};
    }
    case 23: return read_into(r, s.guardian_blocked);
    case 24: return read_into(r, s.show_loudness);
    case 25: return read_into(r, s.loudness_target);
    case 26: return read_into(r, s.loudness_keeps);
    case 27: {
      auto value = read_as_value<std::vector<PathText>>(r);
      if (!value) return std::unexpected(std::move(value.error()));
      s.vst3_empty = std::move(*value);
      return {};
    }
    case 28: return read_into(r, s.au_known);
    case 29: return read_into(r, s.show_midi_editor);
    case 30: return read_into(r, s.show_minimap);
    case 31: return read_into(r, s.narrow_mix);
    case 32: return read_into(r, s.mix_faders_h);
    case 33: return read_into(r, s.mix_views);
    case 34: return read_into(r, s.console_rev);
    case 35: return read_into(r, s.output_bars);
    case 36: return read_into(r, s.edit_views);
    case 37: return read_into(r, s.track_tint);
    case 38: return read_into(r, s.track_look);
    case 39: return read_into(r, s.keymap);
    case 40: return read_into(r, s.own_keys);
    case 41:
    case 42:
    case 44: {
      const NestedForm& form = index == 41 ? updates_form() : index == 42 ? midi_in_form() : controllers_form();
      auto value = read_form(r, form);
      if (!value) return std::unexpected(std::move(value.error()));
      // The surface and MIDI input records are checked field by field and kept
      // in their written form (unknown keys dropped, maps in key order).
      if (index == 42) {
        auto prefs = davud_json::from_value<midi_in::Prefs>(*value);
        if (!prefs) return std::unexpected(r.fail(std::move(prefs.error())));
        *value = davud_json::to_value(*prefs);
      } else if (index == 44) {
        auto prefs = davud_json::from_value<surface::Prefs>(*value);
        if (!prefs) return std::unexpected(r.fail(std::move(prefs.error())));
        *value = davud_json::to_value(*prefs);
      }
      (index == 41 ? s.updates : index == 42 ? s.midi_in : s.controllers) = std::move(*value);
      return {};
    }
    case 43: return read_into(r, s.midi_setup_page);
    case 45: return read_into(r, s.plugin_windows);
    case 46: return read_into(r, s.render_fx);
    case 47: return read_into(r, s.status);
    case 48: return read_into(r, s.show_automation);
    case 49: return read_into(r, s.show_color_palette);
    case 50: return read_into(r, s.show_disk_usage);
    case 51: return read_into(r, s.show_system_usage);
    case 52: return read_into(r, s.show_task_manager);
    case 53: return read_into(r, s.show_metadata);
    case 54: return read_into(r, s.show_event_list);
    case 55: return read_into(r, s.show_midi_keyboard);
    case 56: return read_into(r, s.show_workspace);
    case 57: return read_into(r, s.show_configurations);
    case 58: return read_into(r, s.show_playback_engine);
    case 59: return read_into(r, s.show_preferences);
    case 60: return read_into(r, s.preferences_page);
    case 61: return read_into(r, s.preferences_window_pos);
    case 62: return read_into(r, s.reduce_visual_effects);
    case 63: {
      auto levels = r.read_int<std::uint64_t>("usize");
      if (!levels) return std::unexpected(std::move(levels.error()));
      s.undo_levels = *levels;
      return {};
    }
    case 64: return read_into(r, s.share_after_export);
    case 65: return read_into(r, s.video_light_copies);
    case 66: {
      auto value = read_form(r, audio_form());
      if (!value) return std::unexpected(std::move(value.error()));
      s.audio = std::move(*value);
      return {};
    }
    case 67: return read_into(r, s.mix_separate);
    case 68: return read_into(r, s.show_io_setup);
    case 69: return read_into(r, s.show_shortcuts);
    case 70: return read_into(r, s.show_clip_effects);
    case 71: return read_into(r, s.show_beat_analysis);
    case 72: return read_into(r, s.show_tempo_ops);
    case 73: return read_into(r, s.show_time_ops);
    case 74: return read_into(r, s.show_midi_ops);
    case 75: return read_into(r, s.show_rtp);
    case 76: return read_into(r, s.show_score);
    case 77: return read_into(r, s.show_search);
    case 78: return read_into(r, s.show_video);
    case 79: return read_into(r, s.show_video_minimap);
    case 80: return read_into(r, s.video_burn_in);
    case 81: return read_into(r, s.workspace_dir);
    case 82: return read_into(r, s.configurations);
    case 83: return read_into(r, s.theme);
    case 84: return read_into(r, s.language);
    case 85: {
      auto pair = read_float_pair(r);
      if (!pair) return std::unexpected(std::move(pair.error()));
      s.window_size = *pair;
      return {};
    }
    case 86: return read_into(r, s.window_maximized);
    case 87: return read_into(r, s.ui_scale);
    default: return r.skip_value();
  }
}

// What a key that is left out gets: the defaults, save for the layout
// revision (0, so that older layouts can be told apart) and the Settings
// page (none chosen).
UiState absent_values() {
  UiState s = UiState::make_default();
  s.docking_version = 0;
  s.settings_tab.clear();
  return s;
}

const std::array<davud_json::Field, 88>& fields() {
  static const std::array<davud_json::Field, 88> list = [] {
    std::array<davud_json::Field, 88> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = davud_json::Field{ui_state_keys[i], false};
    return out;
  }();
  return list;
}

}  // namespace ui_state_detail

UiState UiState::make_default() { return UiState{}; }

davud_json::Result<UiState> UiState::deserialize(const Json& value) {
  // Members are visited in byte order of their keys, whatever the order of
  // the text, so that the first bad key in that order decides the error.
  if (value.is_object()) {
    std::vector<const Json::object_t::value_type*> members;
    members.reserve(value.size());
    for (const auto& member : value.get_ref<const Json::object_t&>()) members.push_back(&member);
    std::stable_sort(members.begin(), members.end(),
                     [](const auto* a, const auto* b) { return a->first < b->first; });
    Json sorted = Json::object();
    for (const auto* member : members) sorted[member->first] = member->second;
    return davud_json::from_value<UiState>(sorted);
  }
  return davud_json::from_value<UiState>(value);
}

std::expected<std::string, std::string> to_text(const UiState& state) {
  if (!ui_state_detail::paths_valid(state)) return std::unexpected(std::string(ui_state_detail::kInvalidPath));
  return davud_json::to_text(state);
}

std::expected<Json, std::string> to_value(const UiState& state) {
  if (!ui_state_detail::paths_valid(state)) return std::unexpected(std::string(ui_state_detail::kInvalidPath));
  return davud_json::to_value(state, davud_json::KeyOrder::Sorted);
}

void upgrade_console_views(UiState& s) {
  const auto has = [&](std::string_view view) {
    return std::find(s.mix_views.begin(), s.mix_views.end(), view) != s.mix_views.end();
  };
  if (s.console_rev >= 3) return;
  if (s.console_rev == 0) {
    if (!has("vu")) s.mix_views.insert(s.mix_views.begin(), "vu");
    if (!has("channel")) s.mix_views.insert(s.mix_views.begin(), "channel");
  }
  if (s.console_rev < 2) s.show_tracks_list = false;
  if (!has("eq_curve")) s.mix_views.emplace_back("eq_curve");
  s.console_rev = 3;
}

Json to_json_value(const UiState& state) { return davud_json::to_value(state); }

std::expected<UiState, std::string> from_json_value(const Json& value) {
  auto read = UiState::deserialize(value);
  if (!read) return std::unexpected(std::move(read.error().message));
  return std::move(*read);
}

}  // namespace davud_ui

namespace davud_json {

void Codec<davud_ui::UiState>::write(Writer& writer, const davud_ui::UiState& state) {
  davud_ui::ui_state_detail::write_document(writer, state);
}

Result<davud_ui::UiState> Codec<davud_ui::UiState>::read(Reader& reader) {
  using namespace davud_ui::ui_state_detail;
  davud_ui::UiState state = absent_values();
  auto read = read_record(reader, Record{.expecting = "struct UiState", .fields = fields(), .min_array_len = 0},
                          [&](std::size_t index, Reader& field) { return read_key(field, index, state); });
  if (!read) return std::unexpected(std::move(read.error()));
  return state;
}

}  // namespace davud_json
