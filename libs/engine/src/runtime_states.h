#pragma once
// A track's record arm and input monitoring: runtime states kept with its
// channel strip, outside the document. Read and written only through these
// helpers, which see the strip's two flags once the track model has them.

#include "davud/model/track.h"

namespace davud_engine::runtime_detail {

template <class M>
concept HasRuntimeStates = requires(M mixer) {
  { mixer.record_arm } -> std::convertible_to<bool>;
  { mixer.input_monitor } -> std::convertible_to<bool>;
};

inline constexpr bool kRuntimeStatesKnown = HasRuntimeStates<davud_model::mixer::Mixer>;

struct RuntimeStates {
  bool record_arm = false;
  bool input_monitor = false;

  bool any() const { return record_arm || input_monitor; }
  friend bool operator==(const RuntimeStates&, const RuntimeStates&) = default;
};

template <class T = davud_model::track::Track>
RuntimeStates states_of(const T& track) {
  if constexpr (HasRuntimeStates<decltype(track.mixer)>) {
    return RuntimeStates{static_cast<bool>(track.mixer.record_arm), static_cast<bool>(track.mixer.input_monitor)};
  } else {
    return RuntimeStates{};
  }
}

template <class T = davud_model::track::Track>
void set_states(T& track, RuntimeStates states) {
  if constexpr (HasRuntimeStates<decltype(track.mixer)>) {
    track.mixer.record_arm = states.record_arm;
    track.mixer.input_monitor = states.input_monitor;
  } else {
    (void)track;
    (void)states;
  }
}

}  // namespace davud_engine::runtime_detail
