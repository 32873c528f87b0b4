/*
 * Carries out what a control surface asks for: presses, switches, levels, jogging and learned
 * bindings. learn::apply resolves a binding to an action and a track, then hands it to press,
 * switch_to, jog or set_level, which mostly act through commands on the Host. For levels the order
 * matters: hand_on notes the value before the move, then set_level changes it, and wrote collects
 * automation points during playback with that noted value as their start. Scene ties together the
 * host, the preferences and the live surface state, and caches track lookups.
 */
#include "davud/ui/surface/act.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "davud/model/mixer_fader.h"
#include "davud/ui/records/surface/actions.h"

namespace davud_ui::surface {

namespace {

using Json = nlohmann::ordered_json;
using davud_model::automation::AutomationMode;

// Indexed by the number mode_of returns, which is_on also compares with the numeric
// AutomationMode. The order must match both.
constexpr std::array<std::string_view, 7> mode_names{"off", "read", "touch", "latch", "touch/latch", "write", "trim"};

bool selected(const davud_model::session::Session& session, TrackId id) {
  const auto& list = session.edit.selected_tracks;
  return std::find(list.begin(), list.end(), id) != list.end();
}

// While playing this is the moving play position, otherwise the playhead stored in the session.
std::int64_t here(const Scene& scene) {
  return scene.host.playing() ? scene.host.play_position() : scene.host.session().edit.playhead;
}

float pos_to_db(float pos) { return davud_model::mixer::fader_pos_to_db(pos); }

// Dereferences the name unchecked, so slot must be one auto_name knows. level tests the slot
// against the track's sends before calling this, and set_level calls level first.
std::string send_param(std::uint8_t slot) { return *auto_name("send", slot); }

}  // namespace

// Rebuilds the track lists and the id lookup only when something they depend on has changed. The
// lookup holds pointers into session.tracks, so a stale cache would lead to tracks that are gone;
// fetch tracks again after a command instead of keeping the pointers.
const Scene::Cache& Scene::cache() const {
  const auto& session = host.session();
  const std::uint64_t revision = host.session_revision();
  // The view is part of the test because the banked list depends on it. The track count and the
  // first track's id catch a session with the same address and revision but other tracks.
  if (cache_.session == &session && cache_.revision == revision && cache_.count == session.tracks.size() &&
      cache_.view == live.bank.view &&
      (session.tracks.empty() || cache_.by_id.count(session.tracks[0].id.value) != 0)) {
    return cache_;
  }
  cache_.session = &session;
  cache_.revision = revision;
  cache_.count = session.tracks.size();
  cache_.view = live.bank.view;
  cache_.lists.console = console_tracks(session);
  cache_.lists.banked = bank_tracks(session, live.bank.view);
  cache_.by_id.clear();
  for (const auto& t : session.tracks) cache_.by_id.emplace(t.id.value, &t);
  return cache_;
}

Seen Scene::seen() const { return Seen{host.session(), prefs, live.bank, host.loose_faders(), &cache().lists}; }

const davud_model::track::Track* Scene::track(TrackId id) const {
  const auto& by_id = cache().by_id;
  const auto it = by_id.find(id.value);
  return it == by_id.end() ? nullptr : it->second;
}

namespace actions {

// Transport and option keys need no track. The others are false without one, as are unknown keys.
bool is_on(const Scene& scene, std::string_view key, std::optional<TrackId> track) {
  const auto& edit = scene.host.session().edit;
  if (key == "loop") return edit.loop_playback;
  if (key == "click") return edit.click;
  if (key == "countin") return edit.countoff;
  if (key == "play" || key == "play_stop") return scene.host.playing();
  if (key == "stop") return !scene.host.playing();
  if (key == "record") return scene.host.recording();
  if (key == "select") return track && selected(scene.host.session(), *track);
  const auto* t = track ? scene.track(*track) : nullptr;
  if (t == nullptr) return false;
  // Mute is read through host.shown, with the stored switch passed as 1 or 0, so the answer can
  // differ from mixer.mute; switch_to has to deal with that difference.
  if (key == "mute") return scene.host.shown(*t, "mute", t->mixer.mute ? 1.0f : 0.0f) >= 0.5f;
  if (key == "solo") return t->mixer.solo;
  if (key == "arm") return t->mixer.record_arm;
  if (key == "monitor") return t->mixer.input_monitor;
  if (auto mode = mode_of(key)) return static_cast<std::uint8_t>(t->mixer.automation_mode) == *mode;
  return false;
}

// Runs a one-shot action. Unknown keys do nothing, and neither do the select and automation mode
// keys without a track.
void press(Scene& scene, std::string_view key, std::optional<TrackId> track) {
  Host& host = scene.host;
  if (key.starts_with("menu:")) {
    host.menu(key.substr(5));
    return;
  }
  if (auto mode = mode_of(key)) {
    if (track) host.run("mix.automation_mode", Json{{"tracks", Json::array({track->value})}, {"mode", mode_names[*mode]}});
    return;
  }
  if (key == "play") {
    // Unlike play_stop, a second press of play does not stop playback.
    if (!host.playing()) host.run("transport.play", Json::object());
  } else if (key == "stop") {
    host.run("transport.stop", Json::object());
  } else if (key == "play_stop") {
    host.run("transport.toggle", Json::object());
  } else if (key == "record") {
    host.run("transport.record", Json::object());
  } else if (key == "rewind" || key == "forward") {
    wind(host, key == "rewind" ? -1 : 1, 1.0);
  } else if (key == "start") {
    host.run("transport.rtz", Json::object());
  } else if (key == "end") {
    host.run("transport.go_to_end", Json::object());
  } else if (key == "marker_add") {
    host.run("markers.add", Json{{"at", here(scene)}});
  } else if (key == "marker_next") {
    host.run("markers.next", Json::object());
  } else if (key == "marker_previous") {
    host.run("markers.previous", Json::object());
  } else if (key == "select") {
    if (track) host.run("edit.select", Json{{"tracks", Json::array({track->value})}});
  } else if (key == "track_next") {
    host.run("track.select_next", Json::object());
  } else if (key == "track_previous") {
    host.run("track.select_previous", Json::object());
  } else if (key == "bank_left" || key == "bank_right") {
    // Banking changes only the surface's own state and sends no command. The length of the list
    // for the current view goes along with the direction.
    bank_by(scene.live.bank, bank_tracks(host.session(), scene.live.bank.view).size(), scene.prefs,
            key == "bank_left" ? -1 : 1);
  } else if (key == "clear_solos") {
    host.run("mix.clear_solos", Json::object());
  } else if (key == "clear_mutes") {
    host.run("mix.clear_mutes", Json::object());
  } else if (key == "undo") {
    host.run("edit.undo", Json::object());
  } else if (key == "redo") {
    host.run("edit.redo", Json::object());
  } else if (key == "save") {
    host.run("session.save", Json::object());
  } else if (key == "zoom_in") {
    host.run("view.zoom_in", Json::object());
  } else if (key == "zoom_out") {
    host.run("view.zoom_out", Json::object());
  } else if (key == "window") {
    host.run("window.toggle_mix_edit", Json::object());
  }
}

// Works out the wanted state first and stops if it is already shown, so repeated On or Off
// messages send no further commands. Toggle always differs from the current state and goes on.
void switch_to(Scene& scene, std::string_view key, std::optional<TrackId> track, SwitchTo state) {
  const bool wanted = state == SwitchTo::Toggle ? !is_on(scene, key, track) : state == SwitchTo::On;
  if (wanted == is_on(scene, key, track)) return;
  Host& host = scene.host;
  if (key == "click") return host.run("options.click", Json{{"value", wanted}});
  if (key == "loop") return host.run("options.loop_playback", Json{{"value", wanted}});
  if (key == "countin") return host.run("options.countoff", Json{{"value", wanted}});
  if (!track) return;
  if (key == "arm") return host.run("mix.record_arm", Json{{"track", track->value}, {"value", wanted}});
  if (key == "monitor") return host.run("mix.input_monitor", Json{{"track", track->value}, {"value", wanted}});
  if (key == "solo") return host.run("mix.solo", Json{{"track", track->value}, {"value", wanted}});
  if (key == "mute") {
    const auto* t = scene.track(*track);
    const bool stored = t != nullptr && t->mixer.mute;
    // While playing with the stored switch already as wanted, automation is
    // what mutes the track: only the automation is touched.
    if (!(host.playing() && stored == wanted)) host.run("mix.mute", Json{{"track", track->value}, {"value", wanted}});
    // Example: during playback the stored mute is off but automation mutes the track, and Off is
    // wanted. is_on says true, so the call goes on; stored equals wanted, so mix.mute is skipped
    // and only the automation gets 0.
    host.touch_automation(*track, "mute", wanted ? 1.0f : 0.0f);
  }
}

// Volume, send and trim are returned as positions from 0 to 1, pan from -1 to 1. There is no value
// for an unknown track, an empty send slot or a key that is not a level.
std::optional<float> level(const Scene& scene, std::string_view key, TrackId track, std::uint8_t slot) {
  const auto* t = scene.track(track);
  if (t == nullptr) return std::nullopt;
  const auto& mixer = t->mixer;
  if (key == "volume") {
    // While the fader is held, the stored volume counts instead of the one from host.shown, so
    // relative steps build on what the hand has set.
    const bool held = scene.host.dragging_volume(track) || scene.live.holds(track, "volume", scene.now);
    const float db = held ? mixer.volume_db : scene.host.shown(*t, "volume", mixer.volume_db);
    return davud_model::mixer::fader_db_to_pos(db);
  }
  if (key == "send") {
    if (slot >= mixer.sends.size() || !mixer.sends[slot]) return std::nullopt;
    return davud_model::mixer::fader_db_to_pos(
        scene.host.shown(*t, send_param(slot), mixer.sends[slot]->level_db));
  }
  // Maps -24 to +24 dB onto 0 to 1, so 0 dB sits at 0.5.
  if (key == "trim") return std::clamp((mixer.trim_db + 24.0f) / 48.0f, 0.0f, 1.0f);
  if (key == "pan") {
    if (mixer.pan.empty()) return 0.0f;
    const float first = scene.host.shown(*t, "pan", mixer.pan[0]);
    if (mixer.pan.size() < 2) return first;
    // Two pans are reported as their average: -1 and 0.5 give -0.25.
    return (first + scene.host.shown(*t, "pan2", mixer.pan[1])) / 2.0f;
  }
  return std::nullopt;
}

// With relative set, value is a number of steps added to the current level; otherwise it is an
// absolute position from 0 to 1, for pan as well. Returns the level after clamping, on the same
// scale as level, or nothing if there is no such level. The merge keys name the track, and the
// slot for sends, so moves of different controls stay apart.
std::optional<float> set_level(Scene& scene, std::string_view key, TrackId track, std::uint8_t slot, float value,
                               bool relative, std::optional<std::uint64_t> at) {
  const auto current = level(scene, key, track, slot);
  if (!current) return std::nullopt;
  const std::string id = std::to_string(track.value);
  if (key == "pan") {
    // An absolute 0.75 becomes a pan of 0.5; a relative step moves by 0.02.
    const float pan = std::clamp(relative ? *current + value * 0.02f : value * 2.0f - 1.0f, -1.0f, 1.0f);
    scene.host.run_merged("mix.pan", Json{{"tracks", Json::array({track.value})}, {"pan", pan}}, "pan:" + id);
    return pan;
  }
  // One relative step is 0.006 of the travel, so 10 steps from 0.5 lead to 0.56.
  const float p = std::clamp(relative ? *current + value * 0.006f : value, 0.0f, 1.0f);
  if (key == "volume") {
    const float db = pos_to_db(p);
    scene.host.run_merged("mix.volume", Json{{"track", track.value}, {"db", db}}, "fader:" + id);
    // Volume and send moves are passed to wrote; pan and trim moves are not.
    wrote(scene, track, "volume", db, at);
  } else if (key == "send") {
    const float db = pos_to_db(p);
    scene.host.run_merged("mix.send_level", Json{{"track", track.value}, {"slot", slot}, {"db", db}},
                          "send:" + id + ":" + std::to_string(slot));
    wrote(scene, track, send_param(slot), db, at);
  } else if (key == "trim") {
    scene.host.run_merged("mix.trim", Json{{"tracks", Json::array({track.value})}, {"db", 48.0f * p - 24.0f}}, "trim:" + id);
  }
  return p;
}

void wind(Host& host, std::int32_t direction, double seconds) {
  // A direction of 0 counts as forward. Seconds that are not finite are sent as null, since JSON
  // cannot hold them.
  host.run(direction < 0 ? "transport.rewind" : "transport.fast_forward",
           Json{{"seconds", std::isfinite(seconds) ? Json(seconds) : Json(nullptr)}});
}

}  // namespace actions

// Has to run before the level changes, because it passes the current level on as the value the
// hand started from. Controls without an automation name are skipped.
void hand_on(Scene& scene, TrackId track, std::string_view control, std::uint8_t slot) {
  const auto name = auto_name(control, slot);
  if (!name) return;
  const float current = actions::level(scene, control, track, slot).value_or(0.0f);
  scene.live.hand_on(track, *name, current, scene.now, scene.prefs.hold_ms);
}

// Collects points only during playback and only when the move carries a time.
void wrote(Scene& scene, TrackId track, const std::string& name, float value, std::optional<std::uint64_t> at) {
  if (!scene.host.playing() || !at) return;
  const HandKey key{track, name};
  float start = value;
  if (auto hand = scene.live.hands.find(key); hand != scene.live.hands.end()) start = hand->second.value;
  // try_emplace keeps the start of an existing entry, so only the first point of a pass sets it;
  // later ones are just appended. Without a hand on the control, the first written value serves as
  // the start.
  auto [entry, added] = scene.live.written.try_emplace(key, start, Points{});
  entry->second.second.emplace_back(*at, value);
}

// Moves by clicks from the jog reference. With scrub on it plays a snippet of 0.12 seconds from
// the new place, 5760 samples at 48000 Hz; while recording it only locates.
void jog(Scene& scene, std::int32_t clicks) {
  if (clicks == 0) return;
  const auto& session = scene.host.session();
  const std::int64_t from = jog_reference(session, scene.host.playing(), scene.host.play_position());
  const std::int64_t to = jog_target(session.tempo, session.sample_rate.hz, from, clicks, scene.live.scrub);
  if (scene.live.scrub && !scene.host.recording()) {
    const auto snippet = static_cast<std::int64_t>(std::llround(0.12 * session.sample_rate.hz));
    scene.host.start_play(to, to + snippet);
  } else {
    scene.host.run("transport.locate", nlohmann::ordered_json{{"at", to}});
  }
}

namespace learn {

// Applies one incoming message to its binding, with raw as the data byte and value as the same
// control's level from 0 to 1. Actions on a track end here if the target leads to none. Level rows
// must have on_track set, since the code for them dereferences track.
void apply(Scene& scene, const Binding& binding, float value, std::uint8_t raw, Kept& kept,
           std::optional<std::uint64_t> at) {
  const auto row = surface::actions::find(binding.action);
  if (!row) return;
  std::optional<TrackId> track;
  if (row->on_track) {
    track = target_track(scene.seen(), binding.target);
    if (!track) return;
  }
  const bool high = raw >= 64;
  const bool keyish = binding.msg.kind == MsgKind::Note || binding.msg.kind == MsgKind::Program;
  const bool holds = binding.reads == Reads::Hold || binding.reads == Reads::Follow;
  using surface::actions::ActionKind;
  switch (row->kind) {
    case ActionKind::Press:
      // A note or program message counts with any raw value but 0, so a soft note of 20 still
      // presses. Other messages need the upper half.
      if (high || (!keyish && value >= 0.5f) || (keyish && raw != 0)) surface::actions::press(scene, binding.action, track);
      return;
    case ActionKind::Switch:
      if (high) {
        // A binding that holds follows the control: 127 switches on, and the 0 on release switches
        // off. Any other binding toggles on the high message and ignores the release.
        surface::actions::switch_to(scene, binding.action, track, holds ? SwitchTo::On : SwitchTo::Toggle);
      } else if (!keyish) {
        if (holds) {
          surface::actions::switch_to(scene, binding.action, track, value >= 0.5f ? SwitchTo::On : SwitchTo::Off);
        } else if (value >= 0.5f) {
          surface::actions::switch_to(scene, binding.action, track, SwitchTo::Toggle);
        }
      } else if (holds) {
        surface::actions::switch_to(scene, binding.action, track, SwitchTo::Off);
      }
      return;
    case ActionKind::Jog: jog(scene, relative_step(binding.reads, raw)); return;
    case ActionKind::Level: break;
  }
  const std::uint8_t slot = binding.slot;
  const bool relative = binding.reads == Reads::Relative64 || binding.reads == Reads::RelativeTwos ||
                        binding.reads == Reads::RelativeSign;
  std::optional<float> set;
  if (relative) {
    // Comes before set_level, which may call wrote, and wrote looks up the value noted here.
    hand_on(scene, *track, binding.action, slot);
    set = surface::actions::set_level(scene, binding.action, *track, slot,
                                      static_cast<float>(relative_step(binding.reads, raw)), true, at);
  } else {
    auto current = surface::actions::level(scene, binding.action, *track, slot);
    if (!current) return;
    // picks_up compares with value, which runs from 0 to 1, so pan is converted first: -0.5
    // becomes 0.25.
    if (binding.action == "pan") *current = (*current + 1.0f) / 2.0f;
    // Until the control has picked up the current level, its moves change nothing. No hand is
    // noted for them either, because hand_on comes after this test.
    if (!picks_up(kept, *current, value)) return;
    hand_on(scene, *track, binding.action, slot);
    set = surface::actions::set_level(scene, binding.action, *track, slot, value, false, at);
  }
  // Kept on the 0 to 1 scale for pan too, to match what picks_up is given.
  if (set) kept.last_set = binding.action == "pan" ? (*set + 1.0f) / 2.0f : *set;
}

}  // namespace learn

}  // namespace davud_ui::surface
