/*
 * Reads and writes the saved state of the user interface as JSON. One Mapping lists the members
 * with their keys and, where a member's type is not enough, a form that checks or reshapes the
 * value. Reading starts from absent_values() and lays the stored members over it, so a missing key
 * keeps its starting value. to_text() and to_value() refuse a state whose paths are not valid
 * UTF-8 before they write anything. upgrade_console_views() is a separate step that brings an
 * older mixer layout up to date after a state has been read.
 */
#include "davud/ui/ui_state.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <type_traits>

#include "davud/json/mapping.h"
#include "davud/json/record.h"
#include "davud/json/value_codec.h"
#include "davud/ui/records/midi_in/prefs.h"
#include "davud/ui/records/surface/prefs.h"

namespace davud_ui {

// The same keys, in the same order, as the io.optional() calls in the Mapping below; a new member
// has to be added in both places. The size is fixed by hand: a name too many does not compile, but
// a name too few leaves an empty entry at the end.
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

namespace {

using davud_json::Kind;
using davud_json::Reader;
using davud_json::Result;
using davud_json::Writer;

// The nested records other parts own, each with its members in written
// order and their defaults. A stored object is laid over the defaults (its
// unknown members dropped); the array form gives the members by position.
struct NestedForm {
  // Name of the record as error messages give it when the stored value is of the wrong kind.
  std::string_view expecting;
  // Names the members the record may have and their order; normalized() walks this object, so the
  // order also decides what each position of the array form means.
  Json defaults;
};

// Built once, on the first call. This and the three like it are functions so that they can be
// template arguments: Nested and CheckedNested pick their record by the function given to them.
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

// Starts from the defaults and replaces just the members the stored value gives. For the
// controllers record, {"mmc": false, "x": 1} changes mmc, keeps hold_ms at 600 and loses x; the
// array [[], [], {}, false] also changes mmc, being fourth, and leaves the last two at their
// defaults. A member stored as null does replace its default. A value that is neither object nor
// array gives the plain defaults.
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
  // A short array is filled up from the defaults, but a long one is an error: the MIDI input
  // record has two members, so three elements fail. normalized() alone would drop the third
  // without a word, so the check has to come first.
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
    // The result has three outcomes: an error, false at the end of the list, or true when an
    // element follows.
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

}  // namespace
}  // namespace davud_ui

// Has to stand outside davud_ui, since a specialization must be declared in a namespace that
// encloses davud_json, and ahead of the forms below whose reading of path lists depends on it.
template <>
struct davud_json::Codec<davud_ui::PathText> {
  static void write(Writer& writer, const davud_ui::PathText& path) { writer.string(path.text); }
  static Result<davud_ui::PathText> read(Reader& reader) {
    auto text = reader.read_string("path string");
    if (!text) return std::unexpected(std::move(text.error()));
    return davud_ui::PathText{std::move(*text)};
  }
};

namespace davud_ui {
namespace {

// Reads into T and turns the result back into a Json value. The state can so hold plain JSON that
// is known to have T's shape, without T appearing in its type.
template <class T>
Result<Json> read_as_value(Reader& reader) {
  auto typed = davud_json::read_json<T>(reader);
  if (!typed) return std::unexpected(std::move(typed.error()));
  return davud_json::to_value(*typed);
}

// Accepts strict UTF-8 only. Each lead byte sets how many bytes follow and the smallest code that
// length may carry, and the code is then built six bits at a time: C3 A9 gives 3 * 64 + 41 = 233,
// which is above the minimum of 128. An empty text is valid.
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
    // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of the
    // text fails here, before byte() could read past it.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return false;
      code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // The bit patterns alone let through more than UTF-8 allows. C0 80 decodes to 0, below its
    // minimum, and is an overlong form; F5 as lead gives at least 0x140000, past the last code
    // point; ED A0 80 gives 0xD800, a surrogate.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Goes down into arrays at any depth but not into objects, which count as valid, as do null,
// numbers and booleans. That is why paths_valid() takes the path out of an object itself.
bool strings_valid(const Json& value) {
  if (value.is_string()) return valid_utf8(value.get_ref<const std::string&>());
  if (value.is_array()) return std::all_of(value.begin(), value.end(), strings_valid);
  return true;
}

// The paths the document holds: in the guarded and empty lists and in the
// scanned classes.
bool paths_valid(const UiState& s) {
  // An entry of the guarded list is a pair of path and text, so the second string is checked along
  // with the path.
  if (!strings_valid(s.vst3_guarded) || !strings_valid(s.vst3_empty)) return false;
  if (s.vst3_found.is_array()) {
    for (const auto& found : s.vst3_found) {
      // The key is tested first because the records are kept as they were read, and one without a
      // path is accepted.
      if (found.is_object() && found.contains("path") && !strings_valid(found["path"])) return false;
    }
  }
  return true;
}

constexpr std::string_view kInvalidPath = "path contains invalid UTF-8 characters";

// JSON has no form for NaN or the infinities, so this check comes before the number is written.
void write_f32(Writer& writer, float value) {
  if (std::isfinite(value)) {
    writer.number(value);
  } else {
    writer.null();
  }
}

// An empty optional and a value that is not finite both come out as null, so the text no longer
// tells them apart.
void write_f32(Writer& writer, const std::optional<float>& value) {
  if (value) {
    write_f32(writer, *value);
  } else {
    writer.null();
  }
}

// Each half is judged on its own: a NaN beside 2 is written as [null, 2], keeping the array at two
// elements.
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

// The forms of the document's members that are not their types' own.

// A float (or a pair of them) that JSON cannot hold is written as null.
template <class V>
struct FiniteOrNull {
  static void write(Writer& writer, const V& value) {
    // The choice is made at compile time because write_f32() does not take a pair nor write_pair()
    // a single float; with an ordinary if both calls would have to compile for every V.
    if constexpr (std::is_same_v<V, FloatPair> || std::is_same_v<V, std::optional<FloatPair>>) {
      write_pair(writer, value);
    } else {
      write_f32(writer, value);
    }
  }
  static Result<V> read(Reader& reader) { return davud_json::read_json<V>(reader); }
};

// A workspace: null (the default one) or either record form, kept as it is.
struct WorkspaceValue {
  static void write(Writer& writer, const Json& value) { davud_json::write_value(writer, value); }
  static Result<Json> read(Reader& reader) { return read_nested(reader, "struct Workspace", true); }
};

// null, or a list of nested records kept as they are.
struct FxEntries {
  static void write(Writer& writer, const Json& value) { davud_json::write_value(writer, value); }
  static Result<Json> read(Reader& reader) { return read_record_list(reader, "struct FxEntry"); }
};

// Differs from FxEntries only in the record name that errors give.
struct Vst3Descriptors {
  static void write(Writer& writer, const Json& value) { davud_json::write_value(writer, value); }
  static Result<Json> read(Reader& reader) { return read_record_list(reader, "struct Vst3Descriptor"); }
};

// A list checked as T and kept as a value; null is written as the empty list.
template <class T>
struct CheckedList {
  static void write(Writer& writer, const Json& value) {
    davud_json::write_value(writer, value.is_null() ? Json::array() : value);
  }
  static Result<Json> read(Reader& reader) { return read_as_value<T>(reader); }
};

// A nested record of another part, laid over its defaults.
template <const NestedForm& (*form)()>
struct Nested {
  static void write(Writer& writer, const Json& value) { davud_json::write_value(writer, normalized(form(), value)); }
  static Result<Json> read(Reader& reader) { return read_form(reader, form()); }
};

// The surface and MIDI input records are checked field by field and kept in
// their written form (unknown keys dropped, maps in key order).
template <const NestedForm& (*form)(), class Prefs>
struct CheckedNested {
  static void write(Writer& writer, const Json& value) { Nested<form>::write(writer, value); }
  // Three steps, each needing the one before: read_form() fills in the missing members,
  // from_value() checks the complete record against Prefs, and to_value() turns it back into JSON.
  // What ends up in the state is therefore what Prefs writes, not the text that was read.
  static Result<Json> read(Reader& reader) {
    auto value = read_form(reader, form());
    if (!value) return value;
    auto prefs = davud_json::from_value<Prefs>(*value);
    // The failure arises in a value already taken from the text, so it is passed through the
    // reader to become an error of this reading.
    if (!prefs) return std::unexpected(reader.fail(std::move(prefs.error())));
    return davud_json::to_value(*prefs);
  }
};

// A count read as an unsigned size.
struct Count {
  static void write(Writer& writer, std::uint64_t count) { davud_json::write_json(writer, count); }
  static Result<std::uint64_t> read(Reader& reader) { return reader.read_int<std::uint64_t>("usize"); }
};

}  // namespace
}  // namespace davud_ui

// Every member may be left out (it keeps what absent_values gives it), and an
// array may stop anywhere.
template <>
struct davud_json::Mapping<davud_ui::UiState> {
  static constexpr std::string_view expecting = "struct UiState";
  // One list serves both directions: io is the writer or the reader, and s the state it takes from
  // or fills. That keeps the keys from drifting apart between saving and loading.
  static void map(auto& io, auto& s) {
    namespace d = davud_ui;
    using davud_ui::FloatPair;
    // The order of these calls matters, as the array form matches members by position. A member
    // put in the middle would shift all that follow it, while one added at the end leaves shorter
    // arrays readable. A call without a third argument uses the form of the member's own type;
    // as<...> names one of the forms above.
    io.optional("recent_sessions", s.recent_sessions);
    io.optional("docking", s.docking, as<d::WorkspaceValue>);
    io.optional("mix_docking", s.mix_docking, as<d::WorkspaceValue>);
    io.optional("docking_version", s.docking_version);
    io.optional("window", s.window);
    io.optional("show_tracks_list", s.show_tracks_list);
    io.optional("show_clip_list", s.show_clip_list);
    io.optional("transport_out", s.transport_out, as<d::FiniteOrNull<std::optional<FloatPair>>>);
    io.optional("show_marker_list", s.show_marker_list);
    io.optional("show_big_counter", s.show_big_counter);
    io.optional("show_undo_history", s.show_undo_history);
    io.optional("show_session_info", s.show_session_info);
    io.optional("show_audio_health", s.show_audio_health);
    io.optional("show_about", s.show_about);
    io.optional("show_assist", s.show_assist);
    io.optional("show_band", s.show_band);
    io.optional("show_audio_interface", s.show_audio_interface);
    io.optional("show_settings", s.show_settings);
    io.optional("settings_tab", s.settings_tab);
    io.optional("show_stems", s.show_stems);
    io.optional("vst3_effects", s.vst3_effects, as<d::FxEntries>);
    io.optional("vst3_found", s.vst3_found, as<d::Vst3Descriptors>);
    // Each entry is a pair of a path and a string. PathText makes the first one read as a path,
    // and the list is then kept as plain JSON.
    io.optional("vst3_guarded", s.vst3_guarded, as<d::CheckedList<std::vector<std::pair<d::PathText, std::string>>>>);
    io.optional("guardian_blocked", s.guardian_blocked);
    io.optional("show_loudness", s.show_loudness);
    io.optional("loudness_target", s.loudness_target, as<d::FiniteOrNull<std::optional<float>>>);
    io.optional("loudness_keeps", s.loudness_keeps);
    io.optional("vst3_empty", s.vst3_empty, as<d::CheckedList<std::vector<d::PathText>>>);
    io.optional("au_known", s.au_known);
    io.optional("show_midi_editor", s.show_midi_editor);
    io.optional("show_minimap", s.show_minimap);
    io.optional("narrow_mix", s.narrow_mix);
    io.optional("mix_faders_h", s.mix_faders_h, as<d::FiniteOrNull<std::optional<float>>>);
    io.optional("mix_views", s.mix_views);
    io.optional("console_rev", s.console_rev);
    io.optional("output_bars", s.output_bars);
    io.optional("edit_views", s.edit_views);
    io.optional("track_tint", s.track_tint, as<d::FiniteOrNull<float>>);
    io.optional("track_look", s.track_look);
    io.optional("keymap", s.keymap);
    io.optional("own_keys", s.own_keys);
    io.optional("updates", s.updates, as<d::Nested<d::updates_form>>);
    // Checked against the Prefs type, whereas updates and audio are only laid over their defaults,
    // so a wrong type inside those two is not noticed here.
    io.optional("midi_in", s.midi_in, as<d::CheckedNested<d::midi_in_form, davud_ui::midi_in::Prefs>>);
    io.optional("midi_setup_page", s.midi_setup_page);
    io.optional("controllers", s.controllers, as<d::CheckedNested<d::controllers_form, davud_ui::surface::Prefs>>);
    io.optional("plugin_windows", s.plugin_windows);
    io.optional("render_fx", s.render_fx);
    io.optional("status", s.status);
    io.optional("show_automation", s.show_automation);
    io.optional("show_color_palette", s.show_color_palette);
    io.optional("show_disk_usage", s.show_disk_usage);
    io.optional("show_system_usage", s.show_system_usage);
    io.optional("show_task_manager", s.show_task_manager);
    io.optional("show_metadata", s.show_metadata);
    io.optional("show_event_list", s.show_event_list);
    io.optional("show_midi_keyboard", s.show_midi_keyboard);
    io.optional("show_workspace", s.show_workspace);
    io.optional("show_configurations", s.show_configurations);
    io.optional("show_playback_engine", s.show_playback_engine);
    io.optional("show_preferences", s.show_preferences);
    io.optional("preferences_page", s.preferences_page);
    io.optional("preferences_window_pos", s.preferences_window_pos, as<d::FiniteOrNull<std::optional<FloatPair>>>);
    io.optional("reduce_visual_effects", s.reduce_visual_effects);
    io.optional("undo_levels", s.undo_levels, as<d::Count>);
    io.optional("share_after_export", s.share_after_export);
    io.optional("video_light_copies", s.video_light_copies);
    io.optional("audio", s.audio, as<d::Nested<d::audio_form>>);
    io.optional("mix_separate", s.mix_separate);
    io.optional("show_io_setup", s.show_io_setup);
    io.optional("show_shortcuts", s.show_shortcuts);
    io.optional("show_clip_effects", s.show_clip_effects);
    io.optional("show_beat_analysis", s.show_beat_analysis);
    io.optional("show_tempo_ops", s.show_tempo_ops);
    io.optional("show_time_ops", s.show_time_ops);
    io.optional("show_midi_ops", s.show_midi_ops);
    io.optional("show_rtp", s.show_rtp);
    io.optional("show_score", s.show_score);
    io.optional("show_search", s.show_search);
    io.optional("show_video", s.show_video);
    io.optional("show_video_minimap", s.show_video_minimap);
    io.optional("video_burn_in", s.video_burn_in);
    io.optional("workspace_dir", s.workspace_dir);
    io.optional("configurations", s.configurations);
    io.optional("theme", s.theme);
    io.optional("language", s.language);
    io.optional("window_size", s.window_size, as<d::FiniteOrNull<FloatPair>>);
    io.optional("window_maximized", s.window_maximized);
    io.optional("ui_scale", s.ui_scale, as<d::FiniteOrNull<float>>);
  }
};

namespace davud_ui {
namespace {

// What a key that is left out gets: the defaults, save for the layout
// revision (0, so that older layouts can be told apart) and the Settings
// page (none chosen).
UiState absent_values() {
  UiState s = UiState::make_default();
  s.docking_version = 0;
  s.settings_tab.clear();
  return s;
}

}  // namespace

// A fresh state, not what reading an empty object gives: that goes through absent_values(), which
// sets docking_version to 0 and clears settings_tab.
UiState UiState::make_default() { return UiState{}; }

davud_json::Result<UiState> UiState::deserialize(const Json& value) {
  // Members are visited in byte order of their keys, whatever the order of
  // the text, so that the first bad key in that order decides the error.
  if (value.is_object()) {
    // Pointers into value, so sorting moves no members; they stay good because value is not
    // changed before the copy below.
    std::vector<const Json::object_t::value_type*> members;
    members.reserve(value.size());
    for (const auto& member : value.get_ref<const Json::object_t&>()) members.push_back(&member);
    // std::string compares by unsigned bytes, which gives the byte order wanted. If both "window"
    // and "audio" hold bad values, the error is about "audio", even when "window" comes first in
    // the text. Only the top level is sorted; objects inside members keep their own order.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto* a, const auto* b) { return a->first < b->first; });
    Json sorted = Json::object();
    for (const auto* member : members) sorted[member->first] = member->second;
    return davud_json::from_value<UiState>(sorted);
  }
  // The array form must not be reordered, since its positions stand for the members; a value of
  // any other kind is left to from_value() to judge.
  return davud_json::from_value<UiState>(value);
}

// The path check comes before any output, so the caller gets either the full text or the error and
// never part of a document.
std::expected<std::string, std::string> to_text(const UiState& state) {
  if (!paths_valid(state)) return std::unexpected(std::string(kInvalidPath));
  return davud_json::to_text(state);
}

// Makes the same path check as to_text() but asks for the keys in sorted order.
std::expected<Json, std::string> to_value(const UiState& state) {
  if (!paths_valid(state)) return std::unexpected(std::string(kInvalidPath));
  return davud_json::to_value(state, davud_json::KeyOrder::Sorted);
}

// Brings the list of mixer views from an older console revision up to 3. With revision 0 and the
// views ["sends"] the result is ["channel", "vu", "sends", "eq_curve"]; revision 2 only gains
// "eq_curve". Views already in the list are neither added twice nor moved. Neither deserialize()
// nor the codec calls this, so it has to be run on the state after reading.
void upgrade_console_views(UiState& s) {
  const auto has = [&](std::string_view view) {
    return std::find(s.mix_views.begin(), s.mix_views.end(), view) != s.mix_views.end();
  };
  // Once upgraded, a state is left alone, so a view the user takes out later is not put back at
  // the next start.
  if (s.console_rev >= 3) return;
  if (s.console_rev == 0) {
    // Both views go in at the front, so "vu" must be inserted first for "channel" to end up ahead
    // of it.
    if (!has("vu")) s.mix_views.insert(s.mix_views.begin(), "vu");
    if (!has("channel")) s.mix_views.insert(s.mix_views.begin(), "channel");
  }
  // Applies to revisions 0 and 1 only; a state at revision 2 keeps the setting it was saved with.
  if (s.console_rev < 2) s.show_tracks_list = false;
  if (!has("eq_curve")) s.mix_views.emplace_back("eq_curve");
  s.console_rev = 3;
}

// Unlike to_value() this makes no path check, cannot report an error and does not ask for sorted
// keys.
Json to_json_value(const UiState& state) { return davud_json::to_value(state); }

// Goes through deserialize(), so the first bad key in byte order decides the error here too. Of
// that error only the message is passed on.
std::expected<UiState, std::string> from_json_value(const Json& value) {
  auto read = UiState::deserialize(value);
  if (!read) return std::unexpected(std::move(read.error().message));
  return std::move(*read);
}

}  // namespace davud_ui

namespace davud_json {

void Codec<davud_ui::UiState>::write(Writer& writer, const davud_ui::UiState& state) { write_mapped(writer, state); }

Result<davud_ui::UiState> Codec<davud_ui::UiState>::read(Reader& reader) {
  // The starting values must be in place before the reading, as read_mapped_into() works on this
  // object and a missing key leaves its member untouched. For example, a text without
  // docking_version yields 0.
  davud_ui::UiState state = davud_ui::absent_values();
  // On failure the state may be partly filled; it is dropped here and the caller sees only the
  // error.
  if (auto read = read_mapped_into(reader, state); !read) return std::unexpected(std::move(read.error()));
  return state;
}

}  // namespace davud_json
