#pragma once
// The common ground of the track-command tests: the edit tests' sessions and
// runners, with views of the track list by name.

#include <string>
#include <vector>

#include "../cmd_edit/edit_fixture.h"
#include "davud/engine/cmd/command.h"

namespace track_fixture {

using namespace edit_fixture;
using davud_model::BusId;
using davud_model::mixer::ChannelFormat;

// "<prefix><n>" (appended: GCC 12 warns falsely on "T" + text).
inline std::string numbered(std::string_view prefix, long long n) {
  std::string name(prefix);
  name += std::to_string(n);
  return name;
}

class TrackTest : public EditTest {
 protected:
  using EditTest::EditTest;

  // The track names in list order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& t : engine.session().tracks) out.push_back(t.name);
    return out;
  }
  // The track of that name; a missing one fails the test and reads as an empty track.
  const davud_model::track::Track& named(std::string_view name) const {
    static const davud_model::track::Track kMissing{};
    const auto* found = engine.session().track_by_name(name);
    if (found == nullptr) ADD_FAILURE() << "no track named " << name;
    return found != nullptr ? *found : kMissing;
  }
  TrackId id_of(std::string_view name) const { return named(name).id; }
  void select_tracks(const std::vector<std::string>& track_names) {
    auto& selected = edit_mut().selected_tracks;
    selected.clear();
    for (const auto& name : track_names) selected.push_back(id_of(name));
  }
  // A refusal leaves the session, the clipboard and the undo and redo lists as they were.
  std::string fail(std::string_view id, const Json& params = Json::object()) {
    const auto undo = engine.undo_history();
    const auto redo = engine.redo_list().size();
    std::string shown = EditTest::fail(id, params);
    EXPECT_EQ(engine.undo_history(), undo) << id << " " << params.dump();
    EXPECT_EQ(engine.redo_list().size(), redo) << id << " " << params.dump();
    return shown;
  }

  // The ids of a result's "tracks" array.
  static std::vector<std::uint64_t> ids(const Json& result) {
    std::vector<std::uint64_t> out;
    for (const auto& id : result.at("tracks")) out.push_back(id.get<std::uint64_t>());
    return out;
  }
};

// The row of the program's command table with that id; fails the test without one.
inline const davud_engine::cmd::CommandSpec& row(std::string_view id) {
  const auto* found = davud_engine::cmd::find_command(id);
  EXPECT_NE(found, nullptr) << id;
  static const davud_engine::cmd::CommandSpec kNone{};
  return found != nullptr ? *found : kNone;
}

}  // namespace track_fixture
