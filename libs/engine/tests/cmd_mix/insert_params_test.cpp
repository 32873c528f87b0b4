// Insert parameters one by one and all at once, and the key input of
// compressors and gates, through Engine::execute.

#include <gtest/gtest.h>

#include "mix_fixture.h"

namespace mix_insert_params_test {

using namespace mix_fixture;
using davud_model::mixer::Insert;

// Checks the commands that write an insert's parameters and its key input, on a compressor and an
// equalizer that the constructor puts straight into the session. Commands go through `run` when
// they should succeed and `fail` when they should be refused; `comp` then reads the stored
// compressor back. The single and the bulk command share the clamping but differ in their
// messages. The key tests build on the same fixture and add tracks of other kinds, or gates on
// several tracks, to reach the refusals.
class MixInsertParams : public MixTest {
 protected:
  // A compressor in slot a of track A and an equalizer in slot b.
  MixInsertParams() {
    // A new insert starts with an empty parameter map, which the drag test relies on when it
    // undoes back to nothing.
    strip_mut(0).inserts[0] = Insert::create("compressor");
    strip_mut(0).inserts[1] = Insert::create("eq_7band");
  }
  // Dereferences the slot without a check, so slot 0 must stay filled in tests that call it.
  const Insert& comp() const { return *strip(0).inserts[0]; }
};

TEST_F(MixInsertParams, OneParameterIsClampedIntoItsRange) {
  struct Case {
    Json value;
    float stored;
  };
  // `ratio` runs from 1 to 100. The two 1e300 rows do not fit a float, so the value has to be
  // clamped as a double before it is narrowed.
  const std::vector<Case> cases = {{1000, 100.0F}, {0, 1.0F}, {2.5, 2.5F}, {-1e300, 1.0F}, {1e300, 100.0F}};
  for (const Case& c : cases) {
    // The slot is given as a letter here and as a number below; "a" and 0 name the same slot.
    EXPECT_EQ(run("mix.insert_param", on({0}, {{"slot", "a"}, {"param", "ratio"}, {"value", c.value}})),
              (Json{{"value", c.stored}}));
    EXPECT_EQ(comp().params.at("ratio"), c.stored);
  }
}

TEST_F(MixInsertParams, OneParameterRefusals) {
  struct Case {
    Json params;
    std::string message;
  };
  // Ids are matched case by case, so `Ratio` is unknown, and a number written as a string is
  // refused, not converted.
  const std::vector<Case> cases = {
      {on({0}, {{"slot", 0}, {"value", 1}}), "`param` required"},
      {on({0}, {{"slot", 0}, {"param", "ratio"}, {"value", "2"}}), "`value` must be a number"},
      {on({0}, {{"slot", 0}, {"param", "ratio"}}), "`value` must be a number"},
      {on({0}, {{"slot", 5}, {"param", "ratio"}, {"value", 2}}), "empty slot"},
      {on({0}, {{"slot", 0}, {"param", "Ratio"}, {"value", 2}}), "`compressor` has no parameter `Ratio`"},
      {on({0}, {{"param", "ratio"}, {"value", 2}}), "`slot` must be 0..9 or a..j"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fail("mix.insert_param", c.params), bad("mix.insert_param", c.message)) << c.params.dump();
  }
  // The slot is filled, but its plug-in has no description to check a parameter against, so this
  // is neither an empty slot nor an unknown parameter.
  strip_mut(1).inserts[0] = Insert::create("au:gone");
  EXPECT_EQ(fail("mix.insert_param", on({1}, {{"slot", 0}, {"param", "x"}, {"value", 2}})),
            bad("mix.insert_param", "unknown plugin"));
}

TEST_F(MixInsertParams, ADragOfMergedStepsIsOneUndoStep) {
  settle();
  for (int step = 0; step < 100; ++step) {
    const Json params = on({0}, {{"slot", 0}, {"param", "threshold"}, {"value", -0.5 * step}});
    // The shared merge key folds the 100 calls into one history entry; plain `execute` takes no
    // such key.
    ASSERT_TRUE(engine.execute_merged("mix.insert_param", params, "knob:threshold").has_value());
  }
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"Set Plugin Parameter"}));
  // The last step wins: -0.5 * 99 = -49.5.
  EXPECT_EQ(comp().params.at("threshold"), -49.5F);
  // One undo goes back to before the whole drag, where no threshold was stored at all.
  ASSERT_TRUE(engine.undo());
  EXPECT_TRUE(comp().params.empty());
}

TEST_F(MixInsertParams, SeveralParametersAllOrNone) {
  // The answer counts the parameters given, clamped ones included: 200 is stored as 100 and still
  // counts.
  EXPECT_EQ(run("mix.insert_params", on({0}, {{"slot", 0}, {"params", {{"ratio", 200}, {"knee", 3}}}, {"preset", "Glue"}})),
            (Json{{"set", 2}}));
  EXPECT_EQ(comp().params, (std::map<std::string, float>{{"knee", 3.0F}, {"ratio", 100.0F}}));
  EXPECT_EQ(comp().preset, "Glue");
  // An empty object is valid: nothing is set, yet the preset name is still taken over.
  EXPECT_EQ(run("mix.insert_params", on({0}, {{"slot", 0}, {"params", Json::object()}, {"preset", "Empty"}})),
            (Json{{"set", 0}}));
  EXPECT_EQ(comp().preset, "Empty");
  // A preset that is not a string is ignored without an error, and the old name stays.
  EXPECT_EQ(run("mix.insert_params", on({0}, {{"slot", 0}, {"params", Json::object()}, {"preset", 3}})),
            (Json{{"set", 0}}));
  EXPECT_EQ(comp().preset, "Empty");
}

TEST_F(MixInsertParams, SeveralParametersRefusals) {
  struct Case {
    Json params;
    std::string message;
  };
  // Names are listed in alphabetical order, whatever order they were given in. Unknown names are
  // reported before bad values: in the second row `knee` is not numeric either, but only `zeta` is
  // named.
  const std::vector<Case> cases = {
      {on({0}, {{"slot", 0}, {"params", {{"zeta", 1}, {"alpha", 1}}}}), "`compressor` has no parameter(s): alpha, zeta"},
      {on({0}, {{"slot", 0}, {"params", {{"knee", "soft"}, {"zeta", 1}}}}), "`compressor` has no parameter(s): zeta"},
      {on({0}, {{"slot", 0}, {"params", {{"ratio", "2"}, {"knee", nullptr}, {"attack", 1}}}}),
       "parameter(s) need a numeric value: knee, ratio"},
      {on({0}, {{"slot", 0}, {"params", Json::array()}}), "`params` must be an object"},
      {on({0}, {{"slot", 9}, {"params", Json::object()}}), "empty slot"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fail("mix.insert_params", c.params), bad("mix.insert_params", c.message)) << c.params.dump();
  }
}

// Inherits the compressor in slot 0, which takes a key, and the equalizer in slot 1, which does
// not.
class MixInsertKey : public MixInsertParams {};

TEST_F(MixInsertKey, SetsAndClearsTheKeyOfACompressor) {
  // The key may be given by name, but the insert stores the track's id.
  EXPECT_EQ(run("mix.insert_key", on({0}, {{"slot", 0}, {"key", "B"}})),
            (Json{{"key", track(1).value}, {"key_name", "B"}}));
  EXPECT_EQ(comp().key, track(1));
  // Only an explicit null clears the key; leaving `key` out is refused, as the next test shows.
  EXPECT_EQ(run("mix.insert_key", on({0}, {{"slot", 0}, {"key", nullptr}})), (Json{{"key", nullptr}, {"key_name", nullptr}}));
  EXPECT_FALSE(comp().key.has_value());
}

TEST_F(MixInsertKey, RefusesWhatCannotBeAKey) {
  const TrackId aux = add_track(TrackKind::Aux, "Aux");
  const TrackId master = add_track(TrackKind::Master, "Master");
  // The master needs a module that could otherwise take a key, so that the refusal comes from the
  // kind of track.
  engine.session_mut().tracks.mut(*engine.session().track_index(master)).mixer.inserts[0] =
      Insert::create("compressor");
  const TrackId idle = add_track(TrackKind::Audio, "Idle");
  // Audio is a permitted kind, so this track can be refused only for being inactive.
  engine.session_mut().tracks.mut(*engine.session().track_index(idle)).inactive = true;
  struct Case {
    Json params;
    std::string message;
  };
  const std::string not_a_key = "the key has to be an audio, instrument or MIDI track in use";
  // The equalizer refuses even a null key, so clearing is no way round the check on the module.
  const std::vector<Case> cases = {
      {on({0}, {{"slot", 0}}), "`key` required: a track, or null for the module's own signal"},
      {on({0}, {{"slot", 0}, {"key", "Nobody"}}), "no track named `Nobody`"},
      {on({0}, {{"slot", 0}, {"key", "A"}}), "a module already listens to its own track"},
      {on({0}, {{"slot", 0}, {"key", aux.value}}), not_a_key},
      {on({0}, {{"slot", 0}, {"key", "Idle"}}), not_a_key},
      {{{"track", master.value}, {"slot", 0}, {"key", "A"}}, "the modules of a master fader take no key input"},
      {on({0}, {{"slot", 1}, {"key", "B"}}), "this module takes no key input (Diro Zovidazudu and Zova Vuro do)"},
      {on({0}, {{"slot", 1}, {"key", nullptr}}), "this module takes no key input (Diro Zovidazudu and Zova Vuro do)"},
      {on({0}, {{"slot", 4}, {"key", "B"}}), "empty slot"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fail("mix.insert_key", c.params), bad("mix.insert_key", c.message)) << c.params.dump();
  }
}

TEST_F(MixInsertKey, RefusesCirclesAndLongChains) {
  const std::string circle = "that would make the tracks listen to one another in a circle, or more than three in a row";
  add_track(TrackKind::Audio, "D");
  // The loop needs a fourth track, which is why D is added first. Slot 2 is free on A, whose slots
  // 0 and 1 the fixture fills.
  for (std::size_t i = 0; i < 4; ++i) strip_mut(i).inserts[2] = Insert::create("expander_gate");
  run("mix.insert_key", on({1}, {{"slot", 2}, {"key", "A"}}));
  // B already listens to A, so A listening to B would close a circle of two.
  EXPECT_EQ(fail("mix.insert_key", on({0}, {{"slot", 2}, {"key", "B"}})), bad("mix.insert_key", circle));
  // Clearing B's key removes the link, so the same request that was just refused goes through on
  // the next line.
  run("mix.insert_key", {{"track", "B"}, {"slot", 2}, {"key", nullptr}});
  run("mix.insert_key", on({0}, {{"slot", 2}, {"key", "B"}}));
  run("mix.insert_key", on({1}, {{"slot", 2}, {"key", "C"}}));
  // A listens to B and B to C, which makes three in a row. C listening to D would make four, with
  // no circle involved.
  EXPECT_EQ(fail("mix.insert_key", on({2}, {{"slot", 2}, {"key", "D"}})), bad("mix.insert_key", circle));
}

}  // namespace mix_insert_params_test
