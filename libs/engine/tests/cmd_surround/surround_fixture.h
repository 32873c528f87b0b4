#pragma once
// The common ground of the surround command tests: the mixer tests' engine
// on tracks A, B and C, with a master, a mono track and occupied sends.

#include <optional>
#include <string>

#include "../cmd_mix/mix_fixture.h"
#include "davud/json/value_codec.h"
#include "davud/model/send.h"
#include "davud/model/surround.h"

namespace surround_fixture {

using namespace mix_fixture;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::SendSlot;
using davud_model::mixer::SurroundPan;

class SurroundTest : public MixTest {
 protected:
  // The index of a new track of this kind and format (a master goes last).
  std::size_t add(TrackKind kind, ChannelFormat format, std::string name) {
    const TrackId id = engine.session_mut().add_track(kind, format, std::move(name));
    return *engine.session().track_index(id);
  }
  SendSlot& occupy(std::size_t track_index, std::size_t slot, const BusId& bus) {
    SendSlot send;
    send.target.target = davud_model::mixer::Route::Bus{bus};
    strip_mut(track_index).sends[slot] = send;
    return *strip_mut(track_index).sends[slot];
  }
  static Json panner(const SurroundPan& pan) { return davud_json::to_value(pan); }
};

inline SurroundPan pan_of(float x, float y = 1.0F, float z = 0.0F, float divergence = 0.0F, float center = 100.0F,
                          float lfe_db = -144.0F) {
  return SurroundPan{x, y, z, divergence, center, lfe_db};
}

}  // namespace surround_fixture
