// Beat analysis and bar identification: thinning and the tempo estimate as
// tables, the tempo of sox-made click tracks found through the engine, and
// the bar count that sets a tempo.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../dsp/tests/tool_audio.h"
#include "../cmd_edit/edit_fixture.h"
#include "davud/engine/cmd/event/beats.h"

namespace event_beats_test {

using namespace edit_fixture;
namespace event = davud_engine::cmd::event;

// Input may come unsorted, and the result is ascending. A beat is dropped when it lies under 30 ms
// after the last kept one, so 960 goes because 0 was kept.
TEST(BeatThinning, KeepsOnsetsThirtyMillisecondsApart) {
  // 30 ms at 48 kHz is 1440 samples.
  EXPECT_EQ(event::thin_to_beats({960, 0}, 48000), (std::vector<std::int64_t>{0}));
  // A gap of exactly 1440 samples is enough to keep both.
  EXPECT_EQ(event::thin_to_beats({1440, 0}, 48000), (std::vector<std::int64_t>{0, 1440}));
  // The gap is measured from the last kept beat, not from a dropped one: 1000 goes, yet 2000 stays
  // because it is 2000 away from 0. The second 2000 has a gap of zero and goes.
  EXPECT_EQ(event::thin_to_beats({5000, 0, 1000, 2000, 2000}, 48000), (std::vector<std::int64_t>{0, 2000, 5000}));
  EXPECT_TRUE(event::thin_to_beats({}, 48000).empty());
}

// The estimate takes one interval from the sorted gaps between beats, turns it into bpm and halves
// or doubles that into a working range. For gaps of 0.5 s and 0.6 s the longer one counts, which
// gives 100 and not 120.
TEST(BeatTempo, UpperMedianFoldedIntoRange) {
  struct Case {
    std::vector<double> seconds;  // beat times
    // Fewer than two beats leave no interval to measure, so there is no tempo.
    std::optional<double> bpm;
  };
  const std::vector<Case> cases = {
      {{0.0, 0.25, 0.5, 0.75}, 120.0},  // 240 halved
      {{0.0, 1.2, 2.4}, 100.0},         // 50 doubled
      {{0.0, 0.4, 0.8}, 150.0},
      {{0.0, 0.5, 1.1}, 100.0},  // intervals 0.5 and 0.6: the upper median
      {{0.0, 60.0 / 93.0, 120.0 / 93.0}, 93.0},
      {{0.0}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<std::int64_t> beats;
    // Rounding to whole samples makes the gaps of the 93 bpm case 30968 and 30967. The longer one
    // alone is about 92.9992 bpm, so the exact match with 93.0 needs the estimate to be rounded as
    // well.
    for (const double t : c.seconds) beats.push_back(std::llround(t * 48000));
    EXPECT_EQ(event::estimate_bpm(beats, 48000), c.bpm) << c.seconds.size();
  }
}

class Beats : public EditTest {
 protected:
  Beats() { restart(); }
  // Replaces the whole engine, so clips, tempo and undo steps of an earlier case are gone. By
  // default track 0 is the audio track and track 1 the MIDI track.
  void restart(Session session = session_with({{TrackKind::Audio, "A"}, {TrackKind::Midi, "M"}})) {
    engine = Engine(std::move(session));
  }

  // A sox click track at `bpm` (`clicks` clicks) on track A from `at`; its length in samples.
  std::int64_t click_track(double bpm, int clicks, std::int64_t at) {
    const std::string wav = tool_audio::scratch("clicks_" + std::to_string(static_cast<int>(bpm * 10)) + ".wav");
    // A click of 0.01 s plus its padding lasts exactly one beat: at 120 bpm that is 0.01 + 0.49 =
    // 0.5 s. `repeat` counts the extra rounds, hence one less than `clicks`.
    const double beat = 60.0 / bpm;
    const std::string effects = "synth 0.01 square 1000 gain -3 pad 0 " + std::to_string(beat - 0.01) + " repeat " +
                                std::to_string(clicks - 1);
    // EXPECT and not ASSERT, because the fatal macros return without a value and do not compile in
    // a function that returns one.
    EXPECT_TRUE(tool_audio::sox_make(wav, static_cast<int>(kRate), effects));
    const std::vector<float> samples = tool_audio::sox_read(wav);
    EXPECT_FALSE(samples.empty());
    // The id follows from the tempo, for example 920 for 120 bpm, so the tempos used here do not
    // share a source.
    const SourceId source{static_cast<std::uint64_t>(800 + static_cast<int>(bpm))};
    edit_fixture::add_source(engine.session_mut(), source, "clicks", 1, samples.size());
    load_audio([&](std::int64_t f, std::size_t) { return samples[static_cast<std::size_t>(f)]; }, source);
    add_clip(0, at, static_cast<std::int64_t>(samples.size()), source);
    return static_cast<std::int64_t>(samples.size());
  }
};

TEST_F(Beats, FindsTheTempoOfSoxClickTracks) {
  ASSERT_TRUE(tool_audio::have("sox")) << "sox is not installed (scripts/setup installs it)";
  for (const double bpm : {120.0, 132.0, 90.0}) {
    restart();
    const std::int64_t length = click_track(bpm, 16, kRate);
    const Json answer = run("event.beat_analysis", {{"tracks", {track(0).value, track(1).value}},
                                                     {"start", 0},
                                                     {"end", kRate + length},
                                                     {"set_tempo", true}});
    // With no tempo found `bpm` is null, and reading it as a double below would throw, so the test
    // stops here.
    ASSERT_TRUE(answer["bpm"].is_number()) << answer.dump();
    EXPECT_NEAR(answer["bpm"].get<double>(), bpm, 0.5) << answer.dump();
    EXPECT_EQ(answer["count"], 16) << bpm;
    EXPECT_EQ(answer["separated"], 0);
    // Each beat lies at its click.
    const auto& beats = answer["beats"];
    for (std::size_t i = 0; i < beats.size(); ++i) {
      const double expected = kRate + i * 60.0 / bpm * kRate;
      // The tolerance is 10 ms, the length of one click.
      EXPECT_NEAR(beats[i].get<double>(), expected, 0.01 * kRate) << bpm << " beat " << i;
    }
    // The stored tempo must equal the answered one exactly, though the answer itself may be off by
    // up to 0.5.
    EXPECT_EQ(engine.session().tempo.tempos.front().bpm, answer["bpm"].get<double>());
  }
}

TEST_F(Beats, SeparatesAtEveryBeat) {
  ASSERT_TRUE(tool_audio::have("sox")) << "sox is not installed (scripts/setup installs it)";
  const std::int64_t at = kRate / 2;
  const std::int64_t length = click_track(120.0, 4, at);
  const ClipId midi = engine.session_mut().new_clip_id();
  // The MIDI clip runs from 0 to the end of the audio, so all four beats fall inside it.
  put_clip(1, Clip::midi(midi, "m", 0, at + length, {}));
  const Json answer = run("event.beat_analysis", {{"tracks", {track(0).value, track(1).value}},
                                                   {"start", 0},
                                                   {"end", at + length},
                                                   {"separate", true}});
  // The first click lies on the audio clip's start and splits only the MIDI
  // clip (not analysed, but split); the three later ones split both.
  EXPECT_EQ(answer["count"], 4);
  // One split at the first beat and two at each of the other three: 1 + 3 * 2 = 7.
  EXPECT_EQ(answer["separated"], 7);
  EXPECT_EQ(extents(0).size(), 4U);
  EXPECT_EQ(extents(1).size(), 5U);
  EXPECT_EQ(engine.session().tempo.tempos.front().bpm, 120.0);
  EXPECT_EQ(engine.undo_history().back(), "Beat Analysis");
}

TEST_F(Beats, SilenceAndRefusals) {
  EXPECT_EQ(run("event.beat_analysis", {{"tracks", {track(0).value}}, {"start", 0}, {"end", 1000}, {"set_tempo", true}}),
            Json::parse(R"({"beats":[],"bpm":null,"count":0,"separated":0})"));
  // `set_tempo` without a found tempo leaves the session's 120 bpm in place.
  EXPECT_EQ(engine.session().tempo.tempos.front().bpm, 120.0);
  const std::string id = "event.beat_analysis";
  EXPECT_EQ(fail(id, {{"tracks", {track(0).value}}, {"start", 10}, {"end", 10}}), bad(id, "select a range to analyse"));
  EXPECT_EQ(fail(id, {{"tracks", {track(0).value}}, {"start", 0}, {"end", 1200 * kRate + 1}}),
            bad(id, "analyse at most 20 minutes at a time"));
  // Exactly 1200 seconds is still within the limit; the refused range above is one sample longer.
  run(id, {{"tracks", {track(0).value}}, {"start", 0}, {"end", 1200 * kRate}});
}

// The tempo is the count in quarter notes over the length of the selection. One bar of 6/8 is
// three quarters, and three in two seconds make 90 bpm. A missing or non-numeric `bars` counts as
// 1: in 3/4, "x" with one beat is four quarters, so 120.
TEST_F(Beats, IdentifyBeatSetsTheTempoOfTheCount) {
  struct Case {
    Json extra;
    std::uint32_t numerator, denominator;
    double bpm;
  };
  // A selection of two seconds.
  const std::vector<Case> cases = {
      {{{"bars", 1}}, 4, 4, 120.0},
      {Json::object(), 4, 4, 120.0},
      {{{"bars", 0}, {"beats", 2}}, 4, 4, 60.0},
      {{{"bars", 1}}, 6, 8, 90.0},
      {{{"bars", "x"}, {"beats", 1}}, 3, 4, 120.0},
  };
  for (const Case& c : cases) {
    restart(tracks_abc());
    ASSERT_TRUE(engine.session_mut().tempo.set_meter(0, c.numerator, c.denominator).has_value());
    Json params = c.extra;
    params["start"] = 0;
    params["end"] = 2 * kRate;
    EXPECT_EQ(run("event.identify_beat", params), Json({{"bpm", c.bpm}, {"tick", 0}})) << params.dump();
  }
  restart(tracks_abc());
  const std::string id = "event.identify_beat";
  EXPECT_EQ(fail(id, {{"start", 0}, {"end", 2 * kRate}, {"bars", 0}, {"beats", 0}}),
            bad(id, "`bars`/`beats` must describe a positive length"));
  // Ten bars of 4/4 are 40 quarters; in 100 samples at 48 kHz that is 40 * 60 * 48000 / 100 =
  // 1152000 bpm, which the tempo check refuses.
  EXPECT_EQ(fail(id, {{"start", 0}, {"end", 100}, {"bars", 10}}), bad(id, "invalid tempo 1152000"));
  EXPECT_EQ(fail(id, {{"start", 100}, {"end", 100}}), bad(id, "select a range on the timeline"));
  // A range of one sample is not empty, so it gets a refusal of its own.
  EXPECT_EQ(fail(id, {{"start", 100}, {"end", 101}}), bad(id, "the selection is too short"));
}

}  // namespace event_beats_test
