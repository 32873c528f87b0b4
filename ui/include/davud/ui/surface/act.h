#pragma once
// Running the surface actions on the application: switches, presses, the
// level laws of faders and knobs, winding, the jog wheel, holds and
// automation points of surface moves, and applying a learned binding.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "davud/ui/surface/banking.h"
#include "davud/ui/surface/host.h"
#include "davud/ui/surface/live.h"
#include "davud/ui/records/surface/prefs.h"

namespace davud_ui::surface {

// Everything one surface pass works with.
struct Scene {
  Host& host;
  const Prefs& prefs;
  Live& live;
  double now = 0;

  Seen seen() const;
  const davud_model::track::Track* track(TrackId id) const;

  // Track lookups of the session last seen, worked out again when the host
  // holds another session (every command gives a new one) or the view changed.
  struct Cache {
    const davud_model::session::Session* session = nullptr;
    std::uint64_t revision = 0;
    std::size_t count = 0;
    std::uint8_t view = 0;
    TrackLists lists;
    std::unordered_map<std::uint64_t, const davud_model::track::Track*> by_id;
  };
  const Cache& cache() const;
  mutable Cache cache_{};
};

enum class SwitchTo : std::uint8_t { Off, On, Toggle };

namespace actions {

bool is_on(const Scene& scene, std::string_view key, std::optional<TrackId> track);
void press(Scene& scene, std::string_view key, std::optional<TrackId> track);
void switch_to(Scene& scene, std::string_view key, std::optional<TrackId> track, SwitchTo state);
// The level of "volume", "send" (slot), "trim" (0..1) or "pan" (-1..1).
std::optional<float> level(const Scene& scene, std::string_view key, TrackId track, std::uint8_t slot);
// Sets a level from an absolute 0..1 value or a relative step count; the
// new level, or nothing when the track has no such level.
std::optional<float> set_level(Scene& scene, std::string_view key, TrackId track, std::uint8_t slot, float value,
                               bool relative, std::optional<std::uint64_t> at);
void wind(Host& host, std::int32_t direction, double seconds);

}  // namespace actions

// A surface control was moved or touched: starts or extends its hold.
void hand_on(Scene& scene, TrackId track, std::string_view control, std::uint8_t slot);
// A surface move set a level: collects an automation point while playing.
void wrote(Scene& scene, TrackId track, const std::string& name, float value, std::optional<std::uint64_t> at);
// The jog wheel turned by clicks.
void jog(Scene& scene, std::int32_t clicks);

namespace learn {

// Applies one matching message to a binding; `kept` is its pick-up memory.
void apply(Scene& scene, const Binding& binding, float value, std::uint8_t raw, Kept& kept,
           std::optional<std::uint64_t> at);

}  // namespace learn

}  // namespace davud_ui::surface
