/*
 * Runs one pass of surface input: brings the per-device state in line with the preferences,
 * handles the queued messages, hands the collected writes to the host and then sends feedback. A
 * message takes one route, as machine control, as input of the device owning its port, or as
 * material for learning and learned bindings.
 */
#include "davud/ui/surface/input.h"

#include "davud/ui/surface/act.h"
#include "davud/ui/surface/keys.h"
#include "davud/ui/surface/mcu.h"
#include "davud/ui/surface/out.h"

namespace davud_ui::surface {

namespace {

// Units match devices by index. A unit whose device settings changed, or that moved after a
// removal, starts afresh and keeps only its last_heard time.
void follow_devices(Station& station) {
  auto& units = station.live.units;
  const auto& devices = station.prefs.devices;
  units.resize(devices.size());
  for (std::size_t i = 0; i < devices.size(); ++i) {
    Unit& unit = units[i];
    if (unit.device && *unit.device == devices[i]) continue;
    const double heard = unit.last_heard;
    unit = Unit{};
    unit.device = devices[i];
    unit.last_heard = heard;
  }
}

void handle(Scene& scene, const Came& came) {
  Live& live = scene.live;
  const auto& bytes = came.bytes;
  if (is_machine_control(bytes)) {
    // With machine control off the message is dropped here and reaches neither a device nor a
    // binding.
    if (!scene.prefs.mmc) return;
    live.note_heard(came.port, "MMC", scene.now);
    keys::machine_control(scene, bytes[4], bytes);
    return;
  }
  const auto owners = scene.prefs.devices_of(came.port);
  if (!owners.empty()) {
    // If several devices claim a port, the first one alone gets the message.
    const std::size_t d = owners.front();
    if (d >= live.units.size()) return;
    Unit& unit = live.units[d];
    const Kind kind = scene.prefs.devices[d].kind;
    const auto event = kind == Kind::Hui ? unit.hui.read(bytes) : mcu::decode(bytes);
    // A surface silent for a while may have lost what it showed: send it all.
    if (scene.now - unit.last_heard > 5.0) unit.forget_sent();
    // Set before the event check, so pings and half-finished fader moves also count as a sign of
    // life.
    unit.last_heard = scene.now;
    if (!event) return;
    live.note_heard(came.port, std::string(kind_label(kind)), scene.now);
    keys::event(scene, d, *event, came.heard_at);
    return;
  }
  const auto heard = learn::of(bytes);
  if (!heard) return;
  live.note_heard(came.port, heard->msg.text(), scene.now);
  // While listening, the message is captured and no existing binding acts on it.
  if (live.learning.listening) {
    capture(live.learning, came.port, *heard);
    return;
  }
  // The loop does not stop at a match, so one control can drive several bindings.
  for (std::size_t n = 0; n < scene.prefs.bindings.size(); ++n) {
    const auto& binding = scene.prefs.bindings[n];
    if (!learn::matches(binding, came.port, heard->msg)) continue;
    learn::Kept kept = live.kept[n];
    learn::apply(scene, binding, heard->value, heard->raw, kept, came.heard_at);
    live.kept[n] = kept;
  }
}

}  // namespace

bool input(Station& station, Host& host, double now, const std::function<void()>& wake) {
  Live& live = station.live;
  if (!live.outputs_at || now - *live.outputs_at >= 2.0) {
    // Set even when the host returns no list; the old list then stays and the next try waits two
    // seconds.
    live.outputs_at = now;
    if (auto outputs = host.midi_outputs()) live.outputs = std::move(*outputs);
  }
  station.gate->refresh(filter_of(station.prefs, live.learning.listening), wake);
  follow_devices(station);
  // Tracks may have gone since the last pass, so the bank is corrected before messages are
  // resolved against it.
  keep_in_range(live.bank, bank_tracks(host.session(), live.bank.view).size());

  Scene scene{host, station.prefs, live, now};
  for (const auto& came : station.gate->drain()) handle(scene, came);
  keys::wind(scene);
  live.let_go(now);
  // Moved out and cleared before the host is called, so the loop does not run over live state.
  auto written = std::move(live.written);
  live.written.clear();
  for (const auto& [key, entry] : written) host.surface_write(key.first, key.second, entry.first, entry.second);
  return out::send(scene);
}

}  // namespace davud_ui::surface
