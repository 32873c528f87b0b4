// Printing an insert into the selected audio through Engine::execute: what
// the new clips hold (judged by sox for the built-in gain), their names and
// places, the slot and its lanes leaving the track, and the refusals that
// leave the session as it was.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/dsp/registry.h"
#include "davud/engine/cmd/mix/readers.h"
#include "davud/model/insert.h"
#include "davud/model/source.h"
#include "mix_fixture.h"

namespace mix_insert_apply_test {

using namespace mix_fixture;
using davud_model::mixer::Insert;
using Channels = std::vector<std::vector<float>>;

// Runs `mix.insert_apply` on a track whose audio is a computed tone and compares the clips it
// makes with values worked out independently. The fixture registers a two-channel source and fills
// it; the tests then add named clips, put a gain into kSlot and select clips or a range. The
// command's answer lists the new clip ids, and `audio_of` follows such an id to its samples. The
// expected level comes from sox or from `tone` itself. Tests that call `reset` have to add and
// fill the source again before placing clips.
constexpr std::size_t kSlot = 2;
constexpr std::string_view kId = "mix.insert_apply";

// Two different tones, one per channel, well below full scale.
float tone(std::int64_t frame, std::size_t channel) {
  // A different pitch per channel makes swapped or mixed channels show up. At 0.25 the peak
  // reaches only about 0.5 after +6 dB, so clipping cannot hide an error.
  const double hz = channel == 0 ? 220.0 : 330.0;
  return static_cast<float>(0.25 * std::sin(2.0 * M_PI * hz * static_cast<double>(frame) / kRate));
}

class MixInsertApply : public MixTest {
 protected:
  MixInsertApply() {
    edit_fixture::add_source(engine.session_mut(), kSource, "take", 2, kSourceFrames);
    load_audio(tone);
  }

  // The built-in gain at `db` in kSlot of track A.
  void gain_insert(float db, bool bypass = false) {
    // Writes straight into the session without a command and replaces whatever the slot held.
    Insert made = Insert::create("gain");
    made.params["gain"] = db;
    made.bypass = bypass;
    strip_mut(0).inserts[kSlot] = std::move(made);
  }
  // `offset` is the source frame the clip starts playing from, so frame f of the clip is expected
  // to hold tone(offset + f).
  ClipId named_clip(std::int64_t start, std::int64_t length, std::string name, std::int64_t offset = 0) {
    const ClipId id = add_clip(0, start, length, kSource, offset);
    clip_mut(id).name = std::move(name);
    return id;
  }
  Json on_slot() const { return {{"track", track(0).value}, {"slot", kSlot}}; }

  // The decoded audio behind a clip.
  Channels audio_of(ClipId id) const {
    // Gives no channels when the clip has no audio source or the pool does not hold it, so callers
    // check the channel count before indexing.
    const auto source = clip(id).audio_source();
    if (!source) return {};
    const auto shared = engine.session().pool.get(*source);
    return shared ? shared->copy().channels : Channels{};
  }
  // Taken from the registry, so the expected clip names follow the plug-in's display name.
  static std::string label() { return davud_dsp::plugin_info("gain")->name; }
};

// sox's own `gain <db>` of the material, read back as floats.
Channels sox_gain(const Channels& in, double db) {
  // An absent sox counts as a failure, not a skip. The empty result then stops the caller at its
  // check of the channel count.
  if (std::system("command -v sox >/dev/null 2>&1") != 0) {
    // ADD_FAILURE is used because FAIL returns without a value and cannot stand in a function that
    // returns one.
    ADD_FAILURE() << "sox is needed to judge the printed audio";
    return {};
  }
  const std::string dir = davud_testing::scratch_dir();
  const std::string raw_in = dir + "/apply_in.f32";
  const std::string raw_out = dir + "/apply_out.f32";
  {
    // The enclosing block closes the file, which flushes it, before sox opens it.
    std::ofstream file(raw_in, std::ios::binary);
    // Samples are interleaved frame by frame: left 0, right 0, left 1, right 1. The first channel
    // sets the length, so there must be at least one and the others must not be shorter.
    for (std::size_t f = 0; f < in.front().size(); ++f) {
      for (const auto& channel : in) file.write(reinterpret_cast<const char*>(&channel[f]), sizeof(float));
    }
  }
  // Raw files carry no header, so sample type, rate and channel count have to be spelled out. The
  // 48000 here has to agree with the rate the tone was made at.
  const std::string command = "sox -V1 -t f32 -r 48000 -c " + std::to_string(in.size()) + " '" + raw_in +
                              "' -t f32 '" + raw_out + "' gain " + std::to_string(db);
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "sox failed: " << command;
    return {};
  }
  Channels out(in.size());
  std::ifstream file(raw_out, std::ios::binary);
  float x = 0.0F;
  // Undoes the interleaving: with two channels, sample 5 goes to channel 1 as its third value. The
  // loop ends at the first incomplete read.
  for (std::size_t i = 0; file.read(reinterpret_cast<char*>(&x), sizeof x); ++i) out[i % in.size()].push_back(x);
  return out;
}

TEST_F(MixInsertApply, PrintsTheGainAsSoxDoesWhateverTheStripAndBypassSay) {
  struct Case {
    const char* what;
    float stored_db;
    bool bypass;
    bool lane;  // the slot's own gain lane holds +6 dB throughout
  };
  // All three rows must print at +6 dB: a bypassed insert is still applied, and the lane's 6 dB
  // wins over the stored 0 dB.
  const Case cases[] = {
      {"active", 6.0F, false, false},
      {"bypassed", 6.0F, true, false},
      {"automated", 0.0F, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    edit_fixture::add_source(engine.session_mut(), kSource, "take", 2, kSourceFrames);
    load_audio(tone);
    // Lies at 1 s to 2 s on the timeline but plays from source frame 1000, so mixing up timeline
    // and source positions changes the samples.
    const ClipId vocal = named_clip(kRate, kRate, "Vocal", 1000);
    gain_insert(c.stored_db, c.bypass);
    // The points at 0 s and 4 s enclose the clip, so the lane holds 6 dB over the whole printed
    // range.
    if (c.lane) set_lane(0, AutoParam{AutoParam::Kind::Plugin, kSlot, "gain"}, {{0, 6.0F}, {4 * kRate, 6.0F}});
    // None of the strip's own settings may reach the printed audio.
    strip_mut(0).set_volume_db(-20.0F);
    strip_mut(0).set_trim_db(9.0F);
    strip_mut(0).phase_invert = true;
    strip_mut(0).set_pan(0, -1.0F);
    set_lane(0, AutoParam::volume(), {{0, -30.0F}, {3 * kRate, -10.0F}});
    // A track marked inactive must still print.
    track_mut(0).inactive = true;
    edit_mut().selected_clips = {vocal};

    const Json result = run(std::string(kId), on_slot());
    ASSERT_TRUE(result.contains("clips")) << result;
    ASSERT_EQ(result["clips"].size(), 1U);
    EXPECT_EQ(result["effect"], label());
    const ClipId made{result["clips"][0].get<std::uint64_t>()};
    // The printed clip replaces the old one under a new id, at the same start and length.
    EXPECT_FALSE(exists(vocal));
    EXPECT_EQ(clip(made).name, "Vocal-" + label());
    EXPECT_EQ(extents(0), (std::vector<Extent>{{kRate, kRate}}));

    Channels dry(2);
    // This `c` is a channel and hides the Case of the outer loop. The dry signal is rebuilt from
    // `tone` with the clip's offset, not read back from the engine.
    for (std::size_t c = 0; c < 2; ++c) {
      for (std::int64_t f = 0; f < kRate; ++f) dry[c].push_back(tone(1000 + f, c));
    }
    const Channels judged = sox_gain(dry, 6.0);
    const Channels printed = audio_of(made);
    ASSERT_EQ(printed.size(), 2U);
    ASSERT_EQ(judged.size(), 2U);
    for (std::size_t c = 0; c < 2; ++c) {
      ASSERT_EQ(printed[c].size(), judged[c].size()) << c;
      // The largest single difference decides, so one bad frame fails the test even when the
      // average is close.
      double worst = 0.0;
      for (std::size_t f = 0; f < printed[c].size(); ++f) {
        worst = std::max(worst, static_cast<double>(std::abs(printed[c][f] - judged[c][f])));
      }
      EXPECT_LT(worst, 1e-4) << "channel " << c;
    }
  }
}

TEST_F(MixInsertApply, TakesTheInsertAndOnlyItsLanesOffAndSelectsTheNewClips) {
  const ClipId first = named_clip(0, 1000, "Vocal");
  const ClipId second = named_clip(3000, 500, "Other");
  gain_insert(0.0F);
  // A second gain in another slot with a lane of the same parameter id shows that lanes are taken
  // off by slot, not by name.
  strip_mut(0).inserts[5] = Insert::create("gain");
  const AutoParam own{AutoParam::Kind::Plugin, kSlot, "gain"};
  const AutoParam other{AutoParam::Kind::Plugin, 5, "gain"};
  set_lane(0, own, {{0, 0.0F}});
  set_lane(0, other, {{0, 0.0F}});
  set_lane(0, AutoParam::volume(), {{0, 0.0F}});
  // Selected in reverse timeline order; the selection afterwards must equal the answer's list,
  // order included.
  edit_mut().selected_clips = {second, first};

  const Json result = run(std::string(kId), on_slot());
  ASSERT_EQ(result["clips"].size(), 2U);
  std::vector<ClipId> made;
  for (const auto& id : result["clips"]) made.push_back(ClipId{id.get<std::uint64_t>()});
  EXPECT_EQ(edit().selected_clips, made);
  EXPECT_FALSE(strip(0).inserts[kSlot].has_value());
  EXPECT_TRUE(strip(0).inserts[5].has_value());
  EXPECT_EQ(lane(0, own), nullptr);
  EXPECT_NE(lane(0, other), nullptr);
  EXPECT_NE(lane(0, AutoParam::volume()), nullptr);
  // A range from 0 renders its pre-roll before the timeline and keeps every frame.
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 1000}, {3000, 500}}));
  for (const ClipId id : made) {
    ASSERT_EQ(audio_of(id).size(), 2U);
    EXPECT_EQ(static_cast<std::int64_t>(audio_of(id).front().size()), clip(id).length);
  }
}

TEST_F(MixInsertApply, AMonoTrackGetsOneChannelAtTheLevelItsSourcePlays) {
  engine.session_mut().add_track(TrackKind::Audio, davud_model::mixer::ChannelFormat::for_channels(1), "Mono");
  // The new track is taken to be the last one, and the next line checks that it really is mono.
  const std::size_t mono = engine.session().tracks.size() - 1;
  ASSERT_EQ(track_at(mono).channels(), 1U);
  const SourceId source = add_source(SourceId{901}, 2000);
  // The source id is passed explicitly, because the fixture's own stereo source must stay out of
  // this test.
  load_audio([](std::int64_t f, std::size_t) { return tone(f, 0); }, source);
  const ClipId id = add_clip(mono, 100, 2000, source);
  track_mut(mono).mixer.inserts[kSlot] = Insert::create("gain");
  edit_mut().selected_clips = {id};
  const Json result = run(std::string(kId), {{"track", track(mono).value}, {"slot", kSlot}});
  ASSERT_EQ(result["clips"].size(), 1U);
  const Channels printed = audio_of(ClipId{result["clips"][0].get<std::uint64_t>()});
  ASSERT_EQ(printed.size(), 1U);
  ASSERT_EQ(printed[0].size(), 2000U);
  // Within 0.02 dB: the centre of a -3 dB pan law times the square root of 2
  // is not exactly unity.
  for (std::size_t f = 0; f < printed[0].size(); f += 97) {
    // At the peak of 0.25, 0.02 dB amounts to about 0.00058, just under the tolerance. Checking
    // each 97th frame covers 21 of the 2000.
    EXPECT_NEAR(printed[0][f], tone(static_cast<std::int64_t>(f), 0), 6e-4) << f;
  }
}

TEST_F(MixInsertApply, IsOneUndoStepThatBringsBackTheClipsAndTheInsert) {
  const ClipId vocal = named_clip(0, 1000, "Vocal");
  gain_insert(3.0F);
  set_lane(0, AutoParam{AutoParam::Kind::Plugin, kSlot, "gain"}, {{0, 3.0F}});
  edit_mut().selected_clips = {vocal};
  // Closes off the setup, so that the history checked below holds the command's step alone.
  settle();
  // A full copy, since undo must restore the clips, the insert, its lane and the selection
  // together.
  const Session before = engine.session();
  run(std::string(kId), on_slot());
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"Apply Effect"}));
  ASSERT_TRUE(engine.undo());
  EXPECT_TRUE(engine.session() == before);
}

TEST_F(MixInsertApply, AnEditSelectionNamesThePieceAfterTheFirstClipItMeets) {
  named_clip(0, 1000, "Vocal");
  named_clip(1000, 1000, "Second");
  gain_insert(0.0F);
  select({0}, 500, 1500);
  const Json result = run(std::string(kId), on_slot());
  ASSERT_EQ(result["clips"].size(), 1U);
  const ClipId made{result["clips"][0].get<std::uint64_t>()};
  EXPECT_EQ(clip(made).name, "Vocal-" + label());
  // Extents are start and length. The range 500 to 1500 cuts both clips: Vocal keeps 0 to 500, the
  // new clip fills the range, and Second keeps 1500 to 2000.
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 500}, {500, 1000}, {1500, 500}}));
}

TEST_F(MixInsertApply, RefusalsLeaveTheSessionAsItWas) {
  struct Case {
    const char* what;
    bool insert;
    bool selected;
    Json slot;
    std::string message;
  };
  // Each row breaks a single condition, so the message can have only one cause. A null slot stands
  // for leaving the parameter out.
  const std::vector<Case> cases = {
      {"an empty slot", false, true, kSlot, "empty slot"},
      {"nothing selected", true, false, kSlot, "no audio selected"},
      {"a slot beyond the strip", true, true, 10, std::string(davud_engine::cmd::mix::kSlotMessage)},
      {"no slot", true, true, nullptr, std::string(davud_engine::cmd::mix::kSlotMessage)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    edit_fixture::add_source(engine.session_mut(), kSource, "take", 2, kSourceFrames);
    load_audio(tone);
    const ClipId id = named_clip(0, 1000, "Vocal");
    if (c.insert) gain_insert(0.0F);
    if (c.selected) edit_mut().selected_clips = {id};
    settle();
    Json params{{"track", track(0).value}};
    if (!c.slot.is_null()) params["slot"] = c.slot;
    // Taken after the setup has settled, so only the refused command could make a difference.
    const Unchanged before(engine);
    EXPECT_EQ(fail(std::string(kId), params), bad(kId, c.message));
    EXPECT_TRUE(before.still(engine));
  }
}

TEST_F(MixInsertApply, ARangeBeyondTheRenderLimitIsRefusedBeforeAnythingIsPrinted) {
  // Stereo at 48 kHz: 2^29 / 2 frames at most, 5592 whole seconds.
  constexpr std::int64_t kLimit = std::int64_t{1} << 28;
  // Ten frames longer than the limit, so the selection of kLimit + 1 frames lies wholly inside the
  // clip and exceeds the limit by one.
  named_clip(0, kLimit + 10, "Vocal");
  gain_insert(0.0F);
  select({0}, 0, kLimit + 1);
  settle();
  const Unchanged before(engine);
  // The message gives whole seconds rounded down: 268,435,456 frames at 48 kHz are 5592.4 s.
  EXPECT_EQ(fail(std::string(kId), on_slot()),
            bad(kId, "`Vocal` is too long to apply the effect to (at most 5592 s)"));
  EXPECT_TRUE(before.still(engine));
}

}  // namespace mix_insert_apply_test
