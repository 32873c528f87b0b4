// A channel's and a send's surround panner through Engine::execute: which
// tracks take part, where a new panner starts, how values are repaired, and
// the refusals of the send command.

#include <gtest/gtest.h>

#include <limits>

#include "surround_fixture.h"

namespace surround_panner_test {

using namespace surround_fixture;

// Sends `mix.surround_pan` to the engine and compares the panner stored on the strip, and often
// the JSON answer, with one built by `pan_of`. `on` turns track indices into the ids the command
// takes. The defaults of `pan_of` equal a new centred panner, so an expectation spells out just
// what a case moves. A channel without a panner gets a starting one, and then the given fields are
// laid over it.
class SurroundPanTest : public SurroundTest {};

// Tracks that cannot take part are passed over without an error: three are named, one entry comes
// back, and the other two strips stay without a panner.
TEST_F(SurroundPanTest, MasterAndVcaTracksAreSkippedWithoutAnEntry) {
  const std::size_t master = add(TrackKind::Master, ChannelFormat::stereo(), "Master");
  const std::size_t vca = add(TrackKind::Vca, ChannelFormat::mono(), "VCA");
  const Json result = run("mix.surround_pan", on({0, master, vca}, {{"x", 0.5}}));
  ASSERT_EQ(result["tracks"].size(), 1U);
  EXPECT_EQ(result["tracks"][0]["track"], track(0).value);
  EXPECT_EQ(result["tracks"][0]["surround"], panner(pan_of(0.5F)));
  EXPECT_EQ(strip(0).surround, pan_of(0.5F));
  EXPECT_FALSE(strip(master).surround.has_value());
  EXPECT_FALSE(strip(vca).surround.has_value());
}

TEST_F(SurroundPanTest, NewPannerStartsFromTheMonoPanOnlyForOneValuedPanLists) {
  const std::size_t mono = add(TrackKind::Audio, ChannelFormat::mono(), "M");
  strip_mut(mono).pan = {-0.4F};
  // The mono track is named first although its index is higher, and the answer keeps that order.
  // Its single pan value -0.4 becomes x, then the given y of 0 replaces the default 1.
  const Json result = run("mix.surround_pan", on({mono, 0}, {{"y", 0}}));
  ASSERT_EQ(result["tracks"].size(), 2U);
  EXPECT_EQ(result["tracks"][0]["track"], track(mono).value);
  EXPECT_EQ(strip(mono).surround, pan_of(-0.4F, 0.0F));
  EXPECT_EQ(strip(0).surround, pan_of(0.0F, 0.0F));  // stereo pan list: x starts centred
}

TEST_F(SurroundPanTest, NonFiniteOrOutOfRangeMonoPanStartsRepaired) {
  const std::size_t mono = add(TrackKind::Audio, ChannelFormat::mono(), "M");
  // A finite value is clamped, so 3 becomes 1. NaN and infinity fall back to the centre, so minus
  // infinity gives 0 and not -1.
  for (const auto& [pan, x] : std::vector<std::pair<float, float>>{
           {std::numeric_limits<float>::quiet_NaN(), 0.0F}, {3.0F, 1.0F}, {-std::numeric_limits<float>::infinity(), 0.0F}}) {
    strip_mut(mono).pan = {pan};
    // Without this, the second round would start from the panner stored by the first and the mono
    // pan would not be read.
    strip_mut(mono).surround.reset();
    run("mix.surround_pan", on({mono}));
    EXPECT_EQ(strip(mono).surround, pan_of(x)) << pan;
  }
}

TEST_F(SurroundPanTest, FieldsAreClampedOrFallBackAndOtherTypesAreIgnored) {
  struct Case {
    Json fields;
    SurroundPan expected;
  };
  // Finite values are clamped to the field's range: x of 7 gives 1, and `lfe_db` of 20 gives 12. A
  // number too large for a float takes the field's fallback instead, which is why `center` of
  // -1e300 ends at 100 and not at the lower bound 0. Strings, booleans and null leave the field at
  // its start. Several results equal the default panner, such as `lfe_db` of -200 clamped to -144.
  const std::vector<Case> cases = {
      {{{"x", 7}}, pan_of(1.0F)},
      {{{"x", -7.5}}, pan_of(-1.0F)},
      {{{"y", -3}}, pan_of(0.0F, -1.0F)},
      {{{"z", -1}}, pan_of(0.0F)},
      {{{"z", 0.25}, {"divergence", 2}}, pan_of(0.0F, 1.0F, 0.25F, 1.0F)},
      {{{"lfe_db", -200}}, pan_of(0.0F)},
      {{{"lfe_db", 20}}, pan_of(0.0F, 1.0F, 0.0F, 0.0F, 100.0F, 12.0F)},
      {{{"center", 1e300}}, pan_of(0.0F)},  // finite double, infinite float: fallback 100
      {{{"center", -1e300}}, pan_of(0.0F)},
      {{{"center", 40}}, pan_of(0.0F, 1.0F, 0.0F, 0.0F, 40.0F)},
      {{{"center", 250}}, pan_of(0.0F)},
      {{{"y", 1e300}}, pan_of(0.0F)},  // fallback 1
      {{{"x", "0.5"}}, pan_of(0.0F)},
      {{{"x", true}, {"y", nullptr}}, pan_of(0.0F)},
  };
  for (const Case& c : cases) {
    reset();
    const Json result = run("mix.surround_pan", on({0}, c.fields));
    EXPECT_EQ(strip(0).surround, c.expected) << c.fields.dump();
    EXPECT_EQ(result["tracks"][0]["surround"], panner(c.expected)) << c.fields.dump();
  }
}

// With a panner already present, the defaults play no part: z goes from 0.5 to 1 and the other
// five values are kept.
TEST_F(SurroundPanTest, ChangesStartFromTheChannelsOwnPanner) {
  strip_mut(0).surround = pan_of(0.3F, -0.2F, 0.5F, 0.1F, 50.0F, -10.0F);
  run("mix.surround_pan", on({0}, {{"z", 1}}));
  EXPECT_EQ(strip(0).surround, pan_of(0.3F, -0.2F, 1.0F, 0.1F, 50.0F, -10.0F));
}

TEST_F(SurroundPanTest, CenterIsStoredInPercent) {
  run("mix.surround_pan", on({0}, {{"center", 75}}));
  EXPECT_EQ(strip(0).surround->center, 75.0F);
}

// `clear` wins over the x in the same call. Track 1 had no panner, yet it still counts as handled
// and gets an entry.
TEST_F(SurroundPanTest, ClearAnswersNullForEveryHandledTrack) {
  strip_mut(0).surround = pan_of(0.5F);
  const Json result = run("mix.surround_pan", on({0, 1}, {{"clear", true}, {"x", 1}}));
  ASSERT_EQ(result["tracks"].size(), 2U);
  for (const Json& entry : result["tracks"]) EXPECT_TRUE(entry["surround"].is_null());
  EXPECT_FALSE(strip(0).surround.has_value());
  EXPECT_FALSE(strip(1).surround.has_value());
}

// Any value but true is passed over, so this runs as a change without fields and stores the
// starting panner.
TEST_F(SurroundPanTest, ClearMustBeTheBooleanTrue) {
  run("mix.surround_pan", on({0}, {{"clear", "yes"}}));
  EXPECT_EQ(strip(0).surround, pan_of(0.0F));
}

TEST_F(SurroundPanTest, SelectedTracksAreTheTargetWhenNoneAreNamed) {
  engine.session_mut().edit.selected_tracks = {track(2)};
  run("mix.surround_pan", {{"x", -1}});
  EXPECT_EQ(strip(2).surround, pan_of(-1.0F));
  EXPECT_FALSE(strip(0).surround.has_value());
}

// Without tracks or a selection the command is refused as unavailable, before its parameters
// matter. One unknown id refuses the whole call, even though a valid track stands before it. The
// send command words its unknown track differently.
TEST_F(SurroundPanTest, NoTargetOrAnUnknownTrackIsRefusedAndChangesNothing) {
  EXPECT_EQ(fail("mix.surround_pan", {{"x", 1}}), "`mix.surround_pan` is not available: nothing is selected");
  EXPECT_EQ(fail("mix.surround_pan", {{"tracks", {track(0).value, 999}}, {"x", 1}}),
            bad("mix.surround_pan", "unknown track 999"));
  EXPECT_EQ(fail("mix.send_surround_pan", {{"track", 999}, {"slot", 0}}),
            bad("mix.send_surround_pan", "no track with id 999"));
}

TEST_F(SurroundPanTest, UndoPutsThePannerBack) {
  settle();
  run("mix.surround_pan", on({0}, {{"x", 0.5}}));
  ASSERT_TRUE(engine.undo());
  // The strip goes back to having no panner, which is not the same as a centred one.
  EXPECT_FALSE(strip(0).surround.has_value());
}

class SendSurroundPanTest : public SurroundTest {};

TEST_F(SendSurroundPanTest, SlotSpellingsAddressSlotTwo) {
  const BusId bus = add_bus("Rev");
  occupy(0, 2, bus);
  // Letters count from a = 0, so C is slot 2. Case and surrounding spaces do not matter, and a
  // string may hold the number with or without a plus sign.
  for (const Json& slot : {Json("C"), Json(" c "), Json(2), Json("+2"), Json("2")}) {
    const Json result = run("mix.send_surround_pan", on({0}, {{"slot", slot}, {"x", 0.25}}));
    EXPECT_EQ(result["slot"], 2) << slot.dump();
    EXPECT_EQ(result["track"], track(0).value);
    EXPECT_EQ(result["surround"], panner(pan_of(0.25F))) << slot.dump();
  }
}

TEST_F(SendSurroundPanTest, BadSlotsAreRefused) {
  const BusId bus = add_bus("Rev");
  // Slot 2 holds a send so that 2.0 and "2.5" are refused for their form and not because the slot
  // is empty. 10 and "k" lie one past the last slot in either spelling, and an absent or null slot
  // gets the same message.
  occupy(0, 2, bus);
  const std::string message = bad("mix.send_surround_pan", "`slot` must be 0..9 or a..j");
  for (const Json& params : {on({0}, {{"slot", 10}}), on({0}, {{"slot", "k"}}), on({0}, {{"slot", -1}}),
                             on({0}, {{"slot", 2.0}}), on({0}, {{"slot", "2.5"}}), on({0}),
                             on({0}, {{"slot", nullptr}})}) {
    EXPECT_EQ(fail("mix.send_surround_pan", params), message) << params.dump();
  }
}

// The letter itself is readable, so this passes the slot check and fails on the missing send.
TEST_F(SendSurroundPanTest, EmptySlotIsRefused) {
  EXPECT_EQ(fail("mix.send_surround_pan", on({0}, {{"slot", "a"}, {"x", 1}})),
            bad("mix.send_surround_pan", "empty send slot"));
}

TEST_F(SendSurroundPanTest, ClearOnAnOccupiedSlotAnswersNull) {
  // `occupy` returns a reference to the send stored in the strip, so the assignment changes the
  // session and not a copy.
  occupy(0, 1, add_bus("Rev")).surround = pan_of(0.5F);
  const Json result = run("mix.send_surround_pan", on({0}, {{"slot", 1}, {"clear", true}}));
  EXPECT_TRUE(result["surround"].is_null());
  EXPECT_FALSE(strip(0).sends[1]->surround.has_value());
  // Clearing removes the panner inside the send; the slot stays occupied.
  EXPECT_TRUE(strip(0).sends[1].has_value());
}

TEST_F(SendSurroundPanTest, StartPannerFollowsTheMainPanOrTheSendsOwn) {
  struct Case {
    bool follow_main_pan;
    std::optional<SurroundPan> own;
    SurroundPan expected;  // after setting z to 0.5
  };
  // The send's own panner wins whatever `follow_main_pan` says. Without one, the flag chooses
  // between the channel's panner and the send's pan, and the latter fills x alone, leaving y at 1.
  const std::vector<Case> cases = {
      {true, std::nullopt, pan_of(-0.6F, 0.2F, 0.5F)},           // the channel's panner
      {false, std::nullopt, pan_of(0.75F, 1.0F, 0.5F)},          // the send's stereo pan
      {false, pan_of(0.1F, -1.0F), pan_of(0.1F, -1.0F, 0.5F)},   // its own panner
      {true, pan_of(0.1F, -1.0F), pan_of(0.1F, -1.0F, 0.5F)},
  };
  for (const Case& c : cases) {
    reset();
    strip_mut(0).surround = pan_of(-0.6F, 0.2F);
    SendSlot& send = occupy(0, 0, add_bus("Rev"));
    send.follow_main_pan = c.follow_main_pan;
    send.pan = 0.75F;
    send.surround = c.own;
    run("mix.send_surround_pan", on({0}, {{"slot", "a"}, {"z", 0.5}}));
    EXPECT_EQ(strip(0).sends[0]->surround, c.expected) << c.follow_main_pan;
    // The channel's panner is read as a starting point and must not be written.
    EXPECT_EQ(strip(0).surround, pan_of(-0.6F, 0.2F));
  }
}

// Following falls through to the channel's one-valued pan list when it has no panner: 0.5 becomes
// x. The channel gains no panner of its own from this.
TEST_F(SendSurroundPanTest, FollowingSendOfAChannelWithoutPannerStartsFromItsMonoPan) {
  const std::size_t mono = add(TrackKind::Audio, ChannelFormat::mono(), "M");
  strip_mut(mono).pan = {0.5F};
  occupy(mono, 3, add_bus("Rev"));
  run("mix.send_surround_pan", on({mono}, {{"slot", 3}}));
  EXPECT_EQ(strip(mono).sends[3]->surround, pan_of(0.5F));
  EXPECT_FALSE(strip(mono).surround.has_value());
}

// First means first in the given list, not the lowest index. Track 0 has no send in slot 0, so
// choosing it would end in a refusal.
TEST_F(SendSurroundPanTest, FirstOfTheTracksIsTheTarget) {
  occupy(1, 0, add_bus("Rev"));
  run("mix.send_surround_pan", on({1, 0}, {{"slot", 0}, {"x", 1}}));
  EXPECT_EQ(strip(1).sends[0]->surround, pan_of(1.0F));
}

}  // namespace surround_panner_test
