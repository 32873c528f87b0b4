// Object and bed, aux to bus folder, MIDI extraction.

#include "davud/engine/cmd/track/track_kinds.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/model/text.h"

namespace davud_engine::cmd::track {

namespace {

using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::mixer::Route;
using davud_model::session::Session;
using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;

// Handles three track commands: switching a per-track object flag, turning aux tracks into
// folders, and copying MIDI clips onto new tracks. Each command resolves its targets with
// tracks_required first and returns that error before asking for the mutable session. The object
// flag is kept in the session's edit flags under a key built from the track id, while the other
// two commands change the track list itself and skip targets of the wrong kind.
std::string object_flag(TrackId id) { return "object." + std::to_string(id.value); }

}  // namespace

CommandResult object(Engine& engine, const nlohmann::ordered_json& params) {
  const auto targets = tracks_required(engine, "track.object", params);
  if (!targets) return std::unexpected(targets.error());
  // A value given sets every track; none switches each.
  const auto given = params.find("object");
  // An `object` value that is not a boolean, such as 1 or "on", counts as not given, so each track
  // is switched.
  const bool told = given != params.end() && given->is_boolean();
  const bool value = told && given->get<bool>();
  auto& edit = engine.session_mut().edit;
  Json states = Json::array();
  for (const TrackId id : *targets) {
    const bool now = told ? value : !edit.flag(object_flag(id));
    edit.set_flag(object_flag(id), now);
    states.push_back(Json{{"object", now}, {"track", id.value}});
  }
  return Json{{"tracks", std::move(states)}};
}

// Tracks whose output equals the aux's bus input become members of the new folder. Their folder
// field is overwritten, but their output routing stays as it was.
CommandResult convert_aux_to_folder(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.convert_aux_to_folder";
  const auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  Session& session = engine.session_mut();
  Json converted = Json::array();
  for (const TrackId id : *targets) {
    const auto index = session.track_index(id);
    if (!index || session.tracks[*index].kind != TrackKind::Aux) continue;
    auto& aux = session.tracks.mut(*index);
    aux.kind = TrackKind::Folder;
    aux.folder_open = true;
    const Route input = aux.mixer.input;
    std::size_t members = 0;
    // With any other input the track still becomes a folder, reported with 0 members.
    if (std::holds_alternative<Route::Bus>(input.target)) {
      for (std::size_t i = 0; i < session.tracks.size(); ++i) {
        // The Master track sums everything and goes into no folder.
        const auto& feeder = session.tracks[i];
        // The index test keeps the track out of its own folder when its output equals its input.
        if (i == *index || feeder.kind == TrackKind::Master || feeder.mixer.output != input) continue;
        session.tracks.mut(i).folder = id;
        ++members;
      }
    }
    converted.push_back(Json{{"members", members}, {"track", id.value}});
  }
  if (converted.empty()) return std::unexpected(bad(kId, "select one or more aux input tracks"));
  return Json{{"converted", std::move(converted)}};
}

// Each MIDI or instrument target gets a new track, even when it holds no MIDI clips. The source
// keeps its own clips.
CommandResult extract_midi(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.extract_midi";
  const auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  Session& session = engine.session_mut();
  Json made = Json::array();
  for (const TrackId source : *targets) {
    const auto* found = session.track(source);
    if (found == nullptr || (found->kind != TrackKind::Midi && found->kind != TrackKind::Instrument)) continue;
    // Copied because add_track changes the list that `found` points into.
    const auto original = *found;
    std::vector<Clip> clips;
    for (const Clip& c : original.clips()) {
      if (std::holds_alternative<davud_model::clip::MidiContent>(c.content)) clips.push_back(c);
    }
    const TrackId id = session.add_track(
        TrackKind::Midi, davud_model::mixer::ChannelFormat::mono(),
        davud_model::session::fit_with_suffix(original.name, " MIDI", davud_model::session::kMaxNameChars));
    // The new track is taken out and put back right after its source. Positions are looked up by
    // id at each step because erasing and inserting shift them: a source at 2 puts its copy at 3,
    // and a later source at 5 is then found at 6.
    auto extracted = session.tracks[*session.track_index(id)];
    session.tracks.erase(*session.track_index(id));
    // The source clips stay in the session, so the copies need ids of their own.
    for (Clip& c : clips) c.id = session.new_clip_id();
    if (extracted.active_clipset < extracted.clipsets.size()) {
      auto& version = extracted.clipsets[extracted.active_clipset];
      version.clips = davud_model::CowList<Clip>(clips);
      version.sort();
    }
    extracted.color = original.color;
    extracted.ticks_timebase = original.ticks_timebase;
    session.tracks.insert(*session.track_index(source) + 1, std::move(extracted));
    made.push_back(Json{{"clips", clips.size()}, {"from", source.value}, {"track", id.value}});
  }
  // Reached with the session unchanged, since every target was skipped.
  if (made.empty()) return std::unexpected(bad(kId, "select a MIDI or instrument track"));
  return Json{{"tracks", std::move(made)}};
}

}  // namespace davud_engine::cmd::track
