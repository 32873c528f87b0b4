/*
 * Once per frame, brings the control surfaces and MIDI inputs up to date with the application's
 * state, then hands the surfaces' input to the surface pass through an adapter over the
 * application. Preferences decide which ports are listened to, the listened ports decide what the
 * hub is told, and only then is input handled. The desk keeps what must last between frames: the
 * last scan, the ports listened to, the log and the frame's time. Setup commands change the same
 * preferences between frames and ask for a fresh port scan, so their effect on the ports comes
 * with the next frame.
 */
#include "davud/ui/frame/surface_desk.h"

#include <algorithm>
#include <cstdint>

#include "davud/json/value_codec.h"
#include "davud/ui/sound_app/playback.h"
#include "davud/ui/menus/aliases.h"
#include "davud/ui/frame/hosts_menus.h"
#include "davud/ui/menus/invoke.h"
#include "davud/ui/midi_in/notes.h"
#include "davud/ui/midi_setup/pages.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/surface/command.h"

namespace davud_ui::surface {

namespace {

using Json = nlohmann::ordered_json;

// The surface pass's view of the program.
class AppHost final : public Host {
public:
  AppHost(SoundApp& app, Desk& desk) : app_(app), desk_(desk) {}

  const davud_model::session::Session& session() const override { return app_.engine.session(); }
  std::uint64_t session_revision() const override { return app_.engine.revision(); }
  bool playing() const override { return app_.engine.transport().playing; }
  bool recording() const override { return app_.engine.transport().recording; }
  // The player's position; the silent transport's without an audio side.
  std::int64_t play_position() const override {
    return app_.player ? app_.player->position() : app_.engine.transport().position;
  }
  bool console_shown() const override { return app_.state.window == state::MainWindow::Mix; }
  void run(std::string_view id, const Json& params) override { (void)app_.run(id, params); }
  // Goes straight to the engine, so the follow-ups of SoundApp::run, such as the status line's
  // error text, do not happen for these moves. The merge key is passed on with each call, and a
  // failure is dropped.
  void run_merged(std::string_view id, const Json& params, const std::string& merge_key) override {
    (void)app_.engine.execute_merged(id, params, merge_key);
  }
  // A snippet that stops by itself where it ends.
  void start_play(std::int64_t from, std::int64_t to) override {
    // A start before zero is raised to zero: from -480 to 960 plays 0 to 960. An end that is not
    // after the requested start is passed as no end at all.
    app::playback::start_play(app_.stage, std::max<std::int64_t>(from, 0), to > from ? std::optional(to) : std::nullopt,
                              std::nullopt);
  }
  // The frame's moves of one control go into its automation pass, as mouse
  // moves do; the pass decides whether the track's mode writes them.
  void surface_write(TrackId track, const std::string& name, float start, const Points& points) override {
    std::vector<std::pair<std::int64_t, float>> at;
    at.reserve(points.size());
    for (const auto& [position, value] : points) {
      // Positions arrive unsigned, so they are capped at INT64_MAX before the cast; a larger one
      // would otherwise turn negative.
      at.emplace_back(static_cast<std::int64_t>(std::min<std::uint64_t>(position, INT64_MAX)), value);
    }
    app_.passes->touch.surface_write(app_.engine, track, name, start, at);
  }
  // A "menu:" action picks the menu item as a click on it would.
  bool menu(std::string_view path) override {
    const auto aliases = menus::ui_aliases();
    const auto id = menus::command_for_path(path, aliases);
    // False means only that the path names no command. Once a command is found the answer is true,
    // whatever the command itself then does.
    if (!id) return false;
    menus::invoke_menu(app_.core, frame::pick_host(app_), *id, path);
    return true;
  }
  void touch_automation(TrackId track, std::string_view param, float value) override {
    app_.passes->touch.touch_automation(app_.engine, track, param, value);
  }

  // What the console shows: the automation's value while it plays, the
  // stored one while a hand (the pointer's or a surface's) holds the control.
  float shown(const davud_model::track::Track& track, std::string_view param, float stored) const override {
    const auto& hands = app_.passes->hands;
    const auto auto_param = automated(param);
    // A parameter without automation has no played value, so the stored one is the one to show.
    if (!auto_param) return stored;
    // Send levels have their holds checked here, first the pointer's drag of this very send on
    // this track, then a surface's hold. The other parameters go directly to the touch pass.
    if (auto_param->kind == davud_model::automation::AutoParam::Kind::SendLevel) {
      if (hands.pointer_down && hands.send_drag && hands.send_drag->first == track.id &&
          hands.send_drag->second == auto_param->index) {
        return stored;
      }
      if (desk_.station.live.holds(track.id, param, desk_.now)) return stored;
    }
    return app_.passes->touch.shown(app_.engine, track, param, *auto_param, stored);
  }
  bool dragging_volume(TrackId track) const override {
    const auto& hands = app_.passes->hands;
    if (hands.pointer_down && hands.volume_drag) {
      if (hands.volume_drag->first == track) return true;
      // A drag of a group's leader counts as a drag of each track in the group, but only while the
      // dragged fader is that leader's.
      if (hands.group_leader == hands.volume_drag->first &&
          std::any_of(hands.group.begin(), hands.group.end(), [&](const auto& g) { return g.first == track; })) {
        return true;
      }
    }
    const auto& quick = app_.edit_layout.quick_mix;
    return quick && !quick->control && quick->track == track;
  }
  // The falling peaks the program's own meters draw; the audio side
  // published the readings they come from, so nothing is asked of it here.
  std::pair<float, float> meter(const davud_model::track::Track& track) const override {
    const auto& display =
        app_.passes->meters.of(track.id, track.kind == davud_model::track::TrackKind::Master);
    return {display.peak[0], display.peak[1]};
  }
  std::span<const TrackId> loose_faders() const override { return desk_.loose_faders; }
  std::optional<std::vector<std::string>> midi_outputs() override {
    if (!app_.services.midi) return std::nullopt;
    return app_.services.midi->outputs();
  }
  bool midi_send(const std::string& port, std::span<const std::uint8_t> bytes) override {
    // Without a MIDI service the message counts as sent, so a caller sees false only when a
    // present service reports it.
    return !app_.services.midi || app_.services.midi->send(port, bytes);
  }

private:
  // The automation parameter of the names the surfaces ask about.
  static std::optional<davud_model::automation::AutoParam> automated(std::string_view param) {
    using davud_model::automation::AutoParam;
    // Pan has two automation parameters, told apart by index: "pan" is 0 and "pan2" is 1.
    if (param == "volume") return AutoParam::volume();
    if (param == "mute") return AutoParam::mute();
    if (param == "pan") return AutoParam::pan(0);
    if (param == "pan2") return AutoParam::pan(1);
    if (param.starts_with("send_")) return AutoParam::parse(param);
    return std::nullopt;
  }

  SoundApp& app_;
  Desk& desk_;
};

// The program's own views and automation passes ask whether a surface holds
// a control, so that a held control shows and writes the surface's value.
void lend_holds(SoundApp& app, const Desk& desk) {
  auto& hands = app.passes->hands;
  // Installed once and kept across frames. The lambdas hold the desk by reference, so it must
  // outlive them, and they read desk.now when called, which gives them the current frame's time.
  if (hands.surface_holds) return;
  hands.surface_holds = [&desk](TrackId track, std::string_view param) {
    return desk.station.live.holds(track, param, desk.now);
  };
  hands.surface_held = [&desk] { return desk.station.live.held(desk.now); };
}

midi_in::Prefs midi_prefs(const SoundApp& app) {
  // Stored preferences that cannot be read give the defaults instead of an error.
  auto prefs = davud_json::from_value<midi_in::Prefs>(app.state.midi_in);
  return prefs ? std::move(*prefs) : midi_in::Prefs{};
}

void follow_prefs(SoundApp& app, Desk& desk) {
  if (app.state.controllers == desk.read_from) return;
  // Unreadable preferences leave the station's present ones in force. The value is still noted as
  // read below, so it is not parsed again each frame until it changes.
  if (auto prefs = prefs_from_json(app.state.controllers)) desk.station.prefs = std::move(*prefs);
  desk.read_from = app.state.controllers;
}

void follow_ports(SoundApp& app, Desk& desk, double now, const midi_in::Prefs& midi) {
  auto* ports = app.services.midi.get();
  if (ports == nullptr) return;
  // Ports are listed at most every two seconds: after a scan at 10.0, a frame at 11.9 returns here
  // and one at 12.0 scans. A set look_again skips the wait.
  if (!desk.look_again && desk.scanned_at && now - *desk.scanned_at < 2.0) return;
  desk.look_again = false;
  desk.scanned_at = now;
  desk.inputs = ports->inputs();
  std::vector<std::string> wanted;
  for (const auto& input : desk.inputs) {
    if (!midi.is_off(input)) wanted.push_back(input);
  }
  // A surface's input is listened to even when it is switched off as a MIDI input, provided it was
  // found in this scan.
  for (auto& input : desk.station.prefs.inputs()) {
    if (!input.empty() && std::find(desk.inputs.begin(), desk.inputs.end(), input) != desk.inputs.end()) {
      wanted.push_back(std::move(input));
    }
  }
  // Sorting makes the comparison below independent of the order the ports were listed in, and a
  // port wanted both as a MIDI input and by a surface is kept once.
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  // An unchanged list leaves the open ports alone. If nothing was being listened to, the request
  // is made again at each scan, so a port that could not be opened gets another chance.
  if (wanted == desk.wanted && !desk.listened.empty()) return;
  desk.wanted = wanted;
  desk.listened = ports->listen(wanted, desk.callback);
}

void follow_hub(SoundApp& app, Desk& desk, double now, const midi_in::Prefs& midi) {
  for (auto& heard : desk.hub->take_said()) {
    desk.log.push_front({std::move(heard.port), heard.said, now});
    // Newest first; one entry at most is added per pass, so dropping one keeps the log at 64.
    if (desk.log.size() > 64) desk.log.pop_back();
  }
  midi_in::HubSetup setup;
  setup.tracks = midi_in::played_tracks(app.engine.session());
  for (const auto& port : desk.listened) {
    // Ports open only for a surface are in the listened list too; naming them here tells the hub
    // they are off as MIDI inputs.
    if (midi.is_off(port)) setup.off.push_back(port);
  }
  // The running player's live link; a new player is a new link.
  if (app.player) setup.out = app.player->live_out();
  if (midi_in::cards_shown(app.state)) setup.wake = desk.wake;
  desk.hub->publish(std::move(setup));
  take_events(desk);
}
Json midi_reply(const SoundApp& app, const Desk& desk, const midi_in::Prefs& midi) {
  Json devices = Json::array();
  Json enabled = Json::array();
  // Answers from the last scan, so a device plugged in since then is not listed yet. "enabled"
  // holds port names, not the names given by the user.
  for (const auto& port : desk.inputs) {
    const bool on = !midi.is_off(port);
    devices.push_back(Json{{"enabled", on}, {"name", midi.name_of(port)}, {"port", port}});
    if (on) enabled.push_back(port);
  }
  return Json{{"devices", devices}, {"enabled", enabled}, {"open", app.state.show_midi_inputs}, {"page", app.state.midi_setup_page}};
}

Json midi_command(SoundApp& app, Desk& desk, std::string_view id, const Json& params) {
  // A working copy: changes reach the application's state only through store().
  midi_in::Prefs midi = midi_prefs(app);
  const bool studio = id == "setup.midi_studio";
  const auto open = [&] {
    app.state.show_midi_inputs = true;
    app.state.midi_setup_page = studio ? "setup" : "inputs";
    desk.look_again = true;
  };
  const auto store = [&] {
    app.state.midi_in = davud_json::to_value(midi);
    desk.look_again = true;
  };
  if (!params.is_object()) {
    open();
    return midi_reply(app, desk, midi);
  }
  if (studio) {
    if (auto names = params.find("names"); names != params.end() && names->is_object()) {
      std::vector<std::pair<std::string, Json>> entries;
      for (const auto& [port, name] : names->items()) entries.emplace_back(port, name);
      // The object keeps the order it was sent in, so sorting by port makes the cut below
      // predictable: of 70 names, the 64 with the first ports in order are applied. A name that is
      // not a string is passed as empty.
      std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      if (entries.size() > 64) entries.resize(64);
      for (const auto& [port, name] : entries) midi.rename(port, name.is_string() ? name.get<std::string>() : "");
      store();
      return midi_reply(app, desk, midi);
    }
  } else {
    const auto enable = params.contains("enable") ? midi_in::names_from(params["enable"]) : std::vector<std::string>{};
    const auto disable = params.contains("disable") ? midi_in::names_from(params["disable"]) : std::vector<std::string>{};
    // Enabling comes first, so a port named in both lists ends up switched off.
    for (const auto& port : enable) midi.switch_on(port);
    for (const auto& port : disable) {
      if (!midi.is_off(port)) midi.off.push_back(port);
    }
    // A change of ports is stored and answered without opening the window; two empty lists fall
    // through to "value" and the opening below.
    if (!enable.empty() || !disable.empty()) {
      store();
      return midi_reply(app, desk, midi);
    }
  }
  if (auto value = params.find("value"); value != params.end() && value->is_boolean()) {
    // Only an explicit false hides the window. True, a missing value or one of another type opens
    // it.
    if (!value->get<bool>()) {
      app.state.show_midi_inputs = false;
      return midi_reply(app, desk, midi);
    }
  }
  open();
  return midi_reply(app, desk, midi);
}

}  // namespace

bool frame(SoundApp& app, Desk& desk, double now) {
  // Set first because the hold checks compare against it. Preferences are followed before ports,
  // which read the surfaces' inputs from them, and ports before the hub, which is told about the
  // listened ones.
  desk.now = now;
  follow_prefs(app, desk);
  const midi_in::Prefs midi = midi_prefs(app);
  follow_ports(app, desk, now, midi);
  follow_hub(app, desk, now, midi);
  lend_holds(app, desk);
  AppHost host(app, desk);
  // The port threads wake the window for every message the gate keeps.
  return input(desk.station, host, now, desk.wake);
}

std::optional<std::expected<nlohmann::ordered_json, std::string>> run_command(SoundApp& app, Desk& desk,
                                                                             std::string_view id,
                                                                             const nlohmann::ordered_json& params) {
  if (id == "setup.controllers") {
    // Takes in a change of the stored preferences first, so the command edits the current ones and
    // not those of the last frame.
    follow_prefs(app, desk);
    auto answer = command(desk.station.prefs, desk.station.live, params);
    app.state.controllers = answer;
    // Marking the answer as already read keeps the next frame from parsing back what the station
    // already holds.
    desk.read_from = answer;
    desk.look_again = true;
    return answer;
  }
  if (id == "setup.midi_input_devices" || id == "setup.midi_studio") {
    return midi_command(app, desk, id, params);
  }
  // No value means the command is not one of these, and SoundApp::run_ui_command goes on to its
  // other handlers.
  return std::nullopt;
}

}  // namespace davud_ui::surface
