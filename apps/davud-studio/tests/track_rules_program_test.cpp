// Rules of the track list through the control server: the Master track takes
// no audio file and goes into no folder, each refused with a clear error, and
// a folder's bus name is compared case for case, so that a folder takes the
// bus already named so in another case.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace track_rules_program_test {
namespace track_rules_program_test_detail {

using program_test::call;
using program_test::json;
namespace fs = std::filesystem;

class TrackRulesProgram : public program_test::LiveProgram {
 protected:
  json tracks() { return result(program_test::ui("session.inspect"))["tracks"]; }
  json track_named(const std::string& name) {
    for (const auto& t : tracks())
      if (t["name"] == name) return t;
    ADD_FAILURE() << "no track " << name;
    return json::object();
  }
  // The reply to a request that must fail, as text.
  std::string refusal(const json& request) {
    const auto replies = program_test::converse(*port_, {request});
    if (replies.size() != 1) {
      ADD_FAILURE() << request.dump() << ": no answer";
      return {};
    }
    EXPECT_EQ(replies[0].value("ok", true), false) << request.dump() << " -> " << replies[0].dump();
    return replies[0].dump();
  }
};

TEST_F(TrackRulesProgram, TheMasterTrackIsRefusedAsAFileTargetAndAFolderMember) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  start();
  const fs::path tone = dir_ / "home" / "Tone.wav";
  const std::string make = "/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth 1 sine 440";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  ask({call("session.new", {{"name", "Rules"}}), call("track.new", {{"kind", "audio"}, {"name", "Gtr"}}),
       call("track.new", {{"kind", "folder"}, {"name", "Band"}})});
  json master;
  for (const auto& t : tracks())
    if (t["kind"] == "master") master = t;
  ASSERT_TRUE(master.is_object()) << tracks().dump();

  const json before = tracks();
  EXPECT_NE(refusal(call("file.import_audio", {{"path", tone.string()}, {"track", master["id"]}})).find(
                "audio files go on audio tracks"),
            std::string::npos);
  for (const auto& request :
       {call("track.move_to_folder", {{"tracks", {master["id"]}}, {"folder", "Band"}}),
        call("track.move_to_new_folder", {{"tracks", {"Gtr", master["name"]}}, {"name", "Drums"}})}) {
    EXPECT_NE(refusal(request).find("the Master track cannot go into a folder"), std::string::npos) << request.dump();
  }
  EXPECT_EQ(tracks(), before) << "nothing changed";

  // A bus "y bus", then a folder "Y": the folder's bus is that one.
  ask({call("mix.new_bus", {{"name", "y bus"}}), call("track.move_to_new_folder", {{"tracks", {"Gtr"}}, {"name", "Y"}})});
  const json busses = result(program_test::ui("session.inspect"))["busses"];
  json y_bus;
  for (const auto& bus : busses) {
    EXPECT_FALSE(bus["name"].get<std::string>().starts_with("Y Bus")) << busses.dump();
    if (bus["name"] == "y bus") y_bus = bus;
  }
  ASSERT_TRUE(y_bus.is_object()) << busses.dump();
  EXPECT_EQ(track_named("Y")["input"], (json{{"Bus", y_bus["id"]}}));
  EXPECT_EQ(track_named("Gtr")["output"], (json{{"Bus", y_bus["id"]}}));
}

}  // namespace track_rules_program_test_detail
}  // namespace track_rules_program_test
