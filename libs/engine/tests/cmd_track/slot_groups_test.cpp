// Insert bypass and send mute groups through Engine::execute.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/cmd/track/slot_groups.h"
#include "davud/model/insert.h"
#include "davud/model/send.h"
#include "track_fixture.h"

namespace slot_groups_test {

using namespace track_fixture;
using davud_model::mixer::Insert;
using davud_model::mixer::Route;

// Fills chosen insert and send slots directly in the session, runs a bypass or mute command and
// reads the flags back. The helpers that read return the flags of occupied slots only, in slot
// order, so a position in the result is not a slot number. Expected counts follow from which slots
// a command covers: the first range is slots 0 to 4, the second starts at slot 5. Flags carry over
// from one command to the next within a test, so the order of the calls matters.
class CmdTrackSlotGroups : public TrackTest {
 protected:
  void put(std::size_t track_index, std::size_t slot, const std::string& plugin, bool bypassed = false) {
    auto insert = Insert::create(plugin);
    insert.bypass = bypassed;
    track_mut(track_index).mixer.inserts[slot] = insert;
  }
  void send(std::size_t track_index, std::size_t slot, bool muted) {
    davud_model::mixer::SendSlot s;
    s.target = Route{Route::Main{}};
    s.mute = muted;
    track_mut(track_index).mixer.sends[slot] = s;
  }
  std::vector<bool> bypassed(std::size_t track_index) const {
    std::vector<bool> out;
    for (const auto& slot : track_at(track_index).mixer.inserts) {
      if (slot) out.push_back(slot->bypass);
    }
    return out;
  }
  std::vector<bool> muted(std::size_t track_index) const {
    std::vector<bool> out;
    for (const auto& slot : track_at(track_index).mixer.sends) {
      if (slot) out.push_back(slot->mute);
    }
    return out;
  }
};

TEST_F(CmdTrackSlotGroups, SlotRangesToggleTogether) {
  // One insert in the range is bypassed and one is not. A mixed state turns all of them on, and
  // only a range that is bypassed throughout is released by the next call. Slot 7 is outside the
  // range and keeps its flag, hence the count of 2.
  put(0, 0, "eq_7band", true);
  put(0, 2, "compressor");
  put(0, 7, "reverb");
  EXPECT_EQ(run("track.bypass_inserts_ae", {{"track", "A"}}), (Json{{"bypass", true}, {"inserts", 2}}));
  EXPECT_EQ(bypassed(0), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(run("track.bypass_inserts_ae", {{"track", "A"}}), (Json{{"bypass", false}, {"inserts", 2}}));
  // A text in place of a boolean is not refused; slot 7 was not bypassed and becomes so.
  EXPECT_EQ(run("track.bypass_inserts_fj", {{"track", "A"}, {"bypass", "yes"}}), (Json{{"bypass", true}, {"inserts", 1}}));
  EXPECT_EQ(run("track.bypass_inserts", {{"track", "A"}, {"bypass", false}}), (Json{{"bypass", false}}));
  EXPECT_EQ(bypassed(0), (std::vector<bool>{false, false, false}));
  // Slot 6 is outside the first range. With nothing to switch the command still succeeds and
  // answers false with a count of 0.
  put(1, 6, "reverb");
  EXPECT_EQ(run("track.bypass_inserts_ae", {{"track", "B"}}), (Json{{"bypass", false}, {"inserts", 0}}));
}

TEST_F(CmdTrackSlotGroups, DecisionSpansAllListedTracks) {
  put(0, 1, "compressor", true);
  put(1, 3, "compressor", false);
  // The decision is made once for both tracks. Taken track by track, A would have been released,
  // as its only insert is already bypassed.
  run("track.bypass_inserts", {{"tracks", {"A", "B"}}});
  EXPECT_EQ(bypassed(0), std::vector<bool>{true});
  EXPECT_EQ(bypassed(1), std::vector<bool>{true});
}

TEST_F(CmdTrackSlotGroups, CategoriesMatchBuiltInProcessorsOnly) {
  const std::string eq = "eq_7band";
  put(0, 0, eq);
  // This plug-in is no built-in processor, so the EQ command skips it: 2 of 3 inserts are counted
  // and the middle flag stays false.
  put(0, 4, "vst3:0123456789ABCDEF0123456789ABCDEF");
  put(0, 9, eq);
  EXPECT_EQ(run("track.bypass_eq", {{"track", "A"}}), (Json{{"bypass", true}, {"inserts", 2}}));
  EXPECT_EQ(bypassed(0), (std::vector<bool>{true, false, true}));
  const char* others[] = {"track.bypass_dynamics", "track.bypass_reverb", "track.bypass_delay", "track.bypass_modulation"};
  for (const char* id : others) EXPECT_EQ(run(id, {{"track", "A"}}).at("inserts"), 0) << id;
}

TEST_F(CmdTrackSlotGroups, SendMutes) {
  send(0, 0, true);
  send(0, 3, true);
  send(0, 8, false);
  // Without a parameter this command mutes, unlike the two range commands below it, which toggle.
  EXPECT_EQ(run("track.mute_sends", {{"track", "A"}}), (Json{{"mute", true}}));
  EXPECT_EQ(muted(0), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(run("track.mute_sends", {{"track", "A"}}), (Json{{"mute", true}})) << "never toggles";
  // Slots 0 and 3 are both muted, so the toggle releases them; slot 8 belongs to the other range
  // and stays muted.
  EXPECT_EQ(run("track.mute_sends_ae", {{"track", "A"}}), (Json{{"mute", false}, {"sends", 2}}));
  EXPECT_EQ(muted(0), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(run("track.mute_sends_fj", {{"track", "A"}, {"mute", false}}), (Json{{"mute", false}, {"sends", 1}}));
  EXPECT_EQ(fail("track.mute_sends_fj", {{"tracks", Json::array()}}),
            bad("track.mute_sends_fj", "no tracks: pass `track`/`tracks` or select tracks"));
}

}  // namespace slot_groups_test
