// The shared command utilities: flags, numbers and text settings of the edit
// state, clip-set choices, clip level envelopes and the level a clip applies.

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cmd_fixture.h"
#include "davud/engine/cmd/util.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace {

namespace util = davud_engine::cmd::more_util;
using davud_engine::Engine;
using davud_model::clip::Clip;
using davud_model::clip::GainPoint;
using Json = nlohmann::ordered_json;

TEST(CmdUtilTest, ToggleFlagFlipsOrSetsAndAlwaysCountsAsAChange) {
  Engine engine;
  const auto revision = engine.revision();
  EXPECT_EQ(util::toggle_flag(engine, Json::object(), "view.x").dump(), R"({"flag":"view.x","value":true})");
  EXPECT_TRUE(engine.session().edit.flag("view.x"));
  EXPECT_GT(engine.revision(), revision);
  EXPECT_TRUE(engine.touched());
  EXPECT_EQ(util::toggle_flag(engine, Json::object(), "view.x")["value"], false);
  EXPECT_FALSE(engine.session().edit.flag("view.x"));
  util::toggle_flag(engine, Json::object(), "view.x");
  EXPECT_EQ(util::toggle_flag(engine, Json{{"value", true}}, "view.x")["value"], true);
  EXPECT_TRUE(engine.session().edit.flag("view.x"));
  // A value that is not a boolean counts as absent: it toggles.
  EXPECT_EQ(util::toggle_flag(engine, Json{{"value", "yes"}}, "view.x")["value"], false);
  EXPECT_EQ(util::toggle_flag(engine, Json(5), "view.x")["value"], true);
}

TEST(CmdUtilTest, ExclusiveAndGroupFlags) {
  Engine engine;
  auto& edit = engine.session_mut().edit;
  edit.set_flag("a", true);
  edit.set_flag("c", true);
  edit.set_flag("outside", true);
  EXPECT_EQ(util::exclusive_flag(engine, "b", {"a", "b", "c"}).dump(), R"({"flag":"b","value":true})");
  const auto& after = engine.session().edit;
  EXPECT_FALSE(after.flag("a"));
  EXPECT_TRUE(after.flag("b"));
  EXPECT_FALSE(after.flag("c"));
  EXPECT_TRUE(after.flag("outside"));

  EXPECT_EQ(util::set_flags(engine, {"a", "b"}, false).dump(), R"({"flags":["a","b"],"value":false})");
  EXPECT_FALSE(engine.session().edit.flag("b"));
  util::set_flags(engine, {"p", "q"}, true);
  EXPECT_TRUE(engine.session().edit.flag("p") && engine.session().edit.flag("q"));
}

TEST(CmdUtilTest, TextSettingsLiveAmongTheFlags) {
  davud_model::session::EditState edit;
  util::set_text(edit, "k", "  hello ");
  EXPECT_TRUE(edit.flag("k=hello"));
  EXPECT_EQ(util::text(edit, "k"), "hello");
  EXPECT_EQ(util::text(edit, "kk"), std::nullopt);
  util::set_text(edit, "k", "   ");
  EXPECT_EQ(util::text(edit, "k"), std::nullopt);
  util::set_text(edit, "k", std::string(250, 'x'));
  EXPECT_EQ(util::text(edit, "k"), std::string(200, 'x'));
  // Characters, not bytes; Unicode white space is trimmed too.
  std::string wide;
  for (int i = 0; i < 210; ++i) wide += "\u00e9";
  util::set_text(edit, "k", "\u3000" + wide + "\u00a0");
  const auto stored = util::text(edit, "k");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->size(), 400U);
  util::set_text(edit, "k", std::nullopt);
  EXPECT_EQ(util::text(edit, "k"), std::nullopt);
  util::set_text(edit, "e", "");
  EXPECT_EQ(util::text(edit, "e"), std::nullopt);
}

TEST(CmdUtilTest, StoredValuesAndPrefixes) {
  davud_model::session::EditState edit;
  EXPECT_TRUE(util::store_value(edit, Json{{"volume_db", 20}}, "volume_db", "click.volume_db", -60, 12));
  EXPECT_EQ(edit.values["click.volume_db"], 12.0);
  EXPECT_FALSE(util::store_value(edit, Json{{"volume_db", "20"}}, "volume_db", "click.volume_db", -60, 12));
  EXPECT_FALSE(util::store_value(edit, Json::object(), "volume_db", "click.other", -60, 12));
  EXPECT_FALSE(util::store_value(edit, Json(3), "volume_db", "click.other", -60, 12));
  EXPECT_EQ(edit.values.count("click.other"), 0U);

  edit.values["click.volume_db"] = -6;
  edit.values["clipset.target.3"] = 1;
  edit.values["click.nan"] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(util::values_with_prefix(edit, "click.").dump(), R"({"nan":null,"volume_db":-6.0})");
  EXPECT_EQ(util::values_with_prefix(edit, "").size(), 3U);
  EXPECT_EQ(util::track_key("midi_rtp", 12, "velocity"), "midi_rtp.12.velocity");
}

TEST(CmdUtilTest, TargetAndRecentClipSets) {
  Engine engine;
  const auto track = cmd_test::add_track(engine, "T");
  auto& owner = cmd_test::track_mut(engine, track);
  owner.clipsets.push_back(davud_model::track::Clipset::create("two"));
  owner.clipsets.push_back(davud_model::track::Clipset::create("three"));
  auto& session = engine.session_mut();
  const std::string key = "clipset.target." + std::to_string(track.value);
  const struct {
    double stored;
    std::optional<std::size_t> index;
  } cases[] = {{1.9, 1}, {-1, std::nullopt}, {3, std::nullopt}, {-0.0, 0},
               {std::numeric_limits<double>::infinity(), std::nullopt}, {1e30, std::nullopt}};
  for (const auto& c : cases) {
    session.edit.values[key] = c.stored;
    EXPECT_EQ(util::target_clipset(session, track), c.index) << c.stored;
  }
  session.edit.values.erase(key);
  EXPECT_EQ(util::target_clipset(session, track), std::nullopt);
  EXPECT_EQ(util::target_clipset(session, davud_model::TrackId{999}), std::nullopt);

  const std::string recent = "clipset.recent." + std::to_string(track.value);
  EXPECT_FALSE(util::activate_clipset(session, track, 0));
  EXPECT_EQ(session.edit.values.count(recent), 0U);
  EXPECT_FALSE(util::activate_clipset(session, track, 3));
  EXPECT_TRUE(util::activate_clipset(session, track, 2));
  EXPECT_EQ(session.edit.values[recent], 0.0);
  EXPECT_EQ(session.track(track)->active_clipset, 2U);
  EXPECT_FALSE(util::activate_clipset(session, davud_model::TrackId{999}, 1));
}

TEST(CmdUtilTest, ClipEnvelopes) {
  Clip clip = Clip::audio(davud_model::ClipId{1}, "c", davud_model::SourceId{1}, 0, 0, 150);
  clip.gain_db = 4;
  util::set_clip_env(clip, {{100, -200.0F}, {-5, 0.0F}, {50, 3.0F}, {50, 6.0F}, {200, 3.0F},
                            {60, std::numeric_limits<float>::quiet_NaN()}});
  EXPECT_EQ(clip.gain_env, (std::vector<GainPoint>{{50, 3.0F}, {100, -144.0F}}));
  EXPECT_EQ(clip.gain_db, 0.0F);
  util::set_clip_env(clip, {{10, 2.0F}, {20, 2.0F}});
  EXPECT_TRUE(clip.gain_env.empty());
  EXPECT_EQ(clip.gain_db, 2.0F);
  util::set_clip_env(clip, {{150, 50.0F}});
  EXPECT_TRUE(clip.gain_env.empty());
  EXPECT_EQ(clip.gain_db, 36.0F);
  util::set_clip_env(clip, {});
  EXPECT_EQ(clip.gain_db, 0.0F);

  clip.gain_db = 1;
  clip.gain_env = {{0, 0.0F}, {100, -10.0F}};
  EXPECT_FLOAT_EQ(util::clip_db(clip, 50), -4.0F);
  EXPECT_FLOAT_EQ(util::clip_db(clip, -10), 1.0F);
  EXPECT_FLOAT_EQ(util::clip_db(clip, 500), -9.0F);
  clip.gain_env = {{0, 0.0F}, {100, -10.0F}, {100, 5.0F}};
  EXPECT_FLOAT_EQ(util::clip_db(clip, 100), -9.0F);
  clip.gain_env.clear();
  EXPECT_FLOAT_EQ(util::clip_db(clip, 5), 1.0F);
}

}  // namespace
