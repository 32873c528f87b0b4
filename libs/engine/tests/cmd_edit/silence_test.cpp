// The silence commands through Engine::execute: inserting silence in every
// edit mode, removing silence with its modes and naming, and the readers of
// the strip settings and the naming scheme.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/edit/silence.h"
#include "davud/engine/cmd/remove_silence/strip_settings.h"
#include "davud/model/automation.h"
#include "edit_fixture.h"

namespace silence_cmd_test {

using namespace edit_fixture;
using davud_model::session::EditMode;

// Most tests here run a whole command through the engine and compare its answer with the clip
// extents or automation times it leaves. The others call the two parameter readers directly,
// strip_names without an engine and strip_settings with one, since it takes tracks and range from
// the edit selection when the parameters lack them. Sound for the removal tests comes from a
// generated signal with known edges, so each expected extent follows from those edges and the
// pads. Loops that change the session reset it at the start of each pass.
class SilenceCmd : public EditTest {
 protected:
  SilenceCmd() : EditTest(split_fade_session()) {}

  // Volume automation points of track A at these times.
  void volume_points(const std::vector<std::int64_t>& times) {
    auto& lane = engine.session_mut().tracks.mut(kA).lane_mut(davud_model::automation::AutoParam{});
    for (const std::int64_t t : times) lane.points.push_back({t, -6.0F, 0.0F});
  }
  std::vector<std::int64_t> volume_times() const {
    std::vector<std::int64_t> out;
    // A track without this lane reads as having no points.
    if (const auto* lane = engine.session().tracks[kA].lane(davud_model::automation::AutoParam{})) {
      for (const auto& p : lane->points) out.push_back(p.at);
    }
    return out;
  }
};

TEST_F(SilenceCmd, InsertSilenceOpensRoomInRippleModeAndBlanksTheRangeOtherwise) {
  struct Case {
    EditMode mode;
    std::vector<Extent> after;
  };
  // Outside ripple mode the range 10,000 to 58,000 is emptied and nothing moves. The first clip
  // loses its second half and the clip at 100,000 stays.
  const std::vector<Extent> blanked = {{0, 10'000}, {100'000, 10'000}};
  // In ripple mode the first clip is cut at 10,000, and its tail and the later clip both move by
  // 48,000 samples: 10,000 becomes 58,000 and 100,000 becomes 148,000.
  const std::vector<Case> cases = {
      {EditMode::Ripple, {{0, 10'000}, {58'000, 10'000}, {148'000, 10'000}}},
      {EditMode::FreeMove, blanked},
      {EditMode::PlaceAt, blanked},
      {EditMode::Grid, blanked},
      {EditMode::GridRelative, blanked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(davud_model::session::name(c.mode)));
    reset(split_fade_session());
    // The mode is part of the session, so it is set after the reset.
    engine.session_mut().edit.edit_mode = c.mode;
    add_clip(kA, 0, 20'000);
    add_clip(kA, 100'000, 10'000);
    EXPECT_EQ(run("edit.insert_silence", {{"track", "A"}, {"start", 10'000}, {"length", {{"seconds", 1}}}}),
              (Json{{"inserted", 48'000}}));
    EXPECT_EQ(extents(kA), c.after);
  }
}

TEST_F(SilenceCmd, InsertSilenceOutsideRippleTakesAutomationInTheRangeOnlyWhenItFollowsEdits) {
  for (const bool follow : {true, false}) {
    SCOPED_TRACE(follow);
    reset(split_fade_session());
    engine.session_mut().edit.automation_follows_edit = follow;
    // One point lies before the range, one on its start, one inside and one on its end, so both
    // boundaries are tested.
    volume_points({5000, 10'000, 30'000, 58'000});
    run("edit.insert_silence", {{"track", "A"}, {"start", 10'000}, {"end", 58'000}});
    // The point at the start goes, the one at the end stays.
    const std::vector<std::int64_t> followed = {5000, 58'000};
    const std::vector<std::int64_t> all = {5000, 10'000, 30'000, 58'000};
    EXPECT_EQ(volume_times(), follow ? followed : all);
  }
}

TEST_F(SilenceCmd, InsertSilenceInRippleModePassesOnWhyNoRoomCouldBeMade) {
  engine.session_mut().edit.edit_mode = EditMode::Ripple;
  add_clip(kB, 0, 20'000);  // B comes first and could move: its shift is discarded too
  add_clip(kA, 10'000, 10'000);
  // Moving the clip at 10,000 by 48,000 would carry it past this locked clip at 30,000, which must
  // stay where it is.
  clip_mut(add_clip(kA, 30'000, 10'000)).edit_locked = true;
  EXPECT_EQ(fail("edit.insert_silence", {{"tracks", Json::array({"B", "A"})}, {"start", 5000}, {"end", 53'000}}),
            bad("edit.insert_silence", "not enough room before a locked clip"));

  // The overlap relies on the refused command having left B's first clip at 0 to 20,000. The next
  // range starts at 17,000, inside that overlap, where the clips can't be parted.
  add_clip(kB, 15'000, 10'000);  // overlaps the first clip of B: a crossfade at 15000..20000
  EXPECT_EQ(fail("edit.insert_silence", {{"track", "B"}, {"start", 17'000}, {"end", 18'000}}),
            bad("edit.insert_silence", "can't make room inside a crossfade"));
}

// Two bursts of tone, [24000, 48000) and [96000, 120000), in silence.
float two_bursts(std::int64_t frame, std::size_t) {
  const bool on = (frame >= 24'000 && frame < 48'000) || (frame >= 96'000 && frame < 120'000);
  // The sign flips every 24 frames, which is a 1 kHz square wave at 48 kHz. Its level stays at 0.5
  // throughout a burst, so the detected edges are the burst edges themselves.
  return on ? ((frame / 24) % 2 == 0 ? 0.5F : -0.5F) : 0.0F;
}

TEST_F(SilenceCmd, RemoveSilenceKeepsThePaddedSoundsAndNamesThemAcrossTracks) {
  load_audio(two_bursts);
  add_clip(kA, 0, kSourceFrames);
  add_clip(kB, 0, kSourceFrames);
  const Json answer = run("edit.remove_silence", {{"tracks", Json::array({"A", "B"})},
                                                  {"start", 0},
                                                  {"end", kSourceFrames},
                                                  {"name", "Take"},
                                                  {"zeros", 1},
                                                  {"number", 5},
                                                  {"suffix", "-v"}});
  // Two sounds on each of two tracks give 4 clips. No mode is passed, and the sounds are what
  // remains.
  EXPECT_EQ(answer, (Json{{"clips", 4}, {"named", 4}}));
  // Pads of 5 ms before and 20 ms after: 240 and 960 samples.
  const std::vector<Extent> kept = {{23'760, 25'200}, {95'760, 25'200}};
  EXPECT_EQ(extents(kA), kept);
  EXPECT_EQ(extents(kB), kept);
  std::vector<std::string> names;
  for (const std::size_t t : {kA, kB}) {
    for (const Clip& c : engine.session().tracks[t].clips()) names.push_back(c.name);
  }
  // The number doesn't restart on the second track: A gets 5 and 6, B gets 7 and 8. With `zeros`
  // at 1, 5 is written as 05.
  EXPECT_EQ(names, (std::vector<std::string>{"Take05-v", "Take06-v", "Take07-v", "Take08-v"}));
}

TEST_F(SilenceCmd, RemoveSilenceModesAndTheNamedCountWithoutAName) {
  struct Case {
    const char* mode;
    std::uint64_t clips;
    std::vector<Extent> after;
  };
  // Extract keeps the three silent stretches, cut at the padded edges of the sounds. Separate
  // keeps all five pieces but reports 2, the number of sounds, so its count is not the number of
  // clips on the track.
  const std::vector<Case> cases = {
      {"extract", 3, {{0, 23'760}, {48'960, 46'800}, {120'960, 71'040}}},
      {"separate", 2, {{0, 23'760}, {23'760, 25'200}, {48'960, 46'800}, {95'760, 25'200}, {120'960, 71'040}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    reset(split_fade_session());
    load_audio(two_bursts);
    add_clip(kA, 0, kSourceFrames);
    EXPECT_EQ(run("edit.remove_silence", {{"track", "A"}, {"start", 0}, {"end", kSourceFrames}, {"mode", c.mode}}),
              (Json{{"clips", c.clips}, {"named", 0}}));
    EXPECT_EQ(extents(kA), c.after);
  }
}

TEST_F(SilenceCmd, RemoveSilenceRefusesBadModesAndNamesBeforeChangingAnything) {
  load_audio(two_bursts);
  add_clip(kA, 0, kSourceFrames);
  const Json base = {{"track", "A"}, {"start", 0}, {"end", kSourceFrames}};
  // Adds keys to a copy of the base parameters, so no case sees the keys of another.
  const auto with = [&](const Json& extra) {
    Json params = base;
    params.update(extra);
    return params;
  };
  constexpr std::string_view kId = "edit.remove_silence";
  // Mode names are matched with their case, so the capital letter is enough to refuse this one.
  EXPECT_EQ(fail(kId, with({{"mode", "Strip"}})), bad(kId, "unknown mode `Strip`"));
  EXPECT_EQ(fail(kId, with({{"mode", 1}})), bad(kId, "mode must be strip, extract or separate"));
  // A null mode is an error; it doesn't count as a missing key.
  EXPECT_EQ(fail(kId, with({{"mode", nullptr}})), bad(kId, "mode must be strip, extract or separate"));
  // A name of blanks counts as no name, which leaves `zeros` with nothing to apply to.
  EXPECT_EQ(fail(kId, with({{"name", "   "}, {"zeros", 2}})), bad(kId, "`number`, `zeros` and `suffix` need a `name`"));
  EXPECT_EQ(fail(kId, {{"start", 0}, {"end", 10}}), bad(kId, "no tracks: pass `track`/`tracks` or select tracks"));
}

TEST(StripNamesReader, ReadsTheNamingKeysInOrder) {
  struct Case {
    Json params;
    std::string error;  // empty: success
    bool named = false;
  };
  // 227 characters but 454 bytes, to show that the length limit counts characters and not bytes.
  const std::string two_byte_name = [] {
    std::string s;
    for (int i = 0; i < 227; ++i) s += "\xC3\xA9";  // é
    return s;
  }();
  // The limits are tested from both sides: 200 + 27 = 227 characters pass and 200 + 28 fail. 5.0
  // is refused although its value is whole, because JSON holds it as a floating-point number.
  // Parameters that aren't an object simply carry no names.
  const std::vector<Case> cases = {
      {Json::object(), ""},
      {Json::array({1, 2}), ""},
      {{{"name", "   "}}, ""},
      {{{"name", "   "}, {"zeros", 2}}, "`number`, `zeros` and `suffix` need a `name`"},
      {{{"suffix", "x"}}, "`number`, `zeros` and `suffix` need a `name`"},
      {{{"name", 5}}, "`name` must be text"},
      {{{"name", "a"}, {"suffix", nullptr}}, "`suffix` must be text"},
      {{{"name", "a"}, {"number", 5.0}}, "`number` must be a whole number from 0 to 999999999"},
      {{{"name", "a"}, {"number", -1}}, "`number` must be a whole number from 0 to 999999999"},
      {{{"name", "a"}, {"number", "7"}}, "`number` must be a whole number from 0 to 999999999"},
      {{{"name", "a"}, {"number", 1'000'000'000}}, "`number` must be a whole number from 0 to 999999999"},
      {{{"name", "a"}, {"number", 999'999'999}}, "", true},
      {{{"name", "a"}, {"zeros", 10}}, "`zeros` must be a whole number from 0 to 9"},
      {{{"name", "a"}, {"zeros", 9}}, "", true},
      // The type of a later key is checked before the need for a name.
      {{{"zeros", 10}}, "`zeros` must be a whole number from 0 to 9"},
      {{{"name", std::string(200, 'n')}, {"suffix", std::string(27, 's')}}, "", true},
      {{{"name", std::string(200, 'n')}, {"suffix", std::string(28, 's')}},
       "`name` and `suffix` together must be at most 227 characters"},
      {{{"name", two_byte_name}}, "", true},
      {{{"name", two_byte_name + "x"}}, "`name` and `suffix` together must be at most 227 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.dump());
    // The result has two layers: an error, or a success that may still hold no names. `named`
    // stands for the inner layer.
    const auto names = davud_engine::cmd::edit::strip_names("clip_list.auto_rename", c.params);
    if (!c.error.empty()) {
      ASSERT_FALSE(names.has_value());
      // The command id passed in appears in the message, so the reader can serve several commands.
      EXPECT_EQ(names.error().display(), "bad parameters for `clip_list.auto_rename`: " + c.error);
      continue;
    }
    ASSERT_TRUE(names.has_value()) << names.error().display();
    EXPECT_EQ(names->has_value(), c.named);
  }
}

TEST(StripNamesReader, KeepsTheNameAsPassedAndFillsTheDefaults) {
  const auto names = davud_engine::cmd::edit::strip_names("edit.remove_silence", {{"name", " Vox "}});
  ASSERT_TRUE(names.has_value() && names->has_value());
  // Blanks around a name are kept, although a name made of blanks alone counts as none.
  EXPECT_EQ(**names, (davud_engine::io::strip::StripNames{" Vox ", "", 1, 0}));
}

TEST_F(SilenceCmd, StripSettingsLimitTheLevelAndTimesAndTurnThemIntoSamples) {
  // The cases pass neither tracks nor range, so the reader must take both from this selection.
  select({kA}, 0, 1000);
  struct Case {
    Json params;
    float threshold_db;
    std::int64_t min_length, pad_before, pad_after;
  };
  // The level is held between -96 and 0 dB, and 20,000 ms is cut to 480,000 samples, which is 10
  // s. Times round to the nearest sample: 0.01 ms is 0.48 samples and gives 0, while 0.0105 ms is
  // 0.504 and gives 1. Text and null fall back to the defaults instead of failing.
  const std::vector<Case> cases = {
      {Json::object(), -48.0F, 2400, 240, 960},
      {{{"threshold_db", -120}}, -96.0F, 2400, 240, 960},
      {{{"threshold_db", 6}}, 0.0F, 2400, 240, 960},
      {{{"threshold_db", "loud"}}, -48.0F, 2400, 240, 960},
      {{{"threshold_db", -20.5}}, -20.5F, 2400, 240, 960},
      {{{"min_length_ms", 20'000}}, -48.0F, 480'000, 240, 960},
      {{{"min_length_ms", -5}}, -48.0F, 0, 240, 960},
      {{{"min_length_ms", 12.5}}, -48.0F, 600, 240, 960},
      {{{"pad_before_ms", 0.01}}, -48.0F, 2400, 0, 960},
      {{{"pad_before_ms", 0.0105}}, -48.0F, 2400, 1, 960},
      {{{"pad_after_ms", "20"}}, -48.0F, 2400, 240, 960},
      {{{"pad_after_ms", nullptr}}, -48.0F, 2400, 240, 960},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.dump());
    const auto settings = davud_engine::cmd::remove_silence::strip_settings(engine, "edit.remove_silence", c.params);
    ASSERT_TRUE(settings.has_value()) << settings.error().display();
    EXPECT_EQ(settings->tracks, std::vector<TrackId>{track(kA)});
    EXPECT_EQ(settings->start, 0);
    EXPECT_EQ(settings->end, 1000);
    // Exact comparison works because these levels, -20.5 included, have exact float values.
    EXPECT_EQ(settings->threshold_db, c.threshold_db);
    EXPECT_EQ(settings->min_length, c.min_length);
    EXPECT_EQ(settings->pad_before, c.pad_before);
    EXPECT_EQ(settings->pad_after, c.pad_after);
  }
}

}  // namespace silence_cmd_test
