// The insert slot commands through Engine::execute: filling a slot with a
// built-in or hosted processor, removing, moving and copying with the slot's
// automation, bypassing, and the processor lookup order.

#include <gtest/gtest.h>

#include <filesystem>

#include "davud/dsp/registry.h"
#include "davud/engine/cmd/mix/inserts.h"
#include "davud/plugin_guard/guardian.h"
#include "fake_hosts.h"
#include "mix_fixture.h"

namespace mix_inserts_test {

using namespace mix_fixture;
using davud_model::mixer::Insert;

// Fills, removes, moves, copies and bypasses insert slots by command and then reads the slots and
// their plug-in lanes back from the session. Lanes are tied to a slot number and a parameter id,
// so much of the checking is about which lanes follow an insert and which stay with the slot.
// `fill` prepares slots directly, while `mix.insert` goes through the processor lookup. The lookup
// tests put fake host registries in place for their own duration.
class MixInserts : public MixTest {
 protected:
  const std::optional<Insert>& slot(std::size_t track_index, std::size_t index) const {
    return strip(track_index).inserts[index];
  }
  // Bypasses `mix.insert`, so neither the plug-in lookup nor the filling in of defaults takes
  // place.
  void fill(std::size_t track_index, std::size_t index, std::string plugin) {
    strip_mut(track_index).inserts[index] = Insert::create(std::move(plugin));
  }
  // The (slot, parameter id) of the track's plug-in lanes, in list order.
  std::vector<std::pair<int, std::string>> plugin_lanes(std::size_t track_index) const {
    // Lanes of other kinds, such as volume, are left out. The order is kept because the move tests
    // compare it.
    std::vector<std::pair<int, std::string>> out;
    for (const auto& lane : track_at(track_index).automation) {
      if (lane.param.kind == AutoParam::Kind::Plugin) out.emplace_back(lane.param.index, lane.param.param);
    }
    return out;
  }
};

TEST_F(MixInserts, FillsTheFirstFreeSlotWithEveryParameterAtItsDefault) {
  // With slots 0 and 1 taken, a command without `slot` must land in slot 2.
  fill(0, 0, "gain");
  fill(0, 1, "gain");
  EXPECT_EQ(run("mix.insert", on({0}, {{"plugin", "compressor"}, {"params", Json::object()}})),
            (Json{{"track", track(0).value}, {"slot", 2}, {"plugin", "compressor"}}));
  const auto* info = davud_dsp::plugin_info("compressor");
  ASSERT_TRUE(slot(0, 2).has_value());
  ASSERT_EQ(slot(0, 2)->params.size(), info->params.size());
  // An empty `params` still stores each parameter explicitly, unlike an insert made by `fill`.
  for (const auto& param : info->params) EXPECT_EQ(slot(0, 2)->params.at(param.id), param.default_value) << param.id;
  EXPECT_EQ(slot(0, 2)->preset, "<factory default>");
  EXPECT_FALSE(slot(0, 2)->bypass);
}

TEST_F(MixInserts, ClampsNumbersAndTakesTheDefaultForOtherValues) {
  // More lenient than `mix.insert_param`: "soft" is not refused but gives knee its default of 6.
  // The others are fitted in: 1000 to 100, -1e300 to -60, and 0.6 to 1.
  run("mix.insert", on({0}, {{"plugin", "compressor"},
                             {"slot", "c"},
                             {"params", {{"ratio", 1000}, {"knee", "soft"}, {"threshold", -1e300}, {"sc_hpf_on", 0.6}}}}));
  const Insert& made = *slot(0, 2);
  EXPECT_EQ(made.params.at("ratio"), 100.0F);
  EXPECT_EQ(made.params.at("knee"), 6.0F);
  EXPECT_EQ(made.params.at("threshold"), -60.0F);
  EXPECT_EQ(made.params.at("sc_hpf_on"), 1.0F);
}

TEST_F(MixInserts, AGivenSlotIsReplacedAndItsLanesStay) {
  fill(0, 2, "gain");
  // The lane is for a parameter the gain in the slot does not have; it must survive and then match
  // the compressor's `ratio`.
  lane_mut(0, AutoParam::plugin(2, "ratio")).set_point(10, 0.5F);
  run("mix.insert", on({0}, {{"plugin", "compressor"}, {"slot", "c"}}));
  EXPECT_EQ(slot(0, 2)->plugin, "compressor");
  EXPECT_EQ(plugin_lanes(0), (std::vector<std::pair<int, std::string>>{{2, "ratio"}}));
}

TEST_F(MixInserts, RefusesAndChangesNothing) {
  // All ten slots of the second track are filled, so an insert without `slot` finds none free
  // there.
  for (std::size_t i = 0; i < 10; ++i) fill(1, i, "gain");
  struct Case {
    Json params;
    std::string message;
  };
  // With two unknown parameters only the alphabetically first, `alpha`, is named, whereas
  // `mix.insert_params` lists them all.
  const std::vector<Case> cases = {
      {on({0}), "`plugin` required"},
      {on({0}, {{"plugin", 7}}), "`plugin` required"},
      {on({0}, {{"plugin", "au:comp"}}), "unknown plugin `au:comp`"},
      {on({0}, {{"plugin", "vst3:0123456789ABCDEF0123456789ABCDEF"}}),
       "unknown plugin `vst3:0123456789ABCDEF0123456789ABCDEF`"},
      {on({0}, {{"plugin", "Compressor"}}), "unknown plugin `Compressor`"},
      {on({0}, {{"plugin", "compressor"}, {"slot", "k"}}), "`slot` must be 0..9 or a..j"},
      {on({1}, {{"plugin", "compressor"}}), "all insert slots are in use"},
      {on({0}, {{"plugin", "compressor"}, {"params", {{"zeta", 1}, {"alpha", 1}, {"ratio", 2}}}}),
       "`compressor` has no parameter `alpha`"},
      {{{"plugin", "compressor"}, {"track", 99'999}}, "no track with id 99999"},
  };
  for (const Case& c : cases) EXPECT_EQ(fail("mix.insert", c.params), bad("mix.insert", c.message)) << c.params.dump();
}

TEST_F(MixInserts, RemoveEmptiesTheSlotAndKeepsItsLanes) {
  fill(0, 4, "gain");
  lane_mut(0, AutoParam::plugin(4, "gain")).set_point(0, 0.0F);
  EXPECT_EQ(run("mix.insert_remove", on({0}, {{"slot", "e"}})), Json::object());
  EXPECT_FALSE(slot(0, 4).has_value());
  EXPECT_EQ(plugin_lanes(0).size(), 1U);
  // Removing from a slot that is already empty succeeds; only an unreadable or absent `slot` is
  // refused.
  EXPECT_EQ(run("mix.insert_remove", on({0}, {{"slot", 4}})), Json::object());
  EXPECT_EQ(fail("mix.insert_remove", on({0})), bad("mix.insert_remove", "`slot` must be 0..9 or a..j"));
}

class MixInsertMove : public MixInserts {
 protected:
  // Slot 0 holds a compressor with lanes ratio and knee, slot 3 a gain with
  // lane gain; a volume lane sits first.
  MixInsertMove() {
    // The plug-in lanes are added in the order slot 0, slot 3, slot 0, so a move that regroups
    // them shows in the list order.
    lane_mut(0, AutoParam::volume()).set_point(0, 0.0F);
    fill(0, 0, "compressor");
    fill(0, 3, "gain");
    lane_mut(0, AutoParam::plugin(0, "ratio")).set_point(0, 0.1F);
    lane_mut(0, AutoParam::plugin(3, "gain")).set_point(0, 0.3F);
    lane_mut(0, AutoParam::plugin(0, "knee")).set_point(0, 0.2F);
  }
};

TEST_F(MixInsertMove, AMoveTradesInsertsAndLanes) {
  EXPECT_EQ(run("mix.insert_move", on({0}, {{"from", 0}, {"to", "d"}})),
            (Json{{"track", track(0).value}, {"slot", 3}}));
  EXPECT_EQ(slot(0, 3)->plugin, "compressor");
  EXPECT_EQ(slot(0, 0)->plugin, "gain");
  // The moved insert's lanes come first under their new slot, then those of the insert it traded
  // places with; the list was ratio, gain, knee before.
  EXPECT_EQ(plugin_lanes(0), (std::vector<std::pair<int, std::string>>{{3, "ratio"}, {3, "knee"}, {0, "gain"}}));
  EXPECT_EQ(track_at(0).automation[0].param, AutoParam::volume());
}

TEST_F(MixInsertMove, ACopyKeepsTheSourceAndDropsTheDestinationsLanes) {
  run("mix.insert_move", on({0}, {{"from", 0}, {"to", 3}, {"copy", true}}));
  // The whole insert is compared, so parameters, preset and bypass must match as well as the
  // plug-in id.
  EXPECT_EQ(slot(0, 0), slot(0, 3));
  // The gain lane of slot 3 is gone, as its insert was overwritten, and the compressor's two lanes
  // exist once per slot.
  EXPECT_EQ(plugin_lanes(0),
            (std::vector<std::pair<int, std::string>>{{0, "ratio"}, {0, "knee"}, {3, "ratio"}, {3, "knee"}}));
}

TEST_F(MixInsertMove, AnEmptySourceSwapsButCannotBeCopied) {
  // The refused copy must change nothing, because the move below starts from the same setup.
  EXPECT_EQ(fail("mix.insert_move", on({0}, {{"from", 5}, {"to", 3}, {"copy", true}})),
            bad("mix.insert_move", "empty slot"));
  run("mix.insert_move", on({0}, {{"from", 5}, {"to", 3}}));
  EXPECT_EQ(slot(0, 5)->plugin, "gain");
  EXPECT_FALSE(slot(0, 3).has_value());
  // Swapping with an empty slot works as a move in the other direction: the gain and its lane go
  // from slot 3 to slot 5.
  EXPECT_EQ(plugin_lanes(0), (std::vector<std::pair<int, std::string>>{{0, "ratio"}, {0, "knee"}, {5, "gain"}}));
}

TEST_F(MixInsertMove, MovesToAnotherTrackByName) {
  fill(1, 2, "eq_7band");
  EXPECT_EQ(run("mix.insert_move", on({0}, {{"from", "a"}, {"to", "c"}, {"to_track", "B"}})),
            (Json{{"track", track(1).value}, {"slot", 2}}));
  EXPECT_EQ(slot(1, 2)->plugin, "compressor");
  // The trade works across tracks too: the equalizer that was in the destination comes back to
  // slot 0 of the first track.
  EXPECT_EQ(slot(0, 0)->plugin, "eq_7band");
  EXPECT_EQ(plugin_lanes(1), (std::vector<std::pair<int, std::string>>{{2, "ratio"}, {2, "knee"}}));
}

TEST_F(MixInsertMove, OntoItsOwnSlotChangesNothingAndAddsNoStep) {
  // Clears the traces of the setup, so that a dirty flag or a history entry could come only from
  // the move.
  settle();
  EXPECT_EQ(run("mix.insert_move", on({0}, {{"from", 3}, {"to", "d"}})), (Json{{"track", track(0).value}, {"slot", 3}}));
  EXPECT_FALSE(engine.is_dirty());
  EXPECT_TRUE(engine.undo_history().empty());
}

TEST_F(MixInsertMove, RefusesUnreadableSlotsAndTracks) {
  // The two slots have messages of their own, so the caller can tell which one was unreadable.
  EXPECT_EQ(fail("mix.insert_move", on({0}, {{"to", 1}})), bad("mix.insert_move", "`from` slot"));
  EXPECT_EQ(fail("mix.insert_move", on({0}, {{"from", 1}, {"to", 10}})), bad("mix.insert_move", "`to` slot"));
  EXPECT_EQ(fail("mix.insert_move", on({0}, {{"from", 0}, {"to", 1}, {"to_track", "Nowhere"}})),
            bad("mix.insert_move", "no track named `Nowhere`"));
}

TEST_F(MixInserts, BypassTogglesOrTakesTheValue) {
  fill(0, 1, "gain");
  // The flag goes from false to true, then back to false because a null `value` toggles like an
  // absent one; an explicit false then leaves it false.
  EXPECT_EQ(run("mix.insert_bypass", on({0}, {{"slot", 1}})), (Json{{"bypass", true}}));
  EXPECT_EQ(run("mix.insert_bypass", on({0}, {{"slot", 1}, {"value", nullptr}})), (Json{{"bypass", false}}));
  EXPECT_EQ(run("mix.insert_bypass", on({0}, {{"slot", 1}, {"value", false}})), (Json{{"bypass", false}}));
  EXPECT_EQ(fail("mix.insert_bypass", on({0}, {{"slot", 2}})), bad("mix.insert_bypass", "empty slot"));
}

TEST(MixPluginInfo, LooksAtBuiltInsThenClapThenVst3) {
  // Replaces the registries of the whole process and puts the old ones back when it goes out of
  // scope.
  fake_hosts::Installed hosts;
  hosts.clap->infos.emplace("clap:a", fake_hosts::hosted_info("clap:a"));
  hosts.vst3->infos.emplace("vst3:b", fake_hosts::hosted_info("vst3:b"));
  // Filed under a built-in's id but describing itself as `clap:shadow`, so the first check fails
  // if the CLAP registry is asked before the built-ins.
  hosts.clap->infos.emplace("gain", fake_hosts::hosted_info("clap:shadow"));
  EXPECT_EQ(davud_engine::cmd::clap::plugin_info("gain")->id, "gain");
  EXPECT_EQ(davud_engine::cmd::clap::plugin_info("clap:a")->id, "clap:a");
  EXPECT_EQ(davud_engine::cmd::clap::plugin_info("vst3:b")->id, "vst3:b");
  EXPECT_FALSE(davud_engine::cmd::clap::plugin_info("vst3:a").has_value());
  EXPECT_FALSE(davud_engine::cmd::clap::plugin_info("au:b").has_value());
}

TEST_F(MixInserts, InsertsAHostedPlugin) {
  fake_hosts::Installed hosts;
  hosts.vst3->infos.emplace("vst3:b", fake_hosts::hosted_info("vst3:b"));
  // `drive` ranges over 0..10, so 12 is clamped to 10 just as for a built-in.
  run("mix.insert", on({0}, {{"plugin", "vst3:b"}, {"params", {{"drive", 12}}}}));
  EXPECT_EQ(slot(0, 0)->plugin, "vst3:b");
  EXPECT_EQ(slot(0, 0)->params, (std::map<std::string, float>{{"drive", 10.0F}}));
}

// A plug-in the Zavodu Redovavi set aside is refused by the name the user
// knows it by (its id only where no name is known), with the reason.
TEST_F(MixInserts, ASetAsidePluginIsRefusedByItsName) {
  fake_hosts::Installed hosts;
  // Both plug-ins have a description in the registry, so a refusal cannot come from an unknown id.
  hosts.vst3->infos.emplace("vst3:b", fake_hosts::hosted_info("vst3:b"));
  hosts.vst3->infos.emplace("vst3:c", fake_hosts::hosted_info("vst3:c"));
  davud_plugin_guard::Guardian guardian;
  const auto folder = std::filesystem::path(DAVUD_TEST_TMP) / "set-aside-by-name";
  (void)guardian.start(folder, {{"vst3:b", "It crashed", "Blue Drive", "Voice"}, {"vst3:c", "It hung", "", ""}});
  davud_plugin_guard::set_process_guardian(&guardian);
  // The answers are collected first and judged only after the guardian has been taken out again.
  const auto refused = fail("mix.insert", on({0}, {{"plugin", "vst3:b"}}));
  const auto unnamed = fail("mix.insert", on({0}, {{"plugin", "vst3:c"}}));
  // The process-wide pointer refers to a local object and has to be cleared before that object is
  // destroyed, or later tests would reach through a dangling pointer.
  davud_plugin_guard::set_process_guardian(nullptr);
  EXPECT_EQ(refused, bad("mix.insert", "`Blue Drive` is set aside by the Zavodu Redovavi (It crashed); allow it again "
                                       "in the plug-in list first"));
  EXPECT_EQ(unnamed, bad("mix.insert", "`vst3:c` is set aside by the Zavodu Redovavi (It hung); allow it again in the "
                                       "plug-in list first"));
  EXPECT_FALSE(slot(0, 0).has_value());
}

}  // namespace mix_inserts_test
