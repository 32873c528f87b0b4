// The send and bus commands through Engine::execute: assigning sends to
// buses, levels, moving, swapping and copying sends with their automation,
// and new buses.

#include <gtest/gtest.h>

#include "mix_fixture.h"

namespace mix_sends_test {

using namespace mix_fixture;
using davud_model::mixer::Route;
using davud_model::mixer::SendSlot;

// Each test starts with the buses Drums and Verb. The new-bus test counts on there being exactly
// these two.
class MixSends : public MixTest {
 protected:
  MixSends() {
    drums = add_bus("Drums");
    verb = add_bus("Verb");
  }
  // The slot may be empty, so a test has to know that it is filled before it reads through the
  // result.
  const std::optional<SendSlot>& send(std::size_t track_index, std::size_t index) const {
    return strip(track_index).sends[index];
  }
  // Fills an empty slot with a send to Drums and leaves a filled one as it is, so a bare call is
  // enough to occupy a slot.
  SendSlot& send_mut(std::size_t track_index, std::size_t index) {
    auto& slot = strip_mut(track_index).sends[index];
    if (!slot) slot = SendSlot{Route{Route::Bus{drums}}};
    return *slot;
  }
  // The (kind, slot) of the track's send lanes, in list order.
  std::vector<std::pair<AutoParam::Kind, int>> send_lanes(std::size_t track_index) const {
    std::vector<std::pair<AutoParam::Kind, int>> out;
    for (const auto& lane : track_at(track_index).automation) {
      // Leaves out only volume lanes. Any other lane would be listed too, so tests that use this
      // should add none but send lanes.
      if (lane.param.kind != AutoParam::Kind::Volume) out.emplace_back(lane.param.kind, lane.param.index);
    }
    return out;
  }
  BusId drums, verb;
};

using Kind = AutoParam::Kind;

TEST_F(MixSends, FillsTheFirstFreeSlotSilentByDefault) {
  // With slots a and b taken, the first free one is index 2.
  send_mut(0, 0);
  send_mut(0, 1);
  // The bus is found although its name is written in another case.
  EXPECT_EQ(run("mix.send", on({0}, {{"bus", "verb"}})), (Json{{"slot", 2}, {"bus", verb.value}}));
  EXPECT_EQ(send(0, 2)->target, (Route{Route::Bus{verb}}));
  EXPECT_EQ(send(0, 2)->level_db, -144.0F);
  EXPECT_TRUE(send(0, 2)->follow_main_pan);
  EXPECT_FALSE(send(0, 2)->pre_fader);
  run("mix.send", on({0}, {{"bus", "Verb"}, {"slot", "d"}, {"level_db", -6}, {"pre_fader", true}}));
  EXPECT_EQ(send(0, 3)->level_db, -6.0F);
  EXPECT_TRUE(send(0, 3)->pre_fader);
  // Levels stop at 12 dB, so 40 is stored as 12.
  run("mix.send", on({0}, {{"bus", "Verb"}, {"slot", 4}, {"level_db", 40}}));
  EXPECT_EQ(send(0, 4)->level_db, 12.0F);
}

TEST_F(MixSends, RetargetingKeepsTheSendsSettings) {
  SendSlot& old = send_mut(0, 0);
  old.level_db = -3.0F;
  old.pan = 0.5F;
  old.mute = true;
  old.pre_fader = true;
  old.follow_main_pan = false;
  run("mix.send", on({0}, {{"bus", "Verb"}, {"slot", "a"}}));
  SendSlot expected = old;
  expected.target = Route{Route::Bus{verb}};
  EXPECT_EQ(send(0, 0), expected);
}

TEST_F(MixSends, SendRefusals) {
  // Takes all ten slots of track B, so the last case, which names no slot, finds none free.
  for (std::size_t i = 0; i < 10; ++i) send_mut(1, i);
  struct Case {
    Json params;
    std::string message;
  };
  // A bus given as a number is refused like a missing one. The case of a bus name does not matter,
  // but its blanks do: "Verb " with a trailing blank finds nothing.
  const std::vector<Case> cases = {
      {on({0}), "`bus` required"},
      {on({0}, {{"bus", 3}}), "`bus` required"},
      {on({0}, {{"bus", "Verb "}}), "no bus named \"Verb \""},
      {on({0}, {{"bus", "Verb"}, {"slot", "z"}}), "`slot` must be 0..9 or a..j"},
      {on({1}, {{"bus", "Verb"}}), "all send slots are in use"},
  };
  for (const Case& c : cases) EXPECT_EQ(fail("mix.send", c.params), bad("mix.send", c.message)) << c.params.dump();
}

TEST_F(MixSends, LevelChangesOnlyWhatIsGiven) {
  send_mut(0, 2).level_db = -10.0F;
  // Only `mute` is given, so the level must stay at -10. The answer carries the whole send, not
  // just the changed part.
  const Json answer = run("mix.send_level", on({0}, {{"slot", "c"}, {"mute", true}}));
  EXPECT_EQ(answer.at("send").at("mute"), true);
  EXPECT_EQ(answer.at("send").at("level_db"), -10.0);
  EXPECT_EQ(answer.at("send").at("target"), (Json{{"Bus", drums.value}}));
  // The level of 30 is limited to 12 and the pan of -3 to -1. The text "no" is not a boolean and
  // is ignored, so the mute set above stays on.
  run("mix.send_level", on({0}, {{"slot", 2}, {"db", 30}, {"pan", -3}, {"pre_fader", true}, {"mute", "no"}}));
  EXPECT_EQ(send(0, 2)->level_db, 12.0F);
  EXPECT_EQ(send(0, 2)->pan, -1.0F);
  EXPECT_TRUE(send(0, 2)->pre_fader && send(0, 2)->mute);
  EXPECT_EQ(fail("mix.send_level", on({0}, {{"slot", 3}, {"db", 0}})), bad("mix.send_level", "empty send slot"));
}

TEST_F(MixSends, RemoveEmptiesTheSlotAndKeepsItsLanes) {
  send_mut(0, 1);
  lane_mut(0, AutoParam::send_level(1)).set_point(0, 0.0F);
  EXPECT_EQ(run("mix.send_remove", on({0}, {{"slot", "b"}})), Json::object());
  EXPECT_FALSE(send(0, 1).has_value());
  EXPECT_EQ(send_lanes(0), (std::vector<std::pair<Kind, int>>{{Kind::SendLevel, 1}}));
  // Removing from a slot that is already empty succeeds and is not refused.
  EXPECT_EQ(run("mix.send_remove", on({0}, {{"slot", "b"}})), Json::object());
}

class MixSendMove : public MixSends {
 protected:
  // Slot a at -1 dB with level and mute lanes, slot b at -2 dB with a pan lane.
  MixSendMove() {
    send_mut(0, 0).level_db = -1.0F;
    send_mut(0, 1).level_db = -2.0F;
    lane_mut(0, AutoParam::send_level(0)).set_point(0, 0.0F);
    lane_mut(0, AutoParam::send_pan(1)).set_point(0, 0.0F);
    lane_mut(0, AutoParam::send_mute(0)).set_point(0, 0.0F);
  }
};

TEST_F(MixSendMove, AMoveOntoAnOccupiedSlotSwapsSendsAndLanes) {
  EXPECT_EQ(run("mix.send_move", on({0}, {{"from", "a"}, {"to", "b"}})), (Json{{"track", track(0).value}, {"slot", 1}}));
  EXPECT_EQ(send(0, 1)->level_db, -1.0F);
  EXPECT_EQ(send(0, 0)->level_db, -2.0F);
  // The lanes change their slot number along with the sends: level and mute go from 0 to 1, and
  // pan from 1 to 0. The list order counts as well, with the moved lanes ahead of the displaced
  // one.
  EXPECT_EQ(send_lanes(0), (std::vector<std::pair<Kind, int>>{
                               {Kind::SendLevel, 1}, {Kind::SendMute, 1}, {Kind::SendPan, 0}}));
}

TEST_F(MixSendMove, ACopyOverwritesTheDestinationAndDropsItsLanes) {
  run("mix.send_move", on({0}, {{"from", 0}, {"to", 1}, {"copy", true}}));
  EXPECT_EQ(send(0, 0), send(0, 1));
  // The pan lane of slot b is gone, since a copy replaces the destination instead of swapping with
  // it. The originals stay on slot a and their copies follow them.
  EXPECT_EQ(send_lanes(0), (std::vector<std::pair<Kind, int>>{
                               {Kind::SendLevel, 0}, {Kind::SendMute, 0}, {Kind::SendLevel, 1}, {Kind::SendMute, 1}}));
}

TEST_F(MixSendMove, MovesToAnotherTrack) {
  // Slot e of track B is occupied, so the move swaps across the tracks and this send ends up in
  // slot a of track A.
  send_mut(1, 4).level_db = -4.0F;
  run("mix.send_move", on({0}, {{"from", "a"}, {"to", "e"}, {"to_track", track(1).value}}));
  EXPECT_EQ(send(1, 4)->level_db, -1.0F);
  EXPECT_EQ(send(0, 0)->level_db, -4.0F);
  EXPECT_EQ(send_lanes(1), (std::vector<std::pair<Kind, int>>{{Kind::SendLevel, 4}, {Kind::SendMute, 4}}));
  // The pan lane belongs to slot b, which takes no part in the move. Nothing comes back from track
  // B, as its slot e had no lanes.
  EXPECT_EQ(send_lanes(0), (std::vector<std::pair<Kind, int>>{{Kind::SendPan, 1}}));
}

TEST_F(MixSendMove, OntoItselfNothingChanges) {
  const auto before = engine.session().tracks[0];
  // "a" and 0 name the same slot. The command still answers with the track and slot, and the
  // comparison of the whole track covers its lanes too.
  EXPECT_EQ(run("mix.send_move", on({0}, {{"from", "a"}, {"to", 0}})), (Json{{"track", track(0).value}, {"slot", 0}}));
  EXPECT_EQ(track_at(0), before);
}

TEST_F(MixSendMove, Refusals) {
  EXPECT_EQ(fail("mix.send_move", on({0}, {{"from", 5}, {"to", 1}})), bad("mix.send_move", "empty send slot"));
  EXPECT_EQ(fail("mix.send_move", on({0}, {{"to", 1}})), bad("mix.send_move", "`from` slot"));
  EXPECT_EQ(fail("mix.send_move", on({0}, {{"from", 0}, {"to", "x"}})), bad("mix.send_move", "`to` slot"));
  // A `to_track` of the wrong type is refused in the words used for `track`.
  EXPECT_EQ(fail("mix.send_move", on({0}, {{"from", 0}, {"to", 1}, {"to_track", true}})),
            bad("mix.send_move", "`track` must be a track id or name"));
}

TEST_F(MixSends, NewBusReusesANameAndReadsTheFormat) {
  // The name matches Drums in another case, so the existing bus is answered and the count stays at
  // 2.
  EXPECT_EQ(run("mix.new_bus", {{"name", "drums"}}), (Json{{"bus", drums.value}}));
  EXPECT_EQ(engine.session().busses.size(), 2U);
  const Json quad = run("mix.new_bus", {{"name", "Surround"}, {"format", "Quad"}});
  const auto* made = engine.session().bus(BusId{quad.at("bus").get<std::uint64_t>()});
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->format.channels(), 4U);
  // An unknown format falls back to stereo instead of being refused, and the name keeps its outer
  // blanks.
  const Json odd = run("mix.new_bus", {{"name", " Odd "}, {"format", "12.1"}});
  const auto* plain = engine.session().bus(BusId{odd.at("bus").get<std::uint64_t>()});
  EXPECT_EQ(plain->format, davud_model::mixer::ChannelFormat::stereo());
  EXPECT_EQ(plain->name, " Odd ");
  // A name of blanks alone counts as missing, as do null and a number.
  for (const Json& name : {Json("  "), Json(nullptr), Json(5)}) {
    EXPECT_EQ(fail("mix.new_bus", {{"name", name}}), bad("mix.new_bus", "`name` required"));
  }
}

}  // namespace mix_sends_test
