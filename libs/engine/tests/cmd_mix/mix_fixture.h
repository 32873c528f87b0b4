#pragma once
// The common ground of the mixer-command tests: the edit tests' engine on
// tracks A, B and C, plus mix groups, a master track, buses and short reads
// of a track's strip.

#include <string>
#include <vector>

#include "../cmd_edit/edit_fixture.h"
#include "davud/model/markers.h"
#include "davud/model/mixer.h"

namespace mix_fixture {

using namespace edit_fixture;
using davud_model::BusId;
using davud_model::mixer::Mixer;

class MixTest : public EditTest {
 protected:
  // A mix group of these tracks (by index) linking `attributes`.
  void add_mix_group(const std::vector<std::size_t>& members, std::vector<std::string> attributes, bool active = true,
                     bool mix = true) {
    davud_model::markers::Group group;
    group.id = engine.session_mut().alloc();
    group.name = "mix";
    group.letter.assign(1, 'm');
    for (const std::size_t index : members) group.members.push_back(track(index));
    group.mix = mix;
    group.active = active;
    group.attributes = std::move(attributes);
    engine.session_mut().groups.push_back(std::move(group));
  }

  const Mixer& strip(std::size_t index) const { return track_at(index).mixer; }
  Mixer& strip_mut(std::size_t index) { return track_mut(index).mixer; }

  // {"tracks": [ids of these indices]}, with more members merged in.
  Json on(const std::vector<std::size_t>& indices, Json more = Json::object()) const {
    Json ids = Json::array();
    for (const std::size_t index : indices) ids.push_back(track(index).value);
    more["tracks"] = ids;
    return more;
  }

  BusId add_bus(std::string name) {
    return engine.session_mut().add_bus(std::move(name), davud_model::mixer::ChannelFormat::stereo());
  }
  // A fresh engine whose undo history and dirty flag start clean.
  void settle() {
    Session copy = engine.session();
    reset(std::move(copy));
  }
};

}  // namespace mix_fixture
