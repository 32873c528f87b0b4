/*
 * Keeps the MIDI inputs being listened to in step with the ports present and the settings, and
 * gathers what arrives into a log. The listening callback only appends to an inbox under its lock;
 * `follow()` empties that inbox on each call, even when no port scan is due.
 */
#include "davud/ui/app/midi_follow.h"

#include <algorithm>
#include <functional>
#include <span>

#include "davud/ui/sound_app.h"

namespace davud_ui::app::midi_follow {

namespace midi_follow_detail {

// A missing or malformed list reads as empty, and entries that are not strings are skipped.
std::vector<std::string> names_in(const nlohmann::ordered_json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const auto& item : list)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

// Answers a shared null when the member is absent, so lookups can be chained without checks.
// Otherwise the reference points into `object`, which must outlive it.
const nlohmann::ordered_json& member(const nlohmann::ordered_json& object, const char* key) {
  static const nlohmann::ordered_json none;
  if (!object.is_object()) return none;
  auto found = object.find(key);
  return found == object.end() ? none : *found;
}

// The inputs the control surfaces use.
std::vector<std::string> surface_inputs(const nlohmann::ordered_json& controllers) {
  std::vector<std::string> out;
  const auto& devices = member(controllers, "devices");
  if (!devices.is_array()) return out;
  for (const auto& device : devices) {
    const auto& input = member(device, "input");
    if (input.is_string()) out.push_back(input.get<std::string>());
  }
  return out;
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace midi_follow_detail

// A port is wanted unless it is switched off, and a control surface using it overrides that. With
// ports A, B and C, A and B switched off and B used by a surface, the result is B and C, in the
// order of `ports`.
std::vector<std::string> wanted_ports(const std::vector<std::string>& ports, const nlohmann::ordered_json& midi_in,
                                      const nlohmann::ordered_json& controllers) {
  using namespace midi_follow_detail;
  const auto off = names_in(member(midi_in, "off"));
  const auto surfaces = surface_inputs(controllers);
  std::vector<std::string> out;
  for (const auto& port : ports) {
    if (!contains(off, port) || contains(surfaces, port)) out.push_back(port);
  }
  return out;
}

void follow(SoundApp& app, double now) {
  using namespace midi_follow_detail;
  if (!app.services.midi) return;
  auto& live = app.midi_live;
  // A scan happens on request, on the first call, and once the interval has passed.
  const bool due = live.rescan || !live.scanned_at || now - *live.scanned_at >= kScanSeconds;
  if (due) {
    live.rescan = false;
    live.scanned_at = now;
    live.ports = app.services.midi->inputs();
    const auto wanted = wanted_ports(live.ports, app.state.midi_in, app.state.controllers);
    // Compared with what `listen()` last answered, not with what it was asked for, so while the
    // two differ each scan asks again.
    if (wanted != live.listened) {
      // The callback holds the inbox weakly: it neither keeps it alive nor touches it after it is
      // gone.
      std::weak_ptr<Inbox> inbox = live.inbox;
      auto callback = std::make_shared<const std::function<void(const std::string&, std::span<const std::uint8_t>)>>(
          [inbox](const std::string& port, std::span<const std::uint8_t> bytes) {
            auto shared = inbox.lock();
            if (!shared) return;
            std::lock_guard hold(shared->lock);
            // Bounds the inbox when messages arrive faster than they are taken; the oldest one
            // goes.
            if (shared->arrived.size() >= kLogSize) shared->arrived.erase(shared->arrived.begin());
            shared->arrived.push_back(Message{port, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), 0.0});
          });
      live.listened = app.services.midi->listen(wanted, std::move(callback));
    }
    // Switched off but used by a surface: open for the surface only.
    const auto off = names_in(member(app.state.midi_in, "off"));
    // Built before the lock is taken, so the callback is kept waiting only for the move.
    std::vector<std::string> surface_only;
    for (const auto& port : live.listened)
      if (contains(off, port)) surface_only.push_back(port);
    std::lock_guard hold(live.inbox->lock);
    live.inbox->surface_only = std::move(surface_only);
  }
  std::vector<Message> arrived;
  {
    // Swapping keeps the lock short; the messages are stamped and logged after it is released.
    std::lock_guard hold(live.inbox->lock);
    arrived.swap(live.inbox->arrived);
  }
  for (auto& message : arrived) {
    // The callback leaves the time at zero; messages taken in one call all get that call's time.
    message.time = now;
    live.log.push_front(std::move(message));
  }
  while (live.log.size() > kLogSize) live.log.pop_back();
}

}  // namespace davud_ui::app::midi_follow
