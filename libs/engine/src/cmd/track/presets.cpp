// Track presets. The file is written to a temporary sibling and renamed over
// the target, so a failed save never leaves a half-written preset; reading
// keeps to the 256 MiB limit of every file the program opens.

#include "davud/engine/cmd/track/presets.h"

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/whole_file.h"
#include "davud/json/value_codec.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::track {

namespace {

using davud_model::TrackId;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;

// Saves a track's settings as a JSON preset and applies such a preset to one or more tracks.
// Saving turns the track into text and hands it to the io layer; loading reads the bytes, checks
// them as UTF-8, and parses them into a TrackPreset before the mutable session is taken. A failed
// load therefore changes no track. The file holds more than loading uses: only the mixer and the
// instrument are read back, after the format mark has been checked.
constexpr std::string_view kFormatEnding = "-track-preset";

// Lowers A to Z by hand, so the text in the file does not depend on the locale.
std::string kind_text(davud_model::track::TrackKind kind) {
  std::string text(davud_model::track::name(kind));
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Empty text also counts as blank.
bool only_blanks(std::string_view text) { return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos; }

bool accepted_format(const Json& document) {
  if (!document.is_object()) return false;
  const auto it = document.find("format");
  if (it == document.end() || !it->is_string()) return false;
  const auto& text = it->get_ref<const std::string&>();
  // Any format with the right ending is accepted if at least one character stands before it:
  // "x-track-preset" passes, while the ending alone does not match this second test.
  return text == kPresetFormat || (text.size() >= kFormatEnding.size() + 1 && text.ends_with(kFormatEnding));
}

EngineError file_error(std::string_view path, std::string_view reason) {
  return EngineError::io(std::string(path) + ": " + std::string(reason));
}

}  // namespace

std::string preset_text(const davud_model::track::Track& track) {
  using davud_json::KeyOrder;
  const auto& c = track.color;
  // ordered_json writes keys in the order they are added, so the assignments below are
  // alphabetical to match the sorted nested values. Add a new key at its alphabetical place. A
  // missing instrument or stretch mode is written as null.
  Json document = Json::object();
  document["color"] = Json::array({c[0], c[1], c[2]});
  document["comments"] = track.comments;
  document["format"] = kPresetFormat;
  document["instrument"] = track.instrument ? davud_json::to_value(*track.instrument, KeyOrder::Sorted) : Json();
  document["kind"] = kind_text(track.kind);
  document["mixer"] = davud_json::to_value(track.mixer, KeyOrder::Sorted);
  document["name"] = track.name;
  document["stretch_mode"] = track.stretch_mode ? Json(*track.stretch_mode) : Json();
  document["version"] = 1;
  document["width"] = track.format.label();
  return document.dump(2);
}

std::expected<TrackPreset, EngineError> parse_preset(std::string_view path, std::string_view text) {
  Json document;
  // The parser throws on malformed text; the exception is caught here and returned as an error
  // naming the path, like the other failures in this function.
  try {
    document = Json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(file_error(path, error.what()));
  }
  if (!accepted_format(document)) return std::unexpected(file_error(path, "not a DAVUD track preset"));
  const auto mixer_it = document.find("mixer");
  // A missing mixer key is passed on as null, so the decoder decides whether that is an error.
  auto mixer = davud_json::from_value<davud_model::mixer::Mixer>(mixer_it != document.end() ? *mixer_it : Json());
  if (!mixer) return std::unexpected(file_error(path, mixer.error().text()));
  TrackPreset preset;
  preset.mixer = std::move(*mixer);
  // Values come from a file, so they are sanitized before a track can receive them.
  preset.mixer.sanitize();
  if (const auto it = document.find("instrument"); it != document.end() && !it->is_null()) {
    // An instrument that cannot be decoded is dropped without an error, and the mixer still loads.
    // A mixer that cannot be decoded fails the whole preset.
    if (auto instrument = davud_json::from_value<davud_model::mixer::Insert>(*it)) preset.instrument = std::move(*instrument);
  }
  return preset;
}

CommandResult save_preset(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.save_preset";
  const auto path = str_param(params, "path");
  if (!path || only_blanks(*path)) return std::unexpected(bad(kId, "`path` required"));
  const auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  // Only the first target is saved, even when several are given.
  const auto* saved = engine.session().track(targets->front());
  if (saved == nullptr) return std::unexpected(bad(kId, "no track"));
  const std::string text = preset_text(*saved);
  const io::fs::path target(*path);
  io::fs::path temporary = target;
  // Appends to the whole file name, so "lead.json" becomes "lead.json.tmp" in the same directory,
  // which lets the rename stay on one file system.
  temporary += ".tmp";
  if (auto written = io::replace_file(temporary, target, text); !written) return std::unexpected(written.error());
  return Json{{"path", *path}, {"track", saved->id.value}};
}

CommandResult load_preset(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.load_preset";
  const auto path = str_param(params, "path");
  if (!path) return std::unexpected(bad(kId, "`path` required"));
  const auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  auto bytes = io::read_file_within(*path, true);
  if (!bytes) return std::unexpected(bytes.error());
  auto text = io::utf8(*path, std::move(*bytes));
  if (!text) return std::unexpected(text.error());
  const auto preset = parse_preset(*path, *text);
  if (!preset) return std::unexpected(preset.error());
  Session& session = engine.session_mut();
  Json ids = Json::array();
  for (const TrackId target : *targets) {
    ids.push_back(target.value);
    const auto index = session.track_index(target);
    if (!index) continue;
    auto& t = session.tracks.mut(*index);
    // Copied for each track because the copy is changed and then moved away below. Routing, VCA,
    // record arm and input monitoring are taken from the track, so a preset does not rewire it.
    davud_model::mixer::Mixer applied = preset->mixer;
    applied.vca = t.mixer.vca;
    applied.input = t.mixer.input;
    applied.output = t.mixer.output;
    applied.record_arm = t.mixer.record_arm;
    applied.input_monitor = t.mixer.input_monitor;
    // The number of pan values must suit the track: a preset with two leaves a track with one at
    // its own pan.
    if (applied.pan.size() != t.mixer.pan.size()) applied.pan = t.mixer.pan;
    t.mixer = std::move(applied);
    // Other kinds of track take only the mixer. An instrument track keeps its present instrument
    // when the preset has none.
    if (t.kind == davud_model::track::TrackKind::Instrument && preset->instrument) t.instrument = preset->instrument;
  }
  return Json{{"tracks", std::move(ids)}};
}

}  // namespace davud_engine::cmd::track
