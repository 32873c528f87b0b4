#pragma once
// What the surfaces' events do: faders, V-pots and touch drive the levels of
// the strips' tracks; keys change the surface modes, bank, run transport and
// edit commands and the device's own key actions; MIDI Machine Control runs
// the transport.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "davud/ui/surface/act.h"
#include "davud/ui/surface/key.h"

namespace davud_ui::surface::keys {

void event(Scene& scene, std::size_t device, const SurfaceEvent& event, std::optional<std::uint64_t> at);
void machine_control(Scene& scene, std::uint8_t command, std::span<const std::uint8_t> bytes);
// One step of a held wind key, when one is due.
void wind(Scene& scene);
// Arms (1), disarms (0) or toggles (2) every audio, MIDI and instrument track.
void all_armed(Scene& scene, int mode);

// The level control a fader or knob of a strip drives: "volume", "pan",
// "send" or "trim", with the send slot for "send".
struct Control {
  std::string_view key;
  std::uint8_t slot = 0;
  friend bool operator==(const Control&, const Control&) = default;
};
Control control_of(const Live& live, bool knob, std::uint32_t strip);

}  // namespace davud_ui::surface::keys
