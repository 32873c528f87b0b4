// Clip chains, regrouping and removing loops through Engine::execute.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clip_fixture.h"

namespace clip_chain_test {

using namespace clip_fixture;  // NOLINT

// Exercises the per-clip effect settings, regrouping and the removal of loops. Each test places
// clips, runs a command on their ids, then compares the answer with the clips and the edit state.
// Effect settings and bypass flags are held in the edit state under keys that contain the clip id,
// not in the clip, so a test can plant them there before a command runs.
class ClipChain : public ClipTest {
 protected:
  ClipChain() : ClipTest(split_fade_session()) {}

  // For clip 12 and `gain` this is "clip_fx.12.gain". The bypass flag has its word before the id,
  // "clip_fx.bypass.12", so a parameter named `bypass` would not collide with it.
  std::string fx(ClipId id, std::string_view name) const { return "clip_fx." + std::to_string(id.value) + "." + std::string(name); }
  std::string bypass(ClipId id) const { return "clip_fx.bypass." + std::to_string(id.value); }
  Json ids(const std::vector<ClipId>& list) const {
    Json out = Json::array();
    for (const ClipId id : list) out.push_back(id.value);
    return out;
  }
  std::vector<ClipId> order(std::size_t index) const {
    std::vector<ClipId> out;
    for (const Clip& c : track_at(index).clips()) out.push_back(c.id);
    return out;
  }
  // The clip at 0 of length 1000 looped with clip.loop `params`: every clip of the track.
  std::vector<ClipId> looped(const Json& params) {
    // The track must be empty before this call: the result is the whole track, and callers take
    // its first entry for the original clip.
    const ClipId first = add_clip(kA, 0, 1'000);
    Json call = params;
    call["clip"] = first.value;
    run("clip.loop", call);
    return order(kA);
  }
};

TEST_F(ClipChain, SettingsAreStoredPerClipAndKept) {
  const ClipId a = add_clip(kA, 0, 100), b = add_clip(kB, 0, 100);
  // The gain of 40 is limited to 24. The text under `name` is dropped without an error, so 2
  // parameters are counted, not 3.
  EXPECT_EQ(run("clip.effects_set", Json{{"clips", ids({a, b})}, {"params", Json{{"gain", 40}, {"drive", 0.3}, {"name", "x"}}}}),
            (Json{{"clips", 2}, {"params", 2}}));
  for (const ClipId id : {a, b}) {
    EXPECT_EQ(edit().values.at(fx(id, "gain")), 24.0);
    EXPECT_EQ(edit().values.at(fx(id, "drive")), 0.3);
  }
  // A second call merges into the stored settings: `drive` is replaced and `gain` stays. The
  // 70-letter name is cut to 64.
  run("clip.effects_set", Json{{"clips", ids({a})}, {"params", Json{{"drive", 0.5}, {std::string(70, 'n'), 1}}}});
  EXPECT_EQ(edit().values.at(fx(a, "gain")), 24.0);
  EXPECT_EQ(edit().values.at(fx(a, "drive")), 0.5);
  EXPECT_TRUE(edit().values.contains(fx(a, std::string(64, 'n'))));
  for (const Json& wrong : {Json::array({1, 2}), Json(3), Json(nullptr)}) {
    EXPECT_EQ(fail("clip.effects_set", Json{{"clips", ids({a})}, {"params", wrong}}),
              bad("clip.effects_set", "`params` must be an object of numbers"));
  }
}

TEST_F(ClipChain, BypassSwitchesAsOne) {
  const ClipId a = add_clip(kA, 0, 100), b = add_clip(kB, 0, 100);
  EXPECT_EQ(run("clip.effects_bypass", Json{{"clips", ids({a})}}), (Json{{"bypass", true}, {"clips", 1}}));
  // Without `value` the call switches the clips as a group: with `a` on and `b` off both go on,
  // and only when all are on does the next call turn them off.
  EXPECT_EQ(run("clip.effects_bypass", Json{{"clips", ids({a, b})}}), (Json{{"bypass", true}, {"clips", 2}}));
  EXPECT_TRUE(edit().flag(bypass(a)) && edit().flag(bypass(b)));
  EXPECT_EQ(run("clip.effects_bypass", Json{{"clips", ids({a, b})}})["bypass"], false);
  EXPECT_FALSE(edit().flag(bypass(a)) || edit().flag(bypass(b)));
  // `a` is off by now, so a switch would turn it on; the explicit `value` wins.
  EXPECT_EQ(run("clip.effects_bypass", Json{{"clips", ids({a})}, {"value", false}})["bypass"], false);
  EXPECT_EQ(fail("clip.effects_bypass", Json{{"clips", Json::array()}}), bad("clip.effects_bypass", "select a clip"));
}

TEST_F(ClipChain, RenderClearsSettingsOfEveryTarget) {
  load_audio(tone);
  const ClipId a = add_clip(kA, 0, 2'000);
  const ClipId midi = put_clip(kM, Clip::midi(engine.session_mut().new_clip_id(), "notes", 0, 1'000, {}));
  for (const ClipId id : {a, midi}) {
    edit_mut().values[fx(id, "gain")] = -6.0;
    edit_mut().set_flag(bypass(id), true);
  }
  // The MIDI clip has no audio to render and is not counted, yet its settings are cleared too. The
  // audio clip counts as rendered although its bypass flag is on.
  EXPECT_EQ(run("clip.effects_render", Json{{"clips", ids({a, midi})}}), (Json{{"rendered", 1}}));
  for (const ClipId id : {a, midi}) {
    EXPECT_FALSE(edit().values.contains(fx(id, "gain")));
    EXPECT_FALSE(edit().flag(bypass(id)));
  }
  EXPECT_EQ(engine.session().source(*clip(a).audio_source())->name, clip(a).name + "_gain");
}

TEST_F(ClipChain, RegroupTakesTheMostCommonGroup) {
  struct Case {
    std::vector<std::optional<std::uint64_t>> groups;
    std::optional<std::uint64_t> expected;  // none: a new id
  };
  // Clips without a group have no vote, so none and 3 gives 3. The tie of 7 and 9 goes to 9, here
  // both the larger and the last. With no group at all a new id is taken.
  for (const Case& c : {Case{{7, 7, 9}, 7}, Case{{7, 9}, 9}, Case{{std::nullopt, std::nullopt}, std::nullopt},
                        Case{{std::nullopt, 3}, 3}}) {
    reset(split_fade_session());
    std::vector<ClipId> made;
    for (const auto group : c.groups) {
      made.push_back(add_clip(kA, 1'000 * static_cast<std::int64_t>(made.size()), 100));
      clip_mut(made.back()).group = group;
    }
    // Read after the clips are made and just before the call, so it is the id that a new group
    // must receive.
    const std::uint64_t next = engine.session().next_id;
    const Json answer = run("clip.regroup", Json{{"clips", ids(made)}});
    const std::uint64_t expected = c.expected.value_or(next);
    EXPECT_EQ(answer, (Json{{"clips", made.size()}, {"group", expected}}));
    for (const ClipId id : made) EXPECT_EQ(clip(id).group, expected);
  }
  const ClipId one = add_clip(kB, 0, 10);
  EXPECT_EQ(fail("clip.regroup", Json{{"clips", ids({one})}}), bad("clip.regroup", "select two or more clips"));
}

TEST_F(ClipChain, UnloopRemovesTheCopiesFromAnyMember) {
  struct Case {
    Json loop;
    std::size_t pick;  // which member the call names
    std::size_t copies;
  };
  for (const Case& c : {Case{Json::object(), 0, 3}, Case{Json::object(), 2, 3}, Case{Json{{"length", 2'500}}, 0, 2},
                        Case{Json{{"length", 2'500}}, 2, 2}}) {
    reset(split_fade_session());
    const std::vector<ClipId> chain = looped(c.loop);
    // The indexing below needs the full chain, so a wrong count has to stop the test here.
    ASSERT_EQ(chain.size(), c.copies + 1);
    edit_mut().selected_clips = chain;
    // Naming the original or a copy gives the same result: the first clip stays, and the removed
    // ones leave the selection. The survivor keeps its `loop_id`, which the flatten mode clears.
    EXPECT_EQ(run("clip.unloop", Json{{"clips", ids({chain[c.pick]})}}), (Json{{"copies", c.copies}, {"removed", true}}))
        << c.loop.dump() << " " << c.pick;
    EXPECT_EQ(order(kA), std::vector<ClipId>{chain[0]});
    EXPECT_EQ(edit().selected_clips, std::vector<ClipId>{chain[0]});
    EXPECT_TRUE(clip(chain[0]).loop_id.has_value());
  }
}

TEST_F(ClipChain, UnloopFlattenKeepsEveryClip) {
  const std::vector<ClipId> chain = looped(Json::object());
  for (const ClipId id : chain) clip_mut(id).group = 5;
  EXPECT_EQ(run("clip.unloop", Json{{"clips", ids({chain[1]})}, {"mode", "flatten"}}),
            (Json{{"copies", 3}, {"removed", false}}));
  EXPECT_EQ(order(kA), chain);
  for (const ClipId id : chain) {
    EXPECT_FALSE(clip(id).loop_id.has_value());
    EXPECT_FALSE(clip(id).group.has_value());
  }
}

TEST_F(ClipChain, ClipsPlacedEndToEndByHandFormAChain) {
  // Starts at 500, where `first` ends, with the same source and offset, which is enough to count
  // as its copy without any `loop_id` being set. `other` also follows without a gap, but its
  // offset of 200 keeps it out.
  const ClipId first = add_clip(kA, 0, 500, kSource, 100);
  const ClipId second = add_clip(kA, 500, 500, kSource, 100);
  const ClipId other = add_clip(kA, 1'000, 500, kSource, 200);  // another offset: no copy
  EXPECT_EQ(run("clip.unloop", Json{{"clips", ids({first})}}), (Json{{"copies", 1}, {"removed", true}}));
  EXPECT_EQ(order(kA), (std::vector<ClipId>{first, other}));
  (void)second;
}

TEST_F(ClipChain, UnloopRefusals) {
  const ClipId alone = add_clip(kA, 0, 100);
  EXPECT_EQ(fail("clip.unloop", Json{{"clips", ids({alone})}}), bad("clip.unloop", "the selection is not a looped clip"));
  // The mode is checked before the chain: the same lone clip now gets the message about the mode.
  EXPECT_EQ(fail("clip.unloop", Json{{"clips", ids({alone})}, {"mode", "delete"}}),
            bad("clip.unloop", "unknown mode `delete`"));
}

}  // namespace clip_chain_test
