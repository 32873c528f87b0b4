/*
 * Carries out the commands that act on a track, a clip or the assist queue, and inserts effects.
 * track_command matches the id, and its helpers take their target from the parameters first and
 * from the session's selection second. Window and scroll commands leave requests in app.state,
 * app.ui_requests or app.desk; assist commands are queued in app.state.assist_queue. add_effect
 * instead runs mix.insert at once for its targets, then records which plug-in window to open and
 * which slots to offer.
 */
#include "davud/ui/frame/ui_command_track_commands.h"

#include <algorithm>
#include <array>
#include <string>

#include "davud/engine/cmd/params.h"
#include "davud/model/session.h"
#include "davud/ui/menus/menu_state.h"
#include "davud/ui/menus/vst3_scan.h"
#include "davud/ui/audio_editor/view.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/surface/desk.h"

namespace davud_ui::ui_commands {

namespace {

using davud_model::TrackId;

// Ties a window command `id` to the `command` that is queued for it, with the `title` that goes
// along in the queue.
struct Assist {
  std::string_view id;
  std::string_view title;
  std::string_view command;
};

constexpr std::array<Assist, 7> kAssist = {{
    {"window.assist_analyze", "Analyze Mix", "assist.analyze"},
    {"window.assist_gain", "Auto Gain Staging", "assist.gain_stage"},
    {"window.assist_routing", "Instant Routing", "assist.routing"},
    {"window.assist_session", "Smart Session", "assist.session"},
    {"window.assist_audio_to_midi", "Audio to MIDI", "assist.audio_to_midi"},
    {"window.assist_tempo", "Match Tempo", "assist.tempo"},
    {"window.assist_mix", "Smart Mix", "assist.mix"},
}};

constexpr std::string_view kMasterPrefix = "window.assist_master_";

// The track named by `track`, else the first selected one; none when that
// track does not exist.
std::optional<TrackId> target_track(const SoundApp& app, const Json& params) {
  // A given track that does not exist yields none; the selection does not step in for it. A
  // `track` that count_param cannot read, such as a text, counts as not given.
  const auto& session = app.engine.session();
  std::optional<TrackId> id;
  if (auto given = count_param(params, "track")) {
    id = TrackId{*given};
  } else if (!session.edit.selected_tracks.empty()) {
    id = session.edit.selected_tracks.front();
  }
  if (!id || !session.track(*id)) return std::nullopt;
  return id;
}

// Adds `id` when it is missing, removes it when present; true when now present.
template <class List, class Id>
bool toggle_in(List& list, const Id& id) {
  if (auto found = std::ranges::find(list, id); found != list.end()) {
    list.erase(found);
    return false;
  }
  list.push_back(id);
  return true;
}

// False both for a clip the session does not have and for one without an audio source.
bool is_audio(const davud_model::session::Session& session, std::uint64_t clip) {
  const auto found = session.find_clip(davud_model::ClipId{clip});
  return found && found->clip->audio_source().has_value();
}

Outcome audio_editor(SoundApp& app, const Json& params) {
  // Comparing the optional with false matches only an explicit false. A missing `value` is not
  // equal to it and goes on to open the editor.
  if (flag_param(params) == false) {
    app.state.audio_editor_clip.reset();
    return Json{{"clip", nullptr}};
  }
  const auto& session = app.engine.session();
  std::optional<std::uint64_t> clip;
  // A given clip that is unknown or not audio is passed over, and the first audio clip in the
  // selection is used instead.
  if (auto given = count_param(params, "clip"); given && is_audio(session, *given)) clip = *given;
  if (!clip) {
    for (const auto& selected : session.edit.selected_clips) {
      if (is_audio(session, selected.value)) {
        clip = selected.value;
        break;
      }
    }
  }
  if (!clip) return std::unexpected(std::string("Pick an audio clip first"));
  audio_editor::open(app.core, davud_model::ClipId{*clip});
  return Json{{"clip", *clip}};
}

Outcome scroll_into_view(SoundApp& app, const Json& params) {
  auto read = davud_engine::cmd::track_param(app.engine, "view.scroll_into_view", params, "track");
  // An error means `track` could not be accepted and is reported; a good result without a track
  // means none was given, and only then does the selection count.
  if (!read) return std::unexpected(read.error().display());
  std::optional<TrackId> track = *read;
  const auto& selected = app.engine.session().edit.selected_tracks;
  if (!track && !selected.empty()) track = selected.front();
  if (!track) return std::unexpected(std::string("view.scroll_into_view: pass `track` or select a track"));
  // Both views get the request, so the track comes into sight whichever of them is showing.
  app.ui_requests.scroll_edit_to = track->value;
  app.ui_requests.scroll_mix_to = track->value;
  return Json{{"track", track->value}};
}

// Only queues the work: the empty object says that the request was accepted, not that the assist
// has run.
Outcome queue_assist(SoundApp& app, std::string title, std::string command, Json params) {
  app.state.assist_queue.emplace_back(std::move(title), std::move(command), std::move(params));
  return Json::object();
}

}  // namespace

Outcome track_command(SoundApp& app, std::string_view id, const Json& params) {
  if (id == "window.track_fader" || id == "window.track_notes") {
    const auto track = target_track(app, params);
    if (!track) return std::unexpected(std::string(id) + ": no such track (give `track`, or select one)");
    // The two lists store different things, a TrackId for faders and the bare number for notes,
    // hence the two calls. Running the command again for the same track closes what it opened.
    const bool open = id == "window.track_fader" ? toggle_in(app.desk->loose_faders, *track)
                                                 : toggle_in(app.state.track_notes_open, track->value);
    return Json{{"track", track->value}, {"open", open}};
  }
  if (id == "view.scroll_into_view") return scroll_into_view(app, params);
  if (id == "ui.audio_editor") return audio_editor(app, params);
  // invoke_shortcut_dialog turns this id and ui.bounce_dialog into dialogs by itself. Run as plain
  // commands, they answer with an error that names the command to call instead.
  if (id == "ui.new_tracks_dialog") {
    return std::unexpected(
        std::string("ui.new_tracks_dialog opens a dialog from the menu only; call track.new with parameters"));
  }
  if (id == "ui.bounce_dialog") {
    return std::unexpected(std::string("ui.bounce_dialog opens a dialog from the menu only; call file.bounce_mix with a path"));
  }
  // The caller's params are not passed on; these assists are queued with an empty object.
  for (const auto& assist : kAssist) {
    if (assist.id == id) return queue_assist(app, std::string(assist.title), std::string(assist.command), Json::object());
  }
  if (id == "ui.fx_add") return menus::add_effect(app, params);
  if (id == "ui.fx_scan_vst3") return menus::scan_vst3(app.core, *app.menus);
  if (id.starts_with(kMasterPrefix)) {
    // The rest of the id names the target: "window.assist_master_loud" queues assist.master with
    // target "loud". A repeated prefix is stripped as often as it occurs.
    std::string_view target = id;
    while (target.starts_with(kMasterPrefix)) target.remove_prefix(kMasterPrefix.size());
    return queue_assist(app, "Smart Master: " + std::string(target), "assist.master",
                        Json{{"target", std::string(target)}});
  }
  return std::nullopt;
}

}  // namespace davud_ui::ui_commands

namespace davud_ui::menus {

namespace {

using davud_model::TrackId;
using davud_model::track::TrackKind;

// Chooses the tracks for an effect, in falling priority: the given track, the track of the audio
// clip open in the editor, the selected tracks without folders, then the session's first audio
// track. The selected ones come in session order, not in the order of selection. A given track is
// not looked up here; add_effect skips an id it cannot find.
std::vector<TrackId> effect_targets(const SoundApp& app, const ui_commands::Json& params) {
  const auto& session = app.engine.session();
  if (auto given = ui_commands::count_param(params, "track")) return {TrackId{*given}};
  if (const auto clip = app.state.audio_editor_clip) {
    const auto found = session.find_clip(davud_model::ClipId{*clip});
    if (found && found->clip->audio_source()) return {found->track};
  }
  std::vector<TrackId> selected;
  for (const auto& track : session.tracks) {
    if (track.kind == TrackKind::Folder) continue;
    if (std::ranges::find(session.edit.selected_tracks, track.id) != session.edit.selected_tracks.end()) {
      selected.push_back(track.id);
    }
  }
  if (!selected.empty()) return selected;
  for (const auto& track : session.tracks) {
    if (track.kind == TrackKind::Audio) return {track.id};
  }
  return {};
}

}  // namespace

// Puts the plug-in into the first empty insert of each target track. Tracks that are gone or full
// are skipped, so the answer lists only the slots really filled and may be an empty array.
std::expected<ui_commands::Json, std::string> add_effect(SoundApp& app, const ui_commands::Json& params) {
  using Json = ui_commands::Json;
  const auto plugin = ui_commands::name_param(params, "plugin");
  if (!plugin) return std::unexpected(std::string("ui.fx_add: `plugin` required"));
  const auto targets = effect_targets(app, params);
  if (targets.empty()) return std::unexpected(std::string("Add a track first, then pick the effect again."));
  Json added = Json::array();
  for (const auto id : targets) {
    // Looked up again on each pass, as app.run below works on the same session and a pointer kept
    // across it might no longer hold.
    const auto* track = app.engine.session().track(id);
    if (!track) continue;
    const auto& inserts = track->mixer.inserts;
    const auto free = std::ranges::find_if(inserts, [](const auto& slot) { return !slot.has_value(); });
    if (free == inserts.end()) {
      app.status = track->name + " has no free insert.";
      continue;
    }
    // The zero-based index is taken before app.run, while the iterator is still good: with slots 0
    // and 1 filled and 2 empty, it is 2.
    const auto slot = static_cast<std::uint64_t>(free - inserts.begin());
    auto inserted = app.run("mix.insert", Json{{"track", id.value}, {"slot", slot}, {"plugin", *plugin}});
    // The first failure ends the loop and becomes the answer; targets after it are not tried.
    if (!inserted) return std::unexpected(inserted.error());
    // The plug-in window of the first insert opens on the next frame.
    if (added.empty()) app.passes->editor_request = app::preset_bar::SlotKey{id, static_cast<std::size_t>(slot)};
    const WindowKey key{id.value, slot};
    // A slot is offered once, even when its key is still listed from an earlier insert.
    if (std::ranges::find(app.state.apply_offers, key) == app.state.apply_offers.end()) {
      app.state.apply_offers.push_back(key);
    }
    added.push_back(Json{{"track", id.value}, {"slot", slot}});
  }
  return Json{{"added", added}};
}

}  // namespace davud_ui::menus
