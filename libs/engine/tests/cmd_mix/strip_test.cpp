// The channel-strip commands through Engine::execute: levels with their mix
// groups, pan, the switches, trim, the console channel and the console model.

#include <gtest/gtest.h>

#include "mix_fixture.h"

namespace mix_strip_test {

using namespace mix_fixture;
using davud_model::console::Desk;

// An empty subclass of the fixture: it gives the level tests a suite name of their own, while
// setup and helpers come from MixTest.
class MixVolume : public MixTest {};

// Levels are held within -144 to 12 dB. An absolute `db` wins over `delta_db`: from 0, a `db` of
// -6 with a delta of 3 gives -6, not -3. A `db` that is a string counts as absent, so "6" with a
// delta of 1 moves 0 to 1.
TEST_F(MixVolume, ClampsAndKeepsTheLevelOnNonFiniteRequests) {
  struct Case {
    float before;
    Json params;
    float after;
  };
  // 1e39 is a finite double but lies beyond the largest float, about 3.4e38. As a level it is not
  // finite, so the fader stays at -3 instead of jumping to an end of the range.
  const std::vector<Case> cases = {
      {0.0F, {{"db", 20}}, 12.0F},           {0.0F, {{"db", -200}}, -144.0F},
      {-3.0F, {{"db", 1e39}}, -3.0F},        {10.0F, {{"delta_db", 3}}, 12.0F},
      {0.0F, {{"db", -6}, {"delta_db", 3}}, -6.0F}, {-10.0F, {{"delta_db", -2.5}}, -12.5F},
      {-3.0F, {{"delta_db", -1e39}}, -3.0F}, {0.0F, {{"db", "6"}, {"delta_db", 1}}, 1.0F},
  };
  for (const Case& c : cases) {
    reset();
    strip_mut(0).volume_db = c.before;
    // The answer counts the target even where its level stays as it was, as in the two 1e39 cases.
    EXPECT_EQ(run("mix.volume", on({0}, c.params)), (Json{{"tracks", 1}})) << c.params.dump();
    EXPECT_EQ(strip(0).volume_db, c.after) << c.params.dump();
  }
}

// The string "-6" is not converted to a number, so that request is refused with the same text as
// one that gives no level.
TEST_F(MixVolume, RefusesWithoutALevelAndChangesNothing) {
  EXPECT_EQ(fail("mix.volume", on({0})), bad("mix.volume", "`db` or `delta_db` required"));
  EXPECT_EQ(fail("mix.volume", on({0}, {{"db", "-6"}})), bad("mix.volume", "`db` or `delta_db` required"));
  // With no `tracks` and an empty selection there is no target, so the refusal is about
  // availability although the level itself is valid.
  EXPECT_EQ(fail("mix.volume", {{"db", -6}}), "`mix.volume` is not available: nothing is selected");
}

// Followers take over the change, not the level: track 0 goes from 0 to -6, so track 1 goes from
// -10 to -16. Track 2 is outside the group and stays.
TEST_F(MixVolume, GroupMembersFollowTheChangeOnce) {
  strip_mut(1).volume_db = -10.0F;
  add_mix_group({0, 1}, {"volume"});
  run("mix.volume", on({0}, {{"db", -6}}));
  EXPECT_EQ(strip(0).volume_db, -6.0F);
  EXPECT_EQ(strip(1).volume_db, -16.0F);
  EXPECT_EQ(strip(2).volume_db, 0.0F);

  // Now both members are targets. Track 1 still ends at -16: it takes the change of track 0 once,
  // and is neither set to -6 itself nor moved a second time.
  strip_mut(0).volume_db = 0.0F;
  strip_mut(1).volume_db = -10.0F;
  EXPECT_EQ(run("mix.volume", on({0, 1}, {{"db", -6}})), (Json{{"tracks", 2}}));
  EXPECT_EQ(strip(0).volume_db, -6.0F);
  EXPECT_EQ(strip(1).volume_db, -16.0F);
}

// The two targets sit in different groups that share track 1, so it takes -2 from each and ends at
// -4. The `levels` form differs here: it moves a shared member once.
TEST_F(MixVolume, AMemberOfTwoTargetsGroupsFollowsEach) {
  add_mix_group({0, 1}, {"volume"});
  add_mix_group({2, 1}, {"volume"});
  run("mix.volume", on({0, 2}, {{"delta_db", -2}}));
  EXPECT_EQ(strip(0).volume_db, -2.0F);
  EXPECT_EQ(strip(2).volume_db, -2.0F);
  EXPECT_EQ(strip(1).volume_db, -4.0F);
}

// The follower would reach 10 + 6 = 16 and stops at 12, while the target still moves by the full
// 6, so the distance between the two faders shrinks from 10 to 6.
TEST_F(MixVolume, FollowersAreClampedToo) {
  strip_mut(1).volume_db = 10.0F;
  add_mix_group({0, 1}, {"volume"});
  run("mix.volume", on({0}, {{"delta_db", 6}}));
  EXPECT_EQ(strip(0).volume_db, 6.0F);
  EXPECT_EQ(strip(1).volume_db, 12.0F);
}

// Listed tracks get exactly their own level. Track 2 is in the group but not listed, so it moves
// by the change of the first entry, 0 to -6, and goes from -3 to -9. The answer counts the listed
// tracks only.
TEST_F(MixVolume, LevelsSetListedTracksAndMoveOthersByTheFirstChange) {
  strip_mut(2).volume_db = -3.0F;
  add_mix_group({0, 1, 2}, {"volume"});
  // The inner pairs start with a number, so the JSON library builds them as arrays; a pair that
  // starts with a string, like the outer one, becomes an object member.
  const Json levels = {{"levels", {{track(0).value, -6}, {track(1).value, 0}}}};
  EXPECT_EQ(run("mix.volume", levels), (Json{{"tracks", 2}}));
  EXPECT_EQ(strip(0).volume_db, -6.0F);
  EXPECT_EQ(strip(1).volume_db, 0.0F);
  EXPECT_EQ(strip(2).volume_db, -9.0F);
}

// Both listed tracks change by -2 and both share a group with track 1, yet it ends at -2 rather
// than -4.
TEST_F(MixVolume, LevelsMoveASharedMemberOnce) {
  add_mix_group({0, 1}, {"volume"});
  add_mix_group({2, 1}, {"volume"});
  run("mix.volume", {{"levels", {{track(0).value, -2}, {track(2).value, -2}}}});
  EXPECT_EQ(strip(1).volume_db, -2.0F);
}

// A track listed twice keeps its first level and counts once, so the later 0 does not undo the -6.
TEST_F(MixVolume, LevelsKeepTheFirstEntryAndCheckEveryEntryFirst) {
  EXPECT_EQ(run("mix.volume", {{"levels", {{track(0).value, -6}, {track(0).value, 0}}}}), (Json{{"tracks", 1}}));
  EXPECT_EQ(strip(0).volume_db, -6.0F);
  EXPECT_EQ(run("mix.volume", {{"levels", {{track(1).value, 40}}}}), (Json{{"tracks", 1}}));
  EXPECT_EQ(strip(1).volume_db, 12.0F);
  // An empty list is a valid request that reaches no track, unlike a request without any level.
  EXPECT_EQ(run("mix.volume", {{"levels", Json::array()}}), (Json{{"tracks", 0}}));

  const std::string shape = bad("mix.volume", "`levels` is a list of [track, db]");
  const Json good = {track(2).value, -1};
  // The bad entry follows a good one, so one malformed entry refuses the whole list. The shapes
  // are a missing level, a negative id, a level given as a string, a fractional id and an entry
  // that is no list.
  for (const Json& entry : {Json::array({track(0).value}), Json::array({-1, 0}), Json::array({track(0).value, "0"}),
                            Json::array({1.5, 0}), Json(3)}) {
    EXPECT_EQ(fail("mix.volume", {{"levels", {good, entry}}}), shape) << entry.dump();
  }
  // This entry has the right shape, so it passes the shape check and is refused for its unknown
  // id, with a text that names it.
  EXPECT_EQ(fail("mix.volume", {{"levels", {good, {99'999, 0}}}}), bad("mix.volume", "no track 99999"));
}

TEST_F(MixVolume, ADragOfMergedStepsIsOneUndoStep) {
  // This has to come before the drag, because the history is compared as a whole below and may
  // hold nothing but the drag's step.
  settle();
  for (int step = 0; step < 100; ++step) {
    // The shared key "fader:A" is what joins the calls into one undo step.
    ASSERT_TRUE(engine.execute_merged("mix.volume", on({0}, {{"db", -0.1 * step}}), "fader:A").has_value());
  }
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"Set Volume"}));
  // The last step is 99, so the level is -0.1 * 99. That product is rounded as a double and again
  // as a float, hence the comparison with a tolerance.
  EXPECT_FLOAT_EQ(strip(0).volume_db, -9.9F);
  // One undo goes back to the level before the first step of the drag, not to the -9.8 of the step
  // before the last.
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(strip(0).volume_db, 0.0F);
}

class MixPanTrim : public MixTest {};

TEST_F(MixPanTrim, PanAddressesOneValueAndClamps) {
  engine.session_mut().tracks.mut(1).mixer.pan = {0.0F};  // a mono strip
  struct Case {
    Json params;
    std::vector<float> stereo, mono;
    float answer;
  };
  const std::vector<Case> cases = {
      {{{"pan", 0.5}}, {0.5F, 1.0F}, {0.5F}, 0.5F},
      {{{"pan", 3}}, {1.0F, 1.0F}, {1.0F}, 1.0F},
      {{{"pan", -0.25}, {"index", 1}}, {-1.0F, -0.25F}, {0.0F}, -0.25F},
      {{{"pan", -0.25}, {"index", 0.6}}, {-1.0F, -0.25F}, {0.0F}, -0.25F},
      {{{"pan", -0.25}, {"index", 0.4}}, {-0.25F, 1.0F}, {-0.25F}, -0.25F},
      {{{"pan", 0.5}, {"index", "1"}}, {0.5F, 1.0F}, {0.5F}, 0.5F},
  };
  for (const Case& c : cases) {
    // Both vectors are written afresh for each case, since a case changes just one element and the
    // whole vectors are compared.
    strip_mut(0).pan = {-1.0F, 1.0F};
    strip_mut(1).pan = {0.0F};
    EXPECT_EQ(run("mix.pan", on({0, 1}, c.params)), (Json{{"pan", c.answer}})) << c.params.dump();
    EXPECT_EQ(strip(0).pan, c.stereo) << c.params.dump();
    EXPECT_EQ(strip(1).pan, c.mono) << c.params.dump();
  }
  EXPECT_EQ(fail("mix.pan", on({0}, {{"pan", "left"}})), bad("mix.pan", "`pan` (number) required"));
}

// Trim runs from -144 to 24 dB, so its top is higher than the fader's 12. The answer carries the
// clamped value, where `mix.channel` answers the requested one.
TEST_F(MixPanTrim, TrimClampsToPlusTwentyFour) {
  EXPECT_EQ(run("mix.trim", on({0, 1}, {{"db", 30}})), (Json{{"db", 24.0}}));
  EXPECT_EQ(strip(0).trim_db, 24.0F);
  EXPECT_EQ(strip(1).trim_db, 24.0F);
  EXPECT_EQ(run("mix.trim", on({0}, {{"db", -300}})), (Json{{"db", -144.0}}));
  EXPECT_EQ(fail("mix.trim", on({0}, {{"db", nullptr}})), bad("mix.trim", "`db` (number) required"));
}

class MixSwitches : public MixTest {};

// Without a boolean `value` the command works as one toggle for all targets: it switches them on
// together, or off together if they are all on already. The same value then reaches the group
// members for the switches that follow groups.
TEST_F(MixSwitches, TurnOnUnlessAllAreOnAndFollowTheirGroups) {
  struct Case {
    std::string_view id;
    bool Mixer::*flag;
    const char* attribute;  // null: the switch does not follow groups
  };
  const std::vector<Case> cases = {
      {"mix.mute", &Mixer::mute, "mute"},           {"mix.solo", &Mixer::solo, "solo"},
      {"mix.record_arm", &Mixer::record_arm, "record"}, {"mix.solo_safe", &Mixer::solo_safe, nullptr},
      {"mix.phase_invert", &Mixer::phase_invert, nullptr}, {"mix.input_monitor", &Mixer::input_monitor, nullptr},
  };
  for (const Case& c : cases) {
    reset();
    add_mix_group({1, 2}, {"mute", "solo", "record", "volume"});
    // Just one of the two targets is on, so the toggle has to bring both to on; flipping each by
    // itself would leave them different.
    strip_mut(0).*c.flag = true;
    EXPECT_EQ(run(c.id, on({0, 1})), (Json{{"value", true}})) << c.id;
    const bool follows = c.attribute != nullptr;
    EXPECT_TRUE(strip(0).*c.flag && strip(1).*c.flag) << c.id;
    // Track 2 is not a target and shares a group with track 1, so its flag tells whether the
    // switch follows groups.
    EXPECT_EQ(strip(2).*c.flag, follows) << c.id;
    // "yes" is no boolean and is treated as absent. Both targets are on by now, so the toggle
    // switches them off.
    EXPECT_EQ(run(c.id, on({0, 1}, {{"value", "yes"}})), (Json{{"value", false}})) << c.id;
    EXPECT_FALSE(strip(0).*c.flag || strip(1).*c.flag || strip(2).*c.flag) << c.id;
    // Track 0 is off here, where a toggle would switch it on; the answer false shows that a real
    // boolean is taken as given.
    EXPECT_EQ(run(c.id, on({0}, {{"value", false}})), (Json{{"value", false}})) << c.id;
    EXPECT_EQ(run(c.id, on({0}, {{"value", true}})), (Json{{"value", true}})) << c.id;
    std::string refusal(c.id);  // not "`" + ...: GCC 12 warns falsely (-Wrestrict) there
    refusal.insert(0, 1, '`');
    EXPECT_EQ(fail(c.id), refusal + "` is not available: nothing is selected");
  }
}

// These two switches change the strip without marking the document as modified and without an undo
// step. Muting does both, which shows that the checks would notice such a change.
TEST_F(MixSwitches, RecordArmAndInputMonitoringLeaveTheDocumentClean) {
  settle();
  for (const std::string_view id : {"mix.record_arm", "mix.input_monitor"}) {
    run(id, on({0}));
    EXPECT_FALSE(engine.is_dirty()) << id;
    EXPECT_TRUE(engine.undo_history().empty()) << id;
  }
  // The flags really are on; a command that did nothing would also have left the document clean.
  EXPECT_TRUE(strip(0).record_arm && strip(0).input_monitor);
  run("mix.mute", on({0}));
  EXPECT_TRUE(engine.is_dirty());
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"Mute"}));
}

// The Master track records nothing: arming it is refused and changes
// nothing, also beside tracks that could be armed; arming a group that holds
// it arms the others, and switching it off is always allowed.
TEST_F(MixSwitches, TheMasterTrackIsNeverRecordArmed) {
  add_track(TrackKind::Master, "Master");
  const std::size_t master = engine.session().tracks.size() - 1;
  const std::string refusal = bad("mix.record_arm", "the Master track cannot be record-enabled");
  // No value is given, but the master is off, so the toggle would arm it and is refused like an
  // explicit true.
  EXPECT_EQ(fail("mix.record_arm", on({master})), refusal);
  // One master among the targets refuses the whole command, though track 0 alone could be armed.
  EXPECT_EQ(fail("mix.record_arm", on({0, master}, {{"value", true}})), refusal);
  add_mix_group({1, master}, {"record"});
  EXPECT_EQ(run("mix.record_arm", on({1})), (Json{{"value", true}}));
  EXPECT_TRUE(strip(1).record_arm);
  EXPECT_FALSE(strip(master).record_arm);
  // The flag is set directly in the session because the command refuses to arm the master.
  strip_mut(master).record_arm = true;
  EXPECT_EQ(run("mix.record_arm", on({master}, {{"value", false}})), (Json{{"value", false}}));
  EXPECT_FALSE(strip(master).record_arm);
}

// `exclusive` clears the solos of the other tracks when a solo is switched on. If the parameter is
// absent or no boolean, the session's solo mode decides, and "xor" means exclusive.
TEST_F(MixSwitches, ExclusiveSoloClearsOtherSolosFirst) {
  strip_mut(1).solo = true;
  strip_mut(2).solo = true;
  run("mix.solo", on({0}, {{"value", true}, {"exclusive", true}}));
  EXPECT_TRUE(strip(0).solo);
  EXPECT_FALSE(strip(1).solo || strip(2).solo);

  strip_mut(1).solo = true;
  edit_mut().solo_mode = "xor";
  // Switching a solo off clears nothing else, even in "xor" mode, so track 1 keeps its solo.
  run("mix.solo", on({0}, {{"value", false}}));
  EXPECT_FALSE(strip(0).solo);
  EXPECT_TRUE(strip(1).solo);
  // An explicit false overrides the "xor" mode, so track 0 joins track 1.
  run("mix.solo", on({0}, {{"exclusive", false}}));
  EXPECT_TRUE(strip(0).solo && strip(1).solo);
  // "no" is not a boolean, so "xor" applies again and both earlier solos go.
  run("mix.solo", on({2}, {{"exclusive", "no"}}));
  EXPECT_TRUE(strip(2).solo);
  EXPECT_FALSE(strip(0).solo || strip(1).solo);
}

// Neither command needs targets or a selection. Solo safe is a separate switch and outlives the
// clearing of solos.
TEST_F(MixSwitches, ClearSolosAndMutesReachEveryTrack) {
  for (std::size_t i = 0; i < 3; ++i) {
    strip_mut(i).solo = true;
    strip_mut(i).mute = true;
    strip_mut(i).solo_safe = true;
  }
  EXPECT_EQ(run("mix.clear_solos"), Json::object());
  EXPECT_EQ(run("mix.clear_mutes"), Json::object());
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(strip(i).solo || strip(i).mute);
    EXPECT_TRUE(strip(i).solo_safe);
  }
}

// Adds a master track to the fixture's session. The track is kept by id and its index looked up on
// use; the lookup is dereferenced unchecked, so the track has to be in the session.
class MixConsole : public MixTest {
 protected:
  MixConsole() { master = add_track(TrackKind::Master, "Master"); }
  std::size_t master_index() const { return *engine.session().track_index(master); }
  TrackId master;
};

// The strip stores the clamped 15 while the answer repeats the requested 20. A boolean is accepted
// as a number, with true answered as 1.0.
TEST_F(MixConsole, ChannelStoresClampedValuesAndReportsTheRequest) {
  EXPECT_EQ(run("mix.channel", on({0}, {{"param", "low"}, {"value", 20}})),
            (Json{{"param", "low"}, {"value", 20.0}, {"tracks", 1}}));
  EXPECT_EQ(strip(0).channel.low_db, 15.0F);
  EXPECT_EQ(run("mix.channel", on({0, 1}, {{"param", "comp"}, {"value", true}})),
            (Json{{"param", "comp"}, {"value", 1.0}, {"tracks", 2}}));
  EXPECT_TRUE(strip(0).channel.comp && strip(1).channel.comp);
}

// Refused when no target is a master. In a mixed list the other tracks are passed over and not
// counted, unlike record arm, which refuses the mixed list.
TEST_F(MixConsole, OutputStageParametersReachOnlyMasterStrips) {
  EXPECT_EQ(fail("mix.channel", on({0}, {{"param", "drive"}, {"value", 0.5}})),
            bad("mix.channel", "the output stage belongs to a master fader"));
  Json params = on({0}, {{"param", "drive"}, {"value", 0.5}});
  // on() takes track indexes but builds a list of ids, so the master's id is appended as it is.
  params["tracks"].push_back(master.value);
  EXPECT_EQ(run("mix.channel", params), (Json{{"param", "drive"}, {"value", 0.5}, {"tracks", 1}}));
  EXPECT_EQ(strip(master_index()).channel.drive, 0.5F);
  EXPECT_EQ(strip(0).channel.drive, 0.0F);
}

// Parameter names are matched with their case, so "Low" is unknown although "low" exists; console
// names are matched in any case.
TEST_F(MixConsole, ChannelRefusesUnknownNamesAndMissingValues) {
  for (const Json& name : {Json("Low"), Json("volume"), Json(3)}) {
    EXPECT_EQ(fail("mix.channel", on({0}, {{"param", name}, {"value", 1}})), bad("mix.channel", "unknown `param`"));
  }
  for (const Json& value : {Json("1"), Json(nullptr)}) {
    EXPECT_EQ(fail("mix.channel", on({0}, {{"param", "low"}, {"value", value}})),
              bad("mix.channel", "`value` (number) required"));
  }
}

// The model is stored on the master strip only. Without a string in `console` the command is a
// query and answers the present model. Spaces are not trimmed, so " zenk6" is refused.
TEST_F(MixConsole, ConsoleSetsTheMasterModelInAnyCase) {
  EXPECT_EQ(run("mix.console", {{"console", "ZENK6"}}), (Json{{"console", "zenk6"}}));
  EXPECT_EQ(strip(master_index()).channel.desk, Desk::Zenk6);
  EXPECT_EQ(strip(0).channel.desk, Desk::Kestra);
  EXPECT_EQ(run("mix.console"), (Json{{"console", "zenk6"}}));
  EXPECT_EQ(run("mix.console", {{"console", 2}}), (Json{{"console", "zenk6"}}));
  EXPECT_EQ(run("mix.console", {{"console", "Coriel"}}), (Json{{"console", "coriel"}}));
  EXPECT_EQ(fail("mix.console", {{"console", "neve"}}), bad("mix.console", "`console` is kestra, zenk6 or coriel"));
  EXPECT_EQ(fail("mix.console", {{"console", " zenk6"}}), bad("mix.console", "`console` is kestra, zenk6 or coriel"));
}

// With no master strip to hold the model, the request is answered with the default kestra instead
// of being refused, and no other strip takes it over.
TEST(MixConsoleWithoutMaster, AnswersKestraAndSetsNothing) {
  Engine engine(tracks_abc());
  EXPECT_EQ(run(engine, "mix.console", {{"console", "coriel"}}), (Json{{"console", "kestra"}}));
  for (const auto& t : engine.session().tracks) EXPECT_EQ(t.mixer.channel.desk, Desk::Kestra);
}

}  // namespace mix_strip_test
