/*
 * Builds the JSON and plain-text views of the engine's session without changing it. session writes
 * the session-wide keys and calls track_json for each track, which calls clip_json for each clip
 * of the active version; track and clip find one item by id and reuse those builders. Objects are
 * filled in any convenient order and passed through sort_keys before they are returned, so the key
 * order does not depend on the order of the assignments. session_text walks the model by itself
 * and shares only small helpers with the JSON side.
 */
#include "davud/engine/session_views.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/midi/sequence_json.h"
#include "davud/model/session.h"
#include "davud/time/json.h"
#include "davud/time/saturating.h"
#include "session_view_fields.h"
#include "runtime_states.h"

namespace davud_engine::inspect {

namespace {

using fields_detail::Json;
using fields_detail::number;
using fields_detail::sorted_value;
using davud_model::session::Session;

// These name tables are indexed by the numeric value of their enum, so the entries must follow the
// order of the enumerators. An enumerator inserted in the middle without its name here would shift
// every later label by one.
constexpr std::array<std::string_view, 8> kTrackKinds = {"audio", "aux", "master", "midi",
                                                         "instrument", "vca", "folder", "video"};
constexpr std::array<std::string_view, 15> kFrameRates = {"23.976", "24",     "25", "29.97", "29.97 Drop",
                                                          "30",     "47.952", "48", "50",    "59.94",
                                                          "59.94 Drop", "60", "100", "119.88", "120"};
// Ambisonics has no entry, because channel_format_label handles it before the lookup. Index 0 is
// "Mono" and index 6 is "5.1".
constexpr std::array<std::string_view, 27> kFormats = {
    "Mono",  "Stereo", "LCR",   "Quad",  "LCRS",  "5.0",   "5.1",   "6.0",   "6.1",   "7.0 Front", "7.1 Front",
    "7.0",   "7.1",    "7.0.2", "7.1.2", "5.0.2", "5.1.2", "5.0.4", "5.1.4", "7.0.4", "7.1.4",     "7.0.6",
    "7.1.6", "9.0.4",  "9.1.4", "9.0.6", "9.1.6"};

// An index past the table gives an empty string, so an unknown enum value shows as a blank: with
// the eight track kinds, 7 gives "video" and 8 gives "".
template <std::size_t N>
std::string name_in(const std::array<std::string_view, N>& names, std::size_t index) {
  return index < N ? std::string(names[index]) : std::string();
}

std::string frame_rate_text(davud_time::timecode::FrameRate rate) {
  return name_in(kFrameRates, static_cast<std::size_t>(rate));
}

std::string kind_text(davud_model::track::TrackKind kind) { return name_in(kTrackKinds, static_cast<std::size_t>(kind)); }

// Unwraps the id types to their raw values and keeps the order of the input; an empty list gives
// [] and not null.
Json id_list(const auto& ids) {
  Json out = Json::array();
  for (const auto& id : ids) out.push_back(id.value);
  return out;
}

// The active version's clips, or none when the index lies outside the list.
const davud_model::track::Clipset* active(const davud_model::track::Track& track) { return track.active(); }

Json zoom_view(const davud_model::session::ZoomState& zoom) {
  Json out = Json::object();
  out["samples_per_px"] = number(zoom.samples_per_px);
  out["scroll"] = zoom.scroll;
  return out;
}

// Null marks an empty history, which keeps it apart from an entry whose label is an empty string.
// The entry at the back of the list supplies the label, for undo and redo alike.
Json last_label(const std::deque<HistoryEntry>& list) {
  return list.empty() ? Json(nullptr) : Json(list.back().label);
}

}  // namespace

// ordered_json keeps insertion order, so sorting means taking the members out and inserting them
// again by key. It goes down through arrays and objects, keeps the order of array elements and
// leaves scalars alone: {"b":1,"a":{"d":2,"c":3}} becomes {"a":{"c":3,"d":2},"b":1}.
void sort_keys(nlohmann::ordered_json& value) {
  if (value.is_array()) {
    for (auto& element : value) sort_keys(element);
    return;
  }
  if (!value.is_object()) return;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> members;
  members.reserve(value.size());
  for (auto& [key, member] : value.items()) members.emplace_back(key, std::move(member));
  std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The moved-from members still hold their old places in the object. Without this reset, the
  // assignments below would find the existing keys and leave the order as it was.
  value = nlohmann::ordered_json::object();
  for (auto& [key, member] : members) {
    sort_keys(member);
    value[key] = std::move(member);
  }
}

std::string channel_format_label(const davud_model::mixer::ChannelFormat& format) {
  using Kind = davud_model::mixer::ChannelFormat::Kind;
  if (format.kind != Kind::Ambisonics) return name_in(kFormats, static_cast<std::size_t>(format.kind));
  static constexpr std::array<std::string_view, 6> kOrders = {"1st", "2nd", "3rd", "4th", "5th", "6th"};
  // Orders 1 to 6 index the table at order - 1, so 3 gives "3rd Order Ambisonics". Other values
  // take the "7th" label, and the range test keeps the index inside the table.
  const std::string order = format.order >= 1 && format.order <= 6 ? std::string(kOrders[format.order - 1]) : "7th";
  return order + " Order Ambisonics";
}

// Keys from the fields accessors appear only when the accessor answers, so two clip types may give
// different key sets. The content adds its own keys: offset and source for audio, a note count for
// MIDI, offset and video for video. The engine is needed only because positions are formatted by
// its session.
nlohmann::ordered_json clip_json(const Engine& engine, const davud_model::clip::Clip& clip) {
  namespace fields = fields_detail;
  Json out = Json::object();
  // The end is derived and not stored: start 48000 with length 24000 gives 72000. session_text
  // computes its "To" column the same way.
  out["end"] = davud_time::sat_add(clip.start, clip.length);
  if (auto length = fields::fade_in(clip)) out["fade_in"] = *length;
  if (auto length = fields::fade_out(clip)) out["fade_out"] = *length;
  if (auto gain = fields::gain_db(clip)) out["gain_db"] = number(*gain);
  if (auto envelope = fields::gain_envelope(clip)) out["gain_envelope"] = std::move(*envelope);
  out["id"] = clip.id.value;
  out["length"] = clip.length;
  if (auto locked = fields::locked(clip)) out["locked"] = *locked;
  if (auto muted = fields::muted(clip)) out["muted"] = *muted;
  out["name"] = clip.name;
  if (const auto* audio = std::get_if<davud_model::clip::AudioContent>(&clip.content)) {
    out["offset"] = audio->offset;
    out["source"] = audio->source.value;
  } else if (const auto* midi = std::get_if<davud_model::clip::MidiContent>(&clip.content)) {
    // Only the count is given here; clip adds the notes themselves as note_list. The sequence
    // pointer is followed without a test, so MIDI content must carry a sequence.
    out["notes"] = midi->sequence->notes.size();
  } else if (const auto* video = std::get_if<davud_model::clip::VideoContent>(&clip.content)) {
    out["offset"] = video->offset;
    out["video"] = video->source.value;
  }
  out["start"] = clip.start;
  out["start_time"] = engine.session().format_position(clip.start, davud_time::format::TimeFormat::MinSecs);
  sort_keys(out);
  return out;
}

// `full` changes two things: automation points are listed instead of counted, and insert
// parameters are listed instead of null. Clips are written the same way in both cases.
nlohmann::ordered_json track_json(const Engine& engine, const davud_model::track::Track& track, bool full) {
  namespace fields = fields_detail;
  const auto& mixer = track.mixer;
  Json out = Json::object();

  Json lanes = Json::array();
  for (const auto& lane : track.automation) {
    // Lanes without points are left out of the view entirely. A lane with three points gives
    // "points": 3 in the short form and an array of three in the full form.
    if (lane.points.empty()) continue;
    Json item = Json::object();
    if (auto label = fields::lane_label(lane)) item["param"] = *label;
    if (full) {
      Json points = Json::array();
      for (const auto& point : lane.points) points.push_back(sorted_value(point));
      item["points"] = std::move(points);
    } else {
      item["points"] = lane.points.size();
    }
    lanes.push_back(std::move(item));
  }
  out["automation"] = std::move(lanes);
  if (auto mode = fields::automation_mode(mixer)) out["automation_mode"] = *mode;

  Json clips = Json::array();
  // Clips come from the active version only. When there is none, `clips` is an empty array and
  // `clipset` is null, while `clipsets` still counts every version of the track.
  const auto* version = active(track);
  if (version != nullptr) {
    for (const auto& clip : version->clips) clips.push_back(clip_json(engine, clip));
  }
  out["clips"] = std::move(clips);
  out["clipset"] = version != nullptr ? Json(version->name) : Json(nullptr);
  out["clipsets"] = track.clipsets.size();
  if (!track.comments.empty()) out["comments"] = track.comments;
  out["format"] = channel_format_label(track.format);
  if (auto height = fields::height_text(track)) out["height"] = *height;
  out["hidden"] = track.hidden;
  out["id"] = track.id.value;
  if (auto inactive = fields::inactive(track)) out["inactive"] = *inactive;
  out["input"] = sorted_value(mixer.input);

  Json inserts = Json::array();
  for (std::size_t slot = 0; slot < mixer.inserts.size(); ++slot) {
    // Empty slots are skipped and the item records its real index, so inserts in slots 0 and 2
    // give two items with slot 0 and slot 2.
    if (!mixer.inserts[slot]) continue;
    const auto& insert = *mixer.inserts[slot];
    Json item = Json::object();
    item["bypass"] = insert.bypass;
    if (full) {
      Json params = Json::object();
      // The closing sort_keys reaches this object too, so parameters come out by name and not in
      // the order in which the insert holds them.
      for (const auto& [name, value] : insert.params) params[name] = number(value);
      item["params"] = std::move(params);
    } else {
      item["params"] = nullptr;
    }
    item["plugin"] = insert.plugin;
    item["slot"] = slot;
    inserts.push_back(std::move(item));
  }
  out["inserts"] = std::move(inserts);
  // The instrument is separate from the insert slots, and its key exists only when the track has
  // one.
  if (track.instrument) out["instrument"] = track.instrument->plugin;
  out["kind"] = kind_text(track.kind);
  out["mute"] = mixer.mute;
  out["name"] = track.name;
  out["output"] = sorted_value(mixer.output);
  Json pan = Json::array();
  for (float value : mixer.pan) pan.push_back(number(value));
  out["pan"] = std::move(pan);
  // Record arm is read from the runtime states of the track, unlike mute and solo, which come from
  // the mixer record.
  out["record_arm"] = runtime_detail::states_of(track).record_arm;
  if (auto list = fields::sends(mixer)) out["sends"] = std::move(*list);
  out["solo"] = mixer.solo;
  if (auto panner = fields::surround(mixer)) out["surround"] = std::move(*panner);
  out["view"] = track.view;
  out["volume_db"] = number(mixer.volume_db);
  sort_keys(out);
  return out;
}

// An id that matches no track gives an empty optional, not a JSON null. A found track is written
// in full form.
std::optional<nlohmann::ordered_json> track(const Engine& engine, davud_model::TrackId id) {
  const auto* found = engine.session().track(id);
  if (found == nullptr) return std::nullopt;
  return track_json(engine, *found, true);
}

// Searches track by track and stops at the first match. Only active versions are searched, so a
// clip that exists solely in another version of its track is not found.
std::optional<nlohmann::ordered_json> clip(const Engine& engine, davud_model::ClipId id) {
  for (const auto& track : engine.session().tracks) {
    const auto* version = track.active();
    if (version == nullptr) continue;
    for (const auto& candidate : version->clips) {
      if (candidate.id != id) continue;
      Json out = clip_json(engine, candidate);
      out["track"] = track.id.value;
      if (const auto* midi = std::get_if<davud_model::clip::MidiContent>(&candidate.content)) {
        Json notes = Json::array();
        for (const auto& note : midi->sequence->notes) notes.push_back(sorted_value(note));
        out["note_list"] = std::move(notes);
      }
      // clip_json has already sorted its keys, and `track` and `note_list` were appended after
      // them, so the object has to be sorted again.
      sort_keys(out);
      return out;
    }
  }
  return std::nullopt;
}

// `full` is only passed on to track_json; the session-wide keys are the same either way.
nlohmann::ordered_json session(const Engine& engine, bool full) {
  const Session& s = engine.session();
  Json out = Json::object();
  out["bit_depth"] = sorted_value(s.bit_depth);
  Json busses = Json::array();
  for (const auto& bus : s.busses) {
    // A brace list in which each element is a pair starting with a string becomes a JSON object.
    // The groups, markers, selection and sources below rely on the same rule.
    busses.push_back(Json{{"format", channel_format_label(bus.format)}, {"id", bus.id.value}, {"name", bus.name}});
  }
  out["busses"] = std::move(busses);
  out["dirty"] = engine.is_dirty();
  out["edit_mode"] = std::string(davud_model::session::name(s.edit.edit_mode));
  out["frame_rate"] = frame_rate_text(s.frame_rate);
  out["grid"] = s.edit.grid.label();
  Json groups = Json::array();
  for (const auto& group : s.groups) {
    groups.push_back(Json{{"active", group.active},
                          {"id", group.id},
                          {"letter", group.letter},
                          {"members", id_list(group.members)},
                          {"name", group.name}});
  }
  out["groups"] = std::move(groups);
  out["length_samples"] = s.content_end();
  out["main_format"] = channel_format_label(s.main_format());
  Json markers = Json::array();
  for (const auto& marker : s.markers) {
    markers.push_back(Json{{"end", marker.end},
                           {"id", marker.id},
                           {"kind", sorted_value(marker.kind)},
                           {"name", marker.name},
                           {"number", marker.number},
                           {"start", marker.start}});
  }
  out["markers"] = std::move(markers);
  Json meters = Json::array();
  for (const auto& meter : s.tempo.meters) meters.push_back(sorted_value(meter));
  out["meters"] = std::move(meters);
  out["name"] = s.name;
  out["nudge"] = s.edit.nudge.label();
  // Null when the engine has no path for the session.
  out["path"] = engine.path() ? Json(*engine.path()) : Json(nullptr);
  out["redo"] = last_label(engine.redo_list());
  out["sample_rate"] = s.sample_rate.hz;
  out["selection"] = Json{{"clips", id_list(s.edit.selected_clips)},
                          {"end", s.edit.selection.end},
                          {"start", s.edit.selection.start},
                          {"tracks", id_list(s.edit.selected_tracks)}};
  Json sources = Json::array();
  for (const auto& source : s.sources) {
    sources.push_back(Json{{"channels", source.channels},
                           {"frames", source.frames},
                           {"id", source.id.value},
                           {"loaded", s.pool.contains(source.id)},
                           {"name", source.name},
                           {"path", source.path}});
  }
  out["sources"] = std::move(sources);
  Json tempo = Json::array();
  for (const auto& event : s.tempo.tempos) tempo.push_back(sorted_value(event));
  out["tempo"] = std::move(tempo);
  out["tool"] = std::string(davud_model::session::name(s.edit.tool));
  Json tracks = Json::array();
  for (const auto& item : s.tracks) tracks.push_back(track_json(engine, item, full));
  out["tracks"] = std::move(tracks);
  out["transport"] = engine.transport().to_json();
  out["undo"] = last_label(engine.undo_list());
  out["zoom"] = zoom_view(s.edit.zoom);
  // One call covers the whole tree, including nested objects such as `zoom` and `selection`.
  // Tracks and clips arrive sorted, and sorting them again changes nothing.
  sort_keys(out);
  return out;
}

// Produces tab-separated lines under section headings. The totals need a pass of their own over
// the tracks, because they are printed before the track list.
std::string session_text(const Engine& engine) {
  using davud_model::track::TrackKind;
  const auto& s = engine.session();
  const auto min_secs = davud_time::format::TimeFormat::MinSecs;
  std::size_t audio_tracks = 0;
  std::size_t audio_clips = 0;
  for (const auto& track : s.tracks) {
    // Only audio tracks and the clips of their active versions are counted, while the track
    // section below lists tracks of every kind. "Audio clips" can therefore be lower than the
    // number of clip rows.
    if (track.kind != TrackKind::Audio) continue;
    ++audio_tracks;
    if (const auto* version = track.active()) audio_clips += version->clips.size();
  }
  std::string out = "DAVUD PROJECT REPORT\n\n";
  out.append("Project\t").append(s.name).append("\n");
  out.append("Sample rate\t").append(std::to_string(s.sample_rate.hz)).append(" Hz\n");
  out.append("Bit depth\t").append(davud_model::session::name(s.bit_depth)).append("\n");
  out.append("Frame rate\t").append(frame_rate_text(s.frame_rate)).append("\n");
  out.append("Audio tracks\t").append(std::to_string(audio_tracks)).append("\n");
  out.append("Audio clips\t").append(std::to_string(audio_clips)).append("\n");
  out.append("Audio files\t").append(std::to_string(s.sources.size())).append("\n");
  out.append("\n== Audio files ==\nFile\tFolder\n");
  for (const auto& source : s.sources) out.append(source.name).append("\t").append(source.path).append("\n");
  out.append("\n== Tracks ==\n");
  for (const auto& track : s.tracks) {
    std::vector<std::string> words;
    // A record without the field reads as active here, and as not muted in the clip rows below.
    // The JSON views leave the key out instead, but a text row needs a value.
    if (fields_detail::inactive(track).value_or(false)) words.emplace_back("off");
    if (track.mixer.mute) words.emplace_back("muted");
    if (track.mixer.solo) words.emplace_back("solo");
    std::string state;
    // The separator is added only once `state` has text: mute and solo together give "(muted,
    // solo)", and no words at all give "(on)".
    for (const auto& word : words) state.append(state.empty() ? "" : ", ").append(word);
    out.append("\n").append(track.name).append("\t(").append(state.empty() ? "on" : state).append(")\n");
    if (!track.comments.empty()) out.append("Notes\t").append(track.comments).append("\n");
    out.append("No.\tClip\tFrom\tTo\tLength\tMuted\n");
    if (const auto* version = track.active()) {
      // Row numbers restart at 1 for each track and follow the stored clip order. The name hides
      // the number function inside this block.
      std::size_t number = 0;
      for (const auto& clip : version->clips) {
        out.append(std::to_string(++number)).append("\t").append(clip.name).append("\t");
        out.append(s.format_position(clip.start, min_secs)).append("\t");
        out.append(s.format_position(davud_time::sat_add(clip.start, clip.length), min_secs)).append("\t");
        out.append(s.format_position(clip.length, min_secs)).append("\t");
        out.append(fields_detail::muted(clip).value_or(false) ? "yes" : "no").append("\n");
      }
    }
  }
  out.append("\n== Markers ==\nNo.\tAt\tName\n");
  for (const auto& marker : s.markers) {
    // Markers print their own stored number, not a running count, so gaps and repeats show as they
    // are.
    out.append(std::to_string(marker.number)).append("\t").append(s.format_position(marker.start, min_secs));
    out.append("\t").append(marker.name).append("\n");
  }
  return out;
}

}  // namespace davud_engine::inspect
