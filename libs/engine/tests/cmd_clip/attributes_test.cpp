// Clip attributes through Engine::execute: locks, layering, rating, groups,
// names, clip level and its render, colour.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clip_fixture.h"
#include "davud/model/clip_list.h"
#include "sox_judge.h"

namespace clip_attributes_test {

using namespace clip_fixture;  // NOLINT

class ClipAttributes : public ClipTest {
 protected:
  ClipAttributes() : ClipTest(split_fade_session()) {}

  // Starts from an explicit array, so an empty list still goes out as [] and a single id as a list
  // of one.
  Json ids(std::initializer_list<ClipId> list) const {
    Json out = Json::array();
    for (const ClipId id : list) out.push_back(id.value);
    return out;
  }
  Json clips(std::initializer_list<ClipId> list) const { return Json{{"clips", ids(list)}}; }
  // The order in which the track stores its clips, which is separate from the order in which they
  // lie on each other.
  std::vector<ClipId> order(std::size_t track_index) const {
    std::vector<ClipId> out;
    for (const Clip& c : track_at(track_index).clips()) out.push_back(c.id);
    return out;
  }
  // The track's clips from the lowest to the one on top.
  std::vector<ClipId> stacking(std::size_t track_index) const {
    const auto& list = track_at(track_index).clips();
    // Positions are sorted, not clips, because lies_above compares two entries by their index in
    // the track's list.
    std::vector<std::size_t> at(list.size());
    for (std::size_t i = 0; i < at.size(); ++i) at[i] = i;
    std::sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) {
      // The arguments are swapped on purpose: a goes before b when b lies above a, which puts the
      // lowest clip first.
      return davud_model::clip::lies_above(list, b, a);
    });
    std::vector<ClipId> out;
    for (const std::size_t i : at) out.push_back(list[i].id);
    return out;
  }
};

TEST_F(ClipAttributes, LocksSwitchAsOneOverTheList) {
  // Only a and b get the lock, so the first run meets a mixed list.
  const ClipId a = add_clip(kA, 0, 100), b = add_clip(kA, 200, 100), c = add_clip(kB, 0, 100);
  clip_mut(a).edit_locked = true;
  clip_mut(b).edit_locked = true;

  // One unlocked clip is enough to lock the whole list; only when every clip is locked does the
  // same command unlock them. "clips" counts the ids given, and "value" is the state they all end
  // in.
  EXPECT_EQ(run("clip.edit_lock", clips({a, b, c})), (Json{{"clips", 3}, {"value", true}}));
  EXPECT_TRUE(clip(a).edit_locked && clip(b).edit_locked && clip(c).edit_locked);
  EXPECT_EQ(run("clip.edit_lock", clips({a, b, c})), (Json{{"clips", 3}, {"value", false}}));
  EXPECT_FALSE(clip(a).edit_locked || clip(b).edit_locked || clip(c).edit_locked);

  // An explicit value wins whatever the state; the other lock is untouched.
  clip_mut(a).edit_locked = true;
  EXPECT_EQ(run("clip.edit_lock", Json{{"clips", ids({a, b})}, {"value", true}})["value"], true);
  EXPECT_TRUE(clip(a).edit_locked && clip(b).edit_locked);
  EXPECT_FALSE(clip(a).time_locked);

  // An id that finds no clip counts as unlocked, so the list locks.
  EXPECT_EQ(run("clip.edit_lock", Json{{"clips", Json{a.value, b.value, 987654}}}),
            (Json{{"clips", 3}, {"value", true}}));

  EXPECT_EQ(run("clip.time_lock", clips({c}))["value"], true);
  EXPECT_TRUE(clip(c).time_locked);
  // In an empty list no clip is unlocked, so the switch goes the same way as for a fully locked
  // list and reports false.
  EXPECT_EQ(run("clip.time_lock", Json{{"clips", Json::array()}}), (Json{{"clips", 0}, {"value", false}}));
}

// The clips moved go under (or over) every other clip of the track as a
// block, keeping their order among themselves, and stay so when another clip
// is put down on the track: the list itself keeps its (start, id) order.
TEST_F(ClipAttributes, LayeringKeepsEachGroupsOrderThroughLaterPlacements) {
  struct Case {
    const char* command;
    std::vector<std::size_t> expected;  // indices into A, B, C, D, from the lowest up
  };
  // The braces give the final layers. Clips C and A are moved in that order, yet A stays below C
  // in both results, because their old layering decides and not the order of the ids: to the back
  // gives A, C, B, D and to the front gives B, D, A, C.
  for (const Case& c : {Case{"clip.send_to_back", {0, 2, 1, 3}}, Case{"clip.bring_to_front", {1, 3, 0, 2}}}) {
    // Each command starts from a fresh session, so the layers left by the first do not reach the
    // second.
    reset(split_fade_session());
    std::vector<ClipId> made;
    // The clips only touch at their edges and do not overlap, so layering has to work for clips
    // that cover nothing.
    for (int i = 0; i < 4; ++i) made.push_back(add_clip(kA, 100 * i, 100));
    const ClipId other = add_clip(kB, 0, 100);
    run(c.command, clips({made[2], made[0]}));
    std::vector<ClipId> expected;
    for (const std::size_t i : c.expected) expected.push_back(made[i]);
    EXPECT_EQ(stacking(kA), expected) << c.command;
    // Stored order is unchanged on this track, and the clip on the other track is not involved.
    EXPECT_EQ(order(kA), made) << c.command;
    EXPECT_EQ(order(kB), std::vector<ClipId>{other});

    // A clip put down elsewhere on the track leaves the layers as they are.
    const ClipId later = add_clip(kA, 1'000, 100);
    auto others = stacking(kA);
    // Where the new clip itself lands is left open; only the order of the other four is compared.
    std::erase(others, later);
    EXPECT_EQ(others, expected) << c.command << ", after a placement";
  }
}

TEST_F(ClipAttributes, RatingIsRoundedAndClamped) {
  const ClipId a = add_clip(kA, 0, 100);
  struct Case {
    Json params;
    int expected;
  };
  // Halves round up (2.5 gives 3, 1.49 gives 1) and the result is held to 0 to 5, so 7 gives 5 and
  // -1 gives 0. A missing rating or a text such as "4" counts as 0: it clears the rating and is
  // not refused.
  const std::vector<Case> cases = {{Json::object(), 0}, {Json{{"rating", 7}}, 5},   {Json{{"rating", 2.5}}, 3},
                                   {Json{{"rating", -1}}, 0}, {Json{{"rating", "4"}}, 0}, {Json{{"rating", 4}}, 4},
                                   {Json{{"rating", 1.49}}, 1}};
  for (const Case& c : cases) {
    Json params = c.params;
    params["clip"] = a.value;
    EXPECT_EQ(run("clip.rating", params), (Json{{"rating", c.expected}})) << c.params.dump();
    EXPECT_EQ(clip(a).rating, c.expected) << c.params.dump();
  }
}

TEST_F(ClipAttributes, GroupDrawsOneIdFromTheCounter) {
  const ClipId a = add_clip(kA, 0, 100), b = add_clip(kB, 0, 100);
  // Both clips already belong to different groups, so grouping them has to replace the old numbers
  // and not keep one.
  clip_mut(a).group = 5;
  clip_mut(b).group = 6;
  EXPECT_EQ(fail("clip.group", clips({a})), bad("clip.group", "select two or more clips"));

  // Read before the command runs, because grouping takes this number and moves the counter on by
  // one, however many clips there are.
  const std::uint64_t next = engine.session().next_id;
  EXPECT_EQ(run("clip.group", clips({a, b})), (Json{{"group", next}}));
  EXPECT_EQ(clip(a).group, next);
  EXPECT_EQ(clip(b).group, next);
  EXPECT_EQ(engine.session().next_id, next + 1);

  // Ungrouping touches only the clips given. The other one keeps its group number, even as the
  // last clip in it.
  run("clip.ungroup", clips({a}));
  EXPECT_FALSE(clip(a).group.has_value());
  EXPECT_EQ(clip(b).group, next);
}

TEST_F(ClipAttributes, InactiveVersionsAreOnlyReachedByUngroupAll) {
  const ClipId hidden = add_clip(kA, 0, 100);
  clip_mut(hidden).group = 9;
  clip_mut(hidden).name = "hidden";
  // The clip stays in version 0 while version 1 becomes the active one.
  auto& owner = track_mut(kA);
  // Version 1 starts as a copy of version 0 and is then emptied, which leaves the clip in the
  // stored version only.
  owner.clipsets.push_back(owner.clipsets[0]);
  owner.clipsets[1].clips.clear();
  owner.active_clipset = 1;
  // Looks the clip up again on each call, so no reference is kept across a command that may
  // replace the stored clips.
  const auto stored = [&]() -> const Clip& { return track_at(kA).clipsets[0].clips[0]; };

  run("clip.rating", Json{{"clip", hidden.value}, {"rating", 5}});
  run("clip.rename", Json{{"clip", hidden.value}, {"name", "found"}});
  run("clip.level", Json{{"clip", hidden.value}, {"db", 3}});
  run("clip.color", Json{{"clip", hidden.value}, {"color", Json{1, 2, 3}}});
  // The second id finds no clip; it is there to get past the rule that a group needs two.
  run("clip.group", Json{{"clips", Json{hidden.value, 424242}}});
  // These are the values the clip had before, so none of the five commands wrote to the inactive
  // version.
  EXPECT_EQ(stored().rating, 0);
  EXPECT_EQ(stored().name, "hidden");
  EXPECT_EQ(stored().gain_db, 0.0F);
  EXPECT_FALSE(stored().color.has_value());
  EXPECT_EQ(stored().group, 9U);

  // Takes no ids and goes through all versions of the track, not just the active one.
  run("clip.ungroup_all");
  EXPECT_FALSE(stored().group.has_value());
}

TEST_F(ClipAttributes, RenameTrimsAndRefusesBlankNames) {
  const ClipId a = add_clip(kA, 0, 100), b = add_clip(kA, 200, 100);
  EXPECT_EQ(run("clip.rename", Json{{"clips", ids({a, b})}, {"name", "  Kick  "}}), (Json{{"clips", 2}}));
  EXPECT_EQ(clip(a).name, "Kick");
  EXPECT_EQ(clip(b).name, "Kick");
  // A name of blanks only, a number and null are all refused in the same way as a missing name.
  for (const Json& name : {Json("   "), Json(5), Json(nullptr)}) {
    EXPECT_EQ(fail("clip.rename", Json{{"clip", a.value}, {"name", name}}), bad("clip.rename", "`name` required"));
  }
  EXPECT_EQ(fail("clip.rename", Json{{"clip", a.value}}), bad("clip.rename", "`name` required"));
}

TEST_F(ClipAttributes, LevelSetsOrAddsWithinItsBounds) {
  const ClipId a = add_clip(kA, 0, 100);
  struct Case {
    float before;
    Json params;
    float after;
  };
  // The level is held between -144 and 36 dB, for a change as well as for a set value: 35.5 + 1
  // gives 36. When both are given `db` wins and `delta_db` is not added on top, so 3 with a delta
  // of 5 stays 3.
  const std::vector<Case> cases = {
      {0.0F, Json{{"db", 50}}, 36.0F},          {0.0F, Json{{"db", -200}}, -144.0F},
      {0.0F, Json{{"db", 3}, {"delta_db", 5}}, 3.0F}, {35.5F, Json{{"delta_db", 1}}, 36.0F},
      {-6.0F, Json{{"delta_db", -1.5}}, -7.5F}, {2.0F, Json{{"db", -2.25}}, -2.25F},
      {2.0F, Json{{"db", "3"}, {"delta_db", 1}}, 3.0F},
  };
  for (const Case& c : cases) {
    // Sets the starting level for each row, as a change depends on what was there before.
    clip_mut(a).gain_db = c.before;
    Json params = c.params;
    params["clip"] = a.value;
    EXPECT_EQ(run("clip.level", params), (Json{{"clips", 1}})) << c.params.dump();
    EXPECT_EQ(clip(a).gain_db, c.after) << c.params.dump();
  }
  EXPECT_EQ(fail("clip.level", Json{{"clip", a.value}}), bad("clip.level", "`db` or `delta_db` required"));
  // A text is not taken for a number, even when it reads like one, so this is the same as giving
  // no level at all.
  EXPECT_EQ(fail("clip.level", Json{{"clip", a.value}, {"db", "6"}}), bad("clip.level", "`db` or `delta_db` required"));
}

TEST_F(ClipAttributes, NudgesStepOneDecibelWithinTheBounds) {
  const ClipId a = add_clip(kA, 0, 100);
  // Two steps up from 0 give 2 dB, so each run adds to the current level.
  run("clip.level_nudge_up", clips({a}));
  EXPECT_EQ(run("clip.level_nudge_up", clips({a})), (Json{{"clips", 1}}));
  EXPECT_EQ(clip(a).gain_db, 2.0F);
  clip_mut(a).gain_db = -144.0F;
  // At the lower bound a step down changes nothing and is not refused.
  run("clip.level_nudge_down", clips({a}));
  EXPECT_EQ(clip(a).gain_db, -144.0F);
  // From the selection when no ids are given.
  edit_mut().selected_clips = {a};
  run("clip.level_nudge_up");
  EXPECT_EQ(clip(a).gain_db, -143.0F);
}

TEST_F(ClipAttributes, BypassClearsLevelAndEnvelope) {
  // Has both a clip level and envelope points. The command resets both for good, so nothing is
  // kept to switch back to.
  const ClipId a = add_clip_at_level(kA, 0, 1000, -6.0F, {{0, -3.0F}, {500, 2.0F}});
  EXPECT_EQ(run("clip.level_bypass", clips({a})), Json::object());
  EXPECT_EQ(clip(a).gain_db, 0.0F);
  EXPECT_TRUE(clip(a).gain_env.empty());
}

TEST_F(ClipAttributes, ColorTakesThreeCappedComponents) {
  const ClipId a = add_clip(kA, 0, 100);
  struct Case {
    Json color;
    std::optional<davud_model::Rgb> expected;
  };
  // Each component is held to 0 to 255, so 300 gives 255 and -5 gives 0. One that is no whole
  // number (12.5, "7") or is missing counts as 0, and a fourth is ignored. An empty array is still
  // a colour, black, whereas null or a text takes the colour away.
  const std::vector<Case> cases = {
      {Json{300, -5, 12.5}, davud_model::Rgb{255, 0, 0}}, {Json{10}, davud_model::Rgb{10, 0, 0}},
      {Json::array(), davud_model::Rgb{0, 0, 0}},          {Json{1, 2, 3, 4}, davud_model::Rgb{1, 2, 3}},
      {Json{"7", 8, 9}, davud_model::Rgb{0, 8, 9}},        {Json(nullptr), std::nullopt},
      {Json("red"), std::nullopt},
  };
  for (const Case& c : cases) {
    // Starts from a colour no row expects, so a run that changed nothing would fail in every row.
    clip_mut(a).color = davud_model::Rgb{9, 9, 9};
    EXPECT_EQ(run("clip.color", Json{{"clip", a.value}, {"color", c.color}}), Json::object());
    EXPECT_EQ(clip(a).color, c.expected) << c.color.dump();
  }
}

// ---- rendering the clip level ----

class ClipLevelRender : public ClipAttributes {
 protected:
  ClipLevelRender() { load_audio(tone); }
};

TEST_F(ClipLevelRender, SixDecibelsEqualSoxGain) {
  const ClipId a = add_clip_at_level(kA, 4'000, 24'000, 6.0F);
  // The clip starts 1000 frames into its source, so a render that ignored the offset would not
  // match sox below.
  clip_mut(a).content = davud_model::clip::AudioContent{kSource, 1'000};
  clip_mut(a).fade_in.len = 480;
  const std::size_t before = source_count();

  EXPECT_EQ(run("clip.level_render", clips({a})), (Json{{"rendered", 1}}));
  ASSERT_EQ(source_count(), before + 1);
  const auto& made = engine.session().sources.back();
  EXPECT_EQ(made.name, "clip " + std::to_string(a.value) + "_gain");
  EXPECT_TRUE(made.unsaved);
  // The clip now plays the new source from its first frame. Its level must go back to 0 dB, since
  // the gain is already in the audio and would otherwise be applied twice.
  EXPECT_EQ(clip(a).audio_source(), made.id);
  EXPECT_EQ(std::get<davud_model::clip::AudioContent>(clip(a).content).offset, 0);
  EXPECT_EQ(clip(a).gain_db, 0.0F);
  EXPECT_EQ(clip(a).stretch, 1.0);
  EXPECT_EQ(clip(a).fade_in.len, 480);  // fades stay on the clip, not in the audio
  EXPECT_EQ(clip(a).start, 4'000);
  EXPECT_EQ(clip(a).length, 24'000);

  // sox gets the same stretch of the original, 24000 frames from frame 1000, without the fade. The
  // match therefore also shows that the fade was left out of the printed audio.
  const Channels expected = sox_judge::through_sox(source_audio(1'000, 24'000), kRate, "gain 6");
  EXPECT_LT(sox_judge::max_difference(audio_of(a), expected), 2e-6);
}

TEST_F(ClipLevelRender, EnvelopeIsPrintedAndOtherClipsOfTheSourceKeepIt) {
  // Two points at the same level, on the first and the last of the 4800 frames, make a flat
  // envelope, so every frame gets the same factor.
  const ClipId a = add_clip_at_level(kA, 0, 4'800, 0.0F, {{0, -6.0F}, {4'799, -6.0F}});
  const ClipId b = add_clip(kB, 0, 4'800);
  run("clip.level_render", clips({a}));
  EXPECT_TRUE(clip(a).gain_env.empty());
  // Both clips began on the same source. Rendering adds a new one for the clip given and leaves
  // the shared audio alone, so the other clip sounds as before.
  EXPECT_EQ(clip(b).audio_source(), kSource);
  const Channels printed = audio_of(a);
  // -6 dB is a factor of about 0.501, not exactly a half, so it is worked out here and not written
  // as 0.5.
  const float half = std::pow(10.0F, -6.0F / 20.0F);
  for (const std::int64_t f : {0, 100, 2'400, 4'799}) EXPECT_NEAR(printed[0][f], tone(f, 0) * half, 1e-6) << f;
}

TEST_F(ClipLevelRender, SkipsWhatIsNotAudioAndCountsRendered) {
  const ClipId a = add_clip(kA, 0, 1'000);
  const ClipId midi = put_clip(kM, Clip::midi(engine.session_mut().new_clip_id(), "notes", 0, 1'000, {}));
  // Of the three ids only the audio clip counts. It is rendered even though it has no gain to
  // print, and the MIDI clip and the unknown id are passed over without a refusal.
  EXPECT_EQ(run("clip.level_render", Json{{"clips", Json{a.value, midi.value, 777777}}}), (Json{{"rendered", 1}}));
  EXPECT_EQ(clip(midi).gain_db, 0.0F);
}

TEST_F(ClipLevelRender, AMutedClipIsPrintedAsItWouldSoundAndStaysMuted) {
  const ClipId a = add_clip_at_level(kA, 0, 2'000, 6.0F);
  clip_mut(a).muted = true;
  run("clip.level_render", clips({a}));
  EXPECT_TRUE(clip(a).muted);
  const Channels printed = audio_of(a);
  // Compares with the tone at 6 dB, about 1.995 times as loud; a render that obeyed the mute would
  // give silence here.
  EXPECT_NEAR(printed[1][700], tone(700, 1) * std::pow(10.0F, 6.0F / 20.0F), 1e-6);
}

TEST_F(ClipLevelRender, ClipEffectsPrintedAreDroppedBypassedOnesStay) {
  const ClipId a = add_clip(kA, 0, 2'000), b = add_clip(kB, 0, 2'000), c = add_clip(kA, 3'000, 100);
  auto& values = edit_mut().values;
  // All three clips get the same effect value, stored under their own id. They differ in that b is
  // bypassed and c is not passed to the command.
  values["clip_fx." + std::to_string(a.value) + ".gain_db"] = -6.0;
  values["clip_fx." + std::to_string(b.value) + ".gain_db"] = -6.0;
  values["clip_fx." + std::to_string(c.value) + ".gain_db"] = -6.0;
  edit_mut().set_flag("clip_fx.bypass." + std::to_string(b.value), true);
  run("clip.level_render", clips({a, b}));
  // The effect on a is now part of the audio, so its setting has to go or it would be heard twice.
  // The one on b was not printed and must stay together with its bypass flag, ready to be switched
  // on again.
  EXPECT_FALSE(edit().values.contains("clip_fx." + std::to_string(a.value) + ".gain_db"));
  EXPECT_TRUE(edit().values.contains("clip_fx." + std::to_string(b.value) + ".gain_db"));
  EXPECT_TRUE(edit().flag("clip_fx.bypass." + std::to_string(b.value)));
  EXPECT_TRUE(edit().values.contains("clip_fx." + std::to_string(c.value) + ".gain_db"));
}

TEST_F(ClipLevelRender, TooLongOnTheThirdClipLeavesNothingRendered) {
  const ClipId a = add_clip(kA, 0, 1'000), b = add_clip(kB, 0, 1'000);
  // Stereo: 2^29 samples over two channels.
  const std::int64_t limit = (std::int64_t{1} << 29) / 2;
  // One frame over the limit, and last in the list, so two clips that could be rendered come
  // before the refusal.
  const ClipId c = add_clip(kA, 10'000, limit + 1);
  clip_mut(c).name = "long";
  EXPECT_EQ(fail("clip.level_render", clips({a, b, c})),
            bad("clip.level_render", "`long` is too long to render (at most 5592 s)"));
  // The first two clips still point at the original source: the command renders all the clips or
  // none.
  EXPECT_EQ(clip(a).audio_source(), kSource);
  EXPECT_EQ(clip(b).audio_source(), kSource);
}

}  // namespace clip_attributes_test
