/*
 * Turns the events of a control surface into commands for the session and changes to the shared
 * live state. Faders and knobs become level changes on the track under their strip, strip keys act
 * on the press, and the remaining keys go to other_key with press and release. Modifier and mode
 * keys write fields of scene.live that later events read, so what a message means depends on those
 * before it. wind() must be called repeatedly while a rewind or forward key is down, because a key
 * sends nothing between press and release. machine_control() takes transport commands that arrive
 * as raw bytes.
 */
#include "davud/ui/surface/keys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "davud/model/mixer_fader.h"
#include "davud/ui/records/surface/actions.h"

namespace davud_ui::surface::keys {

namespace {

using Json = nlohmann::ordered_json;
using davud_model::automation::AutomationMode;
using davud_model::track::TrackKind;

// Indexed by the numeric value of AutomationMode, so the names must stay in the order of that
// enum. strip_key sends the text found here.
constexpr std::array<std::string_view, 7> mode_names{"off", "read", "touch", "latch", "touch/latch", "write", "trim"};

// The slot matters for sends alone; pan and trim pass 0.
Control knob_control(const KnobMode& knob) {
  switch (knob.is) {
    case KnobMode::Is::Pan: return {"pan", 0};
    case KnobMode::Is::Send: return {"send", knob.send};
    case KnobMode::Is::InputTrim: return {"trim", 0};
  }
  // Reached when the mode holds a value outside the three cases; pan is the fallback.
  return {"pan", 0};
}

// The index is checked against live.units, not against the device list in the preferences, so a
// configured device without a unit gives null and callers skip their per-unit notes.
Unit* unit_of(Scene& scene, std::size_t device) {
  return device < scene.live.units.size() ? &scene.live.units[device] : nullptr;
}

// Looks up the action the preferences assign to a named key of this device. A Switch row toggles
// and a Press row fires. A row of another kind, such as Level, does nothing here, since a key
// press carries no value.
void run_key_action(Scene& scene, std::size_t device, std::string_view name) {
  const std::string action = device < scene.prefs.devices.size() ? scene.prefs.devices[device].key_action(name) : "";
  const auto row = actions::find(action);
  if (!row) return;
  std::optional<TrackId> track;
  // The selected track stands in for the target. With none selected the action is still called,
  // with an empty track.
  if (row->on_track) track = selected_track(scene.host.session());
  if (row->kind == actions::ActionKind::Switch) actions::switch_to(scene, action, track, SwitchTo::Toggle);
  if (row->kind == actions::ActionKind::Press) actions::press(scene, action, track);
}

// "f3", "foot1": built by appending, which g++ 12 does not mistake for an
// overlapping copy as it does `"f" + std::to_string(n)`.
std::string key_name(std::string_view stem, std::uint32_t n) {
  std::string name(stem);
  name += std::to_string(n);
  return name;
}

// Sends one command for the whole selection. Walking session.tracks and testing membership puts
// the ids in session order and leaves out selected ids that have no track. With an empty result no
// command is sent.
void automation_for_selection(Scene& scene, std::string_view mode) {
  const auto& session = scene.host.session();
  Json tracks = Json::array();
  for (const auto& track : session.tracks) {
    const auto& selected = session.edit.selected_tracks;
    if (std::find(selected.begin(), selected.end(), track.id) != selected.end()) tracks.push_back(track.id.value);
  }
  if (tracks.empty()) return;
  scene.host.run("mix.automation_mode", Json{{"tracks", tracks}, {"mode", mode}});
}

// Moves to a bar line. Forward goes to the start of the next bar. Backward from inside a bar goes
// to the start of that same bar, and from the line itself to the bar before: from the middle of
// bar 5 it lands on 5, from exactly 5 on 4.
void locate_bar(Scene& scene, bool forward) {
  const auto& session = scene.host.session();
  // While playing, the moving play position counts; otherwise the edit playhead does.
  // jog_reference in live.cpp makes the same choice.
  const std::int64_t here = scene.host.playing() ? scene.host.play_position() : session.edit.playhead;
  const std::uint32_t rate = session.sample_rate.hz;
  const std::int64_t tick = session.tempo.samples_to_ticks(here, rate);
  const auto place = session.tempo.bar_beat_at_tick(tick);
  std::int64_t bar = place.bar;
  if (forward) {
    ++bar;
  } else if (tick <= session.tempo.bar_start_tick(place.bar)) {
    --bar;
  }
  // Bars count from 1 here, so stepping back from the first bar stays on it.
  bar = std::max<std::int64_t>(bar, 1);
  const std::int64_t at = session.tempo.tick_to_samples(session.tempo.bar_start_tick(bar), rate);
  scene.host.run("transport.locate", Json{{"at", at < 1 ? 0 : at}});
}

void strip_key(Scene& scene, std::size_t device, Key key) {
  Live& live = scene.live;
  // With Option held, Rec, Solo and Mute act on the whole session: disarm, clear solos, clear
  // mutes. The return swallows the other strip keys, so Select with Option changes nothing.
  if (live.option) {
    if (key.kind == KeyKind::Rec) all_armed(scene, 0);
    if (key.kind == KeyKind::Solo) actions::press(scene, "clear_solos", std::nullopt);
    if (key.kind == KeyKind::Mute) actions::press(scene, "clear_mutes", std::nullopt);
    return;
  }
  // The strip number becomes a track through what the surface currently shows. A strip without a
  // track ignores the key.
  const auto track = strip_track(scene.seen(), device, key.n);
  if (!track) return;
  switch (key.kind) {
    case KeyKind::Rec: actions::switch_to(scene, "arm", track, SwitchTo::Toggle); return;
    case KeyKind::Solo: actions::switch_to(scene, "solo", track, SwitchTo::Toggle); return;
    case KeyKind::Mute: actions::switch_to(scene, "mute", track, SwitchTo::Toggle); return;
    case KeyKind::Select:
    case KeyKind::StripInsert: {
      Json tracks = Json::array();
      // edit.select receives the complete new selection, so Shift rebuilds the list with this
      // track toggled. With 3 and 5 selected, pressing 5 sends [3] and pressing 7 sends [3, 5, 7].
      // Toggling off the last one sends an empty list. Without Shift the track replaces the
      // selection.
      if (live.shift) {
        bool was = false;
        for (const auto& id : scene.host.session().edit.selected_tracks) {
          if (id == *track) {
            was = true;
          } else {
            tracks.push_back(id.value);
          }
        }
        if (!was) tracks.push_back(track->value);
      } else {
        tracks.push_back(track->value);
      }
      scene.host.run("edit.select", Json{{"tracks", tracks}});
      return;
    }
    case KeyKind::KnobPush: {
      // Pushing a knob resets its control. Pan and trim rest at half travel: 0.5 is the centre for
      // pan, and for trim 48 * 0.5 - 24 = 0 dB by the formula in out.cpp. Volume and sends go to
      // the place of 0 dB on the fader curve.
      const float zero_db = davud_model::mixer::fader_db_to_pos(0.0f);
      const Control control = live.flip ? Control{"volume", 0} : knob_control(live.knob);
      const float value = control.key == "pan" || control.key == "trim" ? 0.5f : zero_db;
      actions::set_level(scene, control.key, *track, control.slot, value, false, std::nullopt);
      return;
    }
    case KeyKind::StripAuto: {
      const auto* t = scene.track(*track);
      if (t == nullptr) return;
      // Indexed by the current mode. Read in the order of mode_names, the key steps off, read,
      // touch, latch, write and back to off. Touch/latch leads to latch and trim to off, and no
      // entry leads to either of those two.
      static constexpr std::array<AutomationMode, 7> next{AutomationMode::Read,  AutomationMode::Touch,
                                                          AutomationMode::Latch, AutomationMode::Write,
                                                          AutomationMode::Latch, AutomationMode::Off,
                                                          AutomationMode::Off};
      const auto mode = next[static_cast<std::size_t>(t->mixer.automation_mode)];
      scene.host.run("mix.automation_mode", Json{{"tracks", Json::array({track->value})},
                                                 {"mode", mode_names[static_cast<std::size_t>(mode)]}});
      return;
    }
    default: return;
  }
}

// Works in two switches. The first holds the keys that also need their release; past the `!down`
// test a key acts on the press alone. A new key that must notice being let go belongs in the first
// one.
void other_key(Scene& scene, std::size_t device, Key key, bool down) {
  Live& live = scene.live;
  const auto& edit = scene.host.session().edit;
  // Keys that act on the way up too.
  switch (key.kind) {
    case KeyKind::Shift: live.shift = down; return;
    case KeyKind::Option:
    // Default shares the flag of Option, so releasing either key clears it for both.
    case KeyKind::Default: live.option = down; return;
    case KeyKind::Control: live.control = down; return;
    case KeyKind::Alt: live.alt = down; return;
    // A tap adds a marker, while holding the key turns Rewind and Forward into marker steps. The
    // add waits for the release because the press cannot tell which of the two will follow;
    // marker_used records that a step was made.
    case KeyKind::Markers:
      if (down) {
        live.markers = true;
        live.marker_used = false;
      } else {
        if (!live.marker_used) actions::press(scene, "marker_add", std::nullopt);
        live.markers = false;
        live.marker_used = false;
      }
      return;
    case KeyKind::Rewind:
    case KeyKind::Forward: {
      if (!down) {
        // The release ends winding whatever the press did. After a marker step or a Shift jump
        // there may be no wind to end, and the reset then changes nothing.
        live.wind.reset();
        return;
      }
      const bool back = key.kind == KeyKind::Rewind;
      if (live.markers) {
        live.marker_used = true;
        actions::press(scene, back ? "marker_previous" : "marker_next", std::nullopt);
      } else if (live.shift) {
        actions::press(scene, back ? "start" : "end", std::nullopt);
      } else {
        // The first half second goes out with the press itself. wind() sends the later steps,
        // timed from last_step, and judges their size from the time of the press.
        live.wind = Wind{scene.now, back ? -1 : 1, scene.now};
        actions::wind(scene.host, back ? -1 : 1, 0.5);
      }
      return;
    }
    default: break;
  }
  if (!down) return;
  switch (key.kind) {
    case KeyKind::AssignTrack: live.knob = {KnobMode::Is::InputTrim, 0}; return;
    case KeyKind::AssignSend:
      // Coming from another mode, the first press picks send 0. Further presses walk through 0 to
      // 9 and wrap, as (9 + 1) % 10 is 0.
      live.knob = live.knob.is == KnobMode::Is::Send
                      ? KnobMode{KnobMode::Is::Send, static_cast<std::uint8_t>((live.knob.send + 1) % 10)}
                      : KnobMode{KnobMode::Is::Send, 0};
      return;
    case KeyKind::AssignPan: live.knob = {KnobMode::Is::Pan, 0}; return;
    case KeyKind::SendSlot: live.knob = {KnobMode::Is::Send, static_cast<std::uint8_t>(key.n)}; return;
    case KeyKind::BankLeft:
    case KeyKind::BankRight:
      bank_by(live.bank, bank_tracks(scene.host.session(), live.bank.view).size(), scene.prefs,
              key.kind == KeyKind::BankLeft ? -1 : 1);
      return;
    case KeyKind::ChannelLeft:
    case KeyKind::ChannelRight:
      shift_bank(live.bank, bank_tracks(scene.host.session(), live.bank.view).size(),
                 key.kind == KeyKind::ChannelLeft ? -1 : 1);
      return;
    case KeyKind::Flip: live.flip = !live.flip; return;
    case KeyKind::NameValue: live.name_value = !live.name_value; return;
    case KeyKind::SmpteBeats: live.smpte = !live.smpte; return;
    case KeyKind::Zoom: live.zoom = !live.zoom; return;
    case KeyKind::Scrub:
    case KeyKind::Shuttle: live.scrub = !live.scrub; return;
    case KeyKind::GlobalView: actions::press(scene, "window", std::nullopt); return;
    case KeyKind::View: {
      // Keys 1, 6 and 7 pick view 0, as does a number past the table. lights() in out.cpp holds
      // the table for the way back, and the two must change together.
      static constexpr std::array<std::uint8_t, 8> views{1, 0, 2, 3, 4, 5, 0, 0};
      live.bank.view = key.n < views.size() ? views[key.n] : 0;
      // The old offset counted tracks of the previous view, so the new one starts at its first
      // track.
      live.bank.first = 0;
      return;
    }
    case KeyKind::Window:
      if (key.n == 0) scene.host.run("window.mix", Json::object());
      if (key.n == 1) scene.host.run("window.edit", Json::object());
      return;
    // Shift with the read key gives off, which a surface without an AutoOff key, such as the note
    // table in mcu.cpp, can reach this way.
    case KeyKind::AutoRead: automation_for_selection(scene, live.shift ? "off" : "read"); return;
    case KeyKind::AutoWrite: automation_for_selection(scene, "write"); return;
    case KeyKind::AutoTrim: automation_for_selection(scene, "trim"); return;
    case KeyKind::AutoTouch: automation_for_selection(scene, "touch"); return;
    case KeyKind::AutoLatch: automation_for_selection(scene, "latch"); return;
    case KeyKind::AutoOff: automation_for_selection(scene, "off"); return;
    case KeyKind::Save: actions::press(scene, "save", std::nullopt); return;
    case KeyKind::Undo: actions::press(scene, live.shift ? "redo" : "undo", std::nullopt); return;
    case KeyKind::Cycle: actions::switch_to(scene, "loop", std::nullopt, SwitchTo::Toggle); return;
    case KeyKind::Click: actions::switch_to(scene, "click", std::nullopt, SwitchTo::Toggle); return;
    case KeyKind::Drop:
    case KeyKind::PunchIn:
    // The three keys share one setting. The command takes the wanted value, not a toggle, so the
    // current one is inverted here.
    case KeyKind::PunchOut: scene.host.run("options.punch_recording", Json{{"value", !edit.punch_recording}}); return;
    case KeyKind::PreRoll:
    case KeyKind::PostRoll: scene.host.run("options.pre_post_roll", Json{{"value", !edit.pre_post_roll}}); return;
    case KeyKind::SoloClear: actions::press(scene, "clear_solos", std::nullopt); return;
    case KeyKind::MuteClear: actions::press(scene, "clear_mutes", std::nullopt); return;
    case KeyKind::Stop: actions::press(scene, "stop", std::nullopt); return;
    case KeyKind::Play: actions::press(scene, "play", std::nullopt); return;
    case KeyKind::Record: actions::press(scene, "record", std::nullopt); return;
    case KeyKind::ReturnToZero: actions::press(scene, "start", std::nullopt); return;
    case KeyKind::End: actions::press(scene, "end", std::nullopt); return;
    case KeyKind::Up:
    case KeyKind::Down: {
      const bool up = key.kind == KeyKind::Up;
      // Zoom mode redirects the arrows: up and down change track height, left and right zoom. The
      // jog wheel follows the same flag in event().
      if (live.zoom) {
        scene.host.run(up ? "track.height_up" : "track.height_down", Json::object());
      } else {
        scene.host.run(up ? "track.select_previous" : "track.select_next", Json::object());
      }
      return;
    }
    case KeyKind::Left:
    case KeyKind::Right:
      if (live.zoom) {
        actions::press(scene, key.kind == KeyKind::Left ? "zoom_out" : "zoom_in", std::nullopt);
      } else {
        locate_bar(scene, key.kind == KeyKind::Right);
      }
      return;
    case KeyKind::RecordReadyAll: all_armed(scene, 2); return;
    case KeyKind::Paste: scene.host.run("edit.paste", Json::object()); return;
    case KeyKind::Cut: scene.host.run("edit.cut", Json::object()); return;
    case KeyKind::Delete: scene.host.run("edit.clear", Json::object()); return;
    case KeyKind::Copy: scene.host.run("edit.copy", Json::object()); return;
    case KeyKind::Separate: scene.host.run("edit.separate", Json::object()); return;
    // The built names, such as "f3" or "foot1", are the lookup keys into the device preferences,
    // so changing their form would lose the assignments stored under them.
    case KeyKind::Function: run_key_action(scene, device, key_name("f", key.n)); return;
    case KeyKind::Foot: run_key_action(scene, device, key_name("foot", key.n)); return;
    case KeyKind::Cancel: run_key_action(scene, device, "cancel"); return;
    case KeyKind::Enter: run_key_action(scene, device, "enter"); return;
    default: return;
  }
}

}  // namespace

// Flip swaps the two controls of a strip: with the knobs on pan, faders 0 to 7 then drive pan and
// the knobs volume. Fader 8 is the master and stays on volume with flip on.
Control control_of(const Live& live, bool knob, std::uint32_t strip) {
  if (!knob && (strip == 8 || !live.flip)) return {"volume", 0};
  if (knob && live.flip) return {"volume", 0};
  return knob_control(live.knob);
}

// The time in `at` goes to set_level for faders and knobs; the other events don't use it.
void event(Scene& scene, std::size_t device, const SurfaceEvent& event, std::optional<std::uint64_t> at) {
  if (const auto* fader = std::get_if<FaderMoved>(&event)) {
    // Noted before the track lookup, so the output side leaves the fader alone for 0.3 s even over
    // an empty strip. The min keeps the index at 8, the master, or below.
    if (auto* unit = unit_of(scene, device)) unit->moved_at[std::min<std::uint32_t>(fader->strip, 8)] = scene.now;
    const auto track = strip_track(scene.seen(), device, fader->strip);
    if (!track) return;
    const Control control = control_of(scene.live, false, fader->strip);
    // While the hand lasts, answers() in out.cpp sends nothing back for this control.
    hand_on(scene, *track, control.key, control.slot);
    actions::set_level(scene, control.key, *track, control.slot, fader->value, false, at);
  } else if (const auto* knob = std::get_if<KnobTurned>(&event)) {
    const auto track = strip_track(scene.seen(), device, knob->strip);
    if (!track) return;
    const Control control = control_of(scene.live, true, knob->strip);
    hand_on(scene, *track, control.key, control.slot);
    // The delta is a signed count of clicks, and true marks it as relative; faders pass false with
    // a position from 0 to 1.
    actions::set_level(scene, control.key, *track, control.slot, static_cast<float>(knob->delta), true, at);
  } else if (const auto* touch = std::get_if<Touched>(&event)) {
    if (auto* unit = unit_of(scene, device)) unit->touched[std::min<std::uint32_t>(touch->strip, 8)] = touch->down;
    const auto track = strip_track(scene.seen(), device, touch->strip);
    if (!track) return;
    const Control control = control_of(scene.live, false, touch->strip);
    const auto name = auto_name(control.key, control.slot);
    // auto_name knows volume and sends, so touching a flipped fader that drives pan or trim leaves
    // no hand behind.
    if (!name) return;
    if (touch->down) hand_on(scene, *track, control.key, control.slot);
    if (auto hand = scene.live.hands.find(HandKey{*track, *name}); hand != scene.live.hands.end()) {
      hand->second.down = touch->down;
      // The release cuts short whatever hold time hand_on gave. Live::holds tests now < until, so
      // the control is free at this very moment.
      if (!touch->down) hand->second.until = scene.now;
    }
  } else if (const auto* jog_turn = std::get_if<JogTurned>(&event)) {
    if (!scene.live.zoom) {
      jog(scene, jog_turn->delta);
      return;
    }
    // A fast spin can report a large delta in one message; at most 8 zoom commands come of it.
    const int times = std::min(std::abs(jog_turn->delta), 8);
    for (int i = 0; i < times; ++i) scene.host.run(jog_turn->delta > 0 ? "view.zoom_in" : "view.zoom_out", Json::object());
  } else if (const auto* key = std::get_if<KeyPressed>(&event)) {
    if (is_strip_key(key->key.kind)) {
      if (key->down) strip_key(scene, device, key->key);
    } else {
      other_key(scene, device, key->key, key->down);
    }
  }
}

void machine_control(Scene& scene, std::uint8_t command, std::span<const std::uint8_t> bytes) {
  switch (command) {
    case 0x01: actions::press(scene, "stop", std::nullopt); return;
    case 0x02:
    case 0x03: actions::press(scene, "play", std::nullopt); return;
    // A wind command comes without a release in this switch, so it makes one fixed jump of 5
    // seconds and leaves live.wind alone.
    case 0x04: actions::wind(scene.host, 1, 5.0); return;
    case 0x05: actions::wind(scene.host, -1, 5.0); return;
    case 0x06: actions::press(scene, "record", std::nullopt); return;
    case 0x07:
      // Leaving record stops the transport if a recording runs; plain playback goes on.
      if (scene.host.recording()) actions::press(scene, "stop", std::nullopt);
      return;
    case 0x09: actions::press(scene, "play_stop", std::nullopt); return;
    case 0x44: {
      // The time is read from bytes 7 to 10, so a shorter message is dropped whole.
      if (bytes.size() < 11) return;
      // The mask keeps the hours, since the upper bits of that byte carry the frame rate in MIDI
      // Machine Control. Hours 0, minutes 1, seconds 0 and frames 15 give 60.5 s, which is 2904000
      // samples at 48 kHz.
      const double seconds = (bytes[7] & 0x1F) * 3600.0 + bytes[8] * 60.0 + bytes[9] + bytes[10] / 30.0;
      const double samples = std::round(seconds * scene.host.session().sample_rate.hz);
      std::int64_t at = 0;
      // The constant is 2^63, one past the largest int64. Casting a double that large is
      // undefined, so it is pinned to the maximum first, and a NaN leaves the position at 0.
      if (samples >= 9.2233720368547758e18) {
        at = std::numeric_limits<std::int64_t>::max();
      } else if (!std::isnan(samples)) {
        at = static_cast<std::int64_t>(samples);
      }
      scene.host.run("transport.locate", Json{{"at", at}});
      return;
    }
    default: return;
  }
}

// Does nothing until kWindStepSeconds have passed since the last step. last_step is set to now,
// not moved on by the interval, so a late call makes one step and not a burst to catch up.
void wind(Scene& scene) {
  auto& wind = scene.live.wind;
  if (!wind || scene.now - wind->last_step < kWindStepSeconds) return;
  wind->last_step = scene.now;
  actions::wind(scene.host, wind->direction, wind_seconds(scene.now - wind->since));
}

// Mode 0 disarms, 1 arms, and 2 toggles: it arms when no track is armed and disarms as soon as one
// is. The command covers audio, MIDI and instrument tracks.
void all_armed(Scene& scene, int mode) {
  const auto& session = scene.host.session();
  Json tracks = Json::array();
  bool any_armed = false;
  for (const auto& track : session.tracks) {
    any_armed = any_armed || track.mixer.record_arm;
    if (track.kind == TrackKind::Audio || track.kind == TrackKind::Midi || track.kind == TrackKind::Instrument) {
      tracks.push_back(track.id.value);
    }
  }
  if (tracks.empty()) return;
  const bool arm = mode == 2 ? !any_armed : mode == 1;
  scene.host.run("mix.record_arm", Json{{"tracks", tracks}, {"value", arm}});
}

}  // namespace davud_ui::surface::keys
