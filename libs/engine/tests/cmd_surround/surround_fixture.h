#pragma once
// The common ground of the surround command tests: the edit tests' engine
// on tracks A, B and C, with short reads of a strip, buses, a master, a mono
// track and occupied sends.

#include <optional>
#include <string>
#include <vector>

#include "../cmd_edit/edit_fixture.h"
#include "davud/json/value_codec.h"
#include "davud/model/mixer.h"
#include "davud/model/send.h"
#include "davud/model/surround.h"

namespace surround_fixture {

using namespace edit_fixture;
using davud_model::BusId;
using davud_model::mixer::Mixer;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::SendSlot;
using davud_model::mixer::SurroundPan;

class SurroundTest : public EditTest {
 protected:
  const Mixer& strip(std::size_t index) const { return track_at(index).mixer; }
  Mixer& strip_mut(std::size_t index) { return track_mut(index).mixer; }

  // {"tracks": [ids of these indices]}, with more members merged in.
  Json on(const std::vector<std::size_t>& indices, Json more = Json::object()) const {
    Json ids = Json::array();
    for (const std::size_t index : indices) ids.push_back(track(index).value);
    more["tracks"] = ids;
    return more;
  }
  BusId add_bus(std::string name) { return engine.session_mut().add_bus(std::move(name), ChannelFormat::stereo()); }
  // A fresh engine whose undo history and dirty flag start clean.
  void settle() {
    Session copy = engine.session();
    reset(std::move(copy));
  }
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
