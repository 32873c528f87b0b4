/*
 * Pins down what a timeline grid answers: ids and labels, steps to coarser or finer values, line
 * positions in samples, behaviour at the 64-bit limits, and JSON text. Many tests fill a local
 * table of cases, loop over it and stream the row's text, so a failure names its row. Musical
 * cases build a TempoMap with make_map or meter_map, while time and feet cases depend on the
 * sample rate and the frame rate. The property and limit tests share every_kind_setups and check
 * line_at_or_before, next_line, snap and lines against each other instead of against fixed
 * positions. Tests share only constants and builder functions, so they can run in any order.
 */
#include "davud/time/grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "davud/json/codec.h"

namespace davud_time::grid {
namespace grid_test_detail {

using tempo::MeterEvent;
using tempo::TempoEvent;
using tempo::TempoMap;
using tempo::TempoMapData;
using timecode::FrameRate;

constexpr std::uint32_t k48k = 48'000;
// At 48 kHz and 120 BPM one tick is exactly 25 samples.
constexpr std::int64_t kSamplesPerTick = 25;

// Event positions are ticks, not samples: a tempo event is {tick, BPM} and a meter event is {tick,
// numerator, denominator}. Both vectors are taken by value and moved on into the map data.
TempoMap make_map(std::vector<TempoEvent> tempos, std::vector<MeterEvent> meters) {
  return TempoMap(TempoMapData{std::move(tempos), std::move(meters)});
}

// The single 120 BPM tempo is what keeps kSamplesPerTick valid for these maps. With another tempo
// here, the expectations built from ticks would no longer match.
TempoMap meter_map(std::uint32_t numerator, std::uint32_t denominator) {
  return make_map({{0, 120.0}}, {{0, numerator, denominator}});
}

// Holds only for 48 kHz and a constant 120 BPM. For example, tick 2880, the end of a 3/4 bar,
// becomes sample 72,000.
std::vector<std::int64_t> ticks_to_samples(const std::vector<std::int64_t>& ticks) {
  std::vector<std::int64_t> out;
  for (auto t : ticks) out.push_back(t * kSamplesPerTick);
  return out;
}

// --- ids, labels, names ---

TEST(GridIds, TimecodeValueFromIdMatchesIdsExactlyAndLabelsInAnyCase) {
  struct Case {
    std::string_view text;
    std::optional<TimecodeValue> expected;
  };
  // An id must match in exact case, a label in any case. So "5 FRAMES" is found through the label
  // "5 frames", but "HALF_FRAME" is refused because only the id has an underscore. "half frame" is
  // neither form, and the leading space in " frame" is not trimmed away.
  const Case cases[] = {
      {"second", TimecodeValue::Second},        {"1 second", TimecodeValue::Second},
      {"5_frames", TimecodeValue::FiveFrames},  {"5 FRAMES", TimecodeValue::FiveFrames},
      {"frame", TimecodeValue::Frame},          {"1 Frame", TimecodeValue::Frame},
      {"half_frame", TimecodeValue::HalfFrame}, {"1/2 frame", TimecodeValue::HalfFrame},
      {"1/2 FrAmE", TimecodeValue::HalfFrame},  {"quarter_frame", TimecodeValue::QuarterFrame},
      {"1/4 frame", TimecodeValue::QuarterFrame}, {"subframe", TimecodeValue::SubFrame},
      {"1 SUBFRAME", TimecodeValue::SubFrame},  {"Half_frame", std::nullopt},
      {"HALF_FRAME", std::nullopt},             {"half frame", std::nullopt},
      {"", std::nullopt},                       {" frame", std::nullopt},
      {"foot", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(from_id<TimecodeValue>(c.text), c.expected) << c.text;
}

TEST(GridIds, FeetFramesValueFromIdHasNoHalfFrame) {
  struct Case {
    std::string_view text;
    std::optional<FeetFramesValue> expected;
  };
  // "Foot" is refused although "foot" is accepted: the id is case-sensitive and the label is "1
  // foot", not "foot". The half-frame spellings that the timecode units accept must give nothing
  // here.
  const Case cases[] = {
      {"foot", FeetFramesValue::Foot},
      {"1 FOOT", FeetFramesValue::Foot},
      {"frame", FeetFramesValue::Frame},
      {"1 frame", FeetFramesValue::Frame},
      {"quarter_frame", FeetFramesValue::QuarterFrame},
      {"1/4 Frame", FeetFramesValue::QuarterFrame},
      {"subframe", FeetFramesValue::SubFrame},
      {"1 subframe", FeetFramesValue::SubFrame},
      {"Foot", std::nullopt},
      {"half_frame", std::nullopt},
      {"1/2 frame", std::nullopt},
      {"second", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(from_id<FeetFramesValue>(c.text), c.expected) << c.text;
}

TEST(GridIds, GridScaleFromId) {
  struct Case {
    std::string_view text;
    std::optional<GridScale> expected;
  };
  // "TIMECODE" and "SAMPLES" pass because those labels differ from their ids at most in case.
  // "MIN_SECS" and "CLIPS_MARKERS" fail because their labels are worded differently, which leaves
  // only the exact id.
  const Case cases[] = {
      {"bars_beats", GridScale::BarsBeats},     {"Bars & Beats", GridScale::BarsBeats},
      {"bars & beats", GridScale::BarsBeats},   {"min_secs", GridScale::MinSecs},
      {"TIME", GridScale::MinSecs},             {"timecode", GridScale::Timecode},
      {"TIMECODE", GridScale::Timecode},        {"feet_frames", GridScale::FeetFrames},
      {"film feet", GridScale::FeetFrames},     {"samples", GridScale::Samples},
      {"SAMPLES", GridScale::Samples},          {"clips_markers", GridScale::ClipsMarkers},
      {"Clips/Markers", GridScale::ClipsMarkers}, {"cLiPs/mArKeRs", GridScale::ClipsMarkers},
      {"CLIPS_MARKERS", std::nullopt},          {"MIN_SECS", std::nullopt},
      {"Bars_Beats", std::nullopt},             {"seconds", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(from_id<GridScale>(c.text), c.expected) << c.text;
}

TEST(GridIds, IdsAndLabelsReadBackForEveryValue) {
  // The bounds 6, 4 and 6 are the numbers of enumerators, which must run from 0 without gaps for
  // these casts to be valid. An enumerator added later is not covered until its bound is raised.
  for (int i = 0; i < 6; ++i) {
    const auto v = static_cast<TimecodeValue>(i);
    EXPECT_EQ(from_id<TimecodeValue>(id(v)), v);
    EXPECT_EQ(from_id<TimecodeValue>(label(v)), v);
  }
  for (int i = 0; i < 4; ++i) {
    const auto v = static_cast<FeetFramesValue>(i);
    EXPECT_EQ(from_id<FeetFramesValue>(id(v)), v);
    EXPECT_EQ(from_id<FeetFramesValue>(label(v)), v);
  }
  for (int i = 0; i < 6; ++i) {
    const auto v = static_cast<GridScale>(i);
    EXPECT_EQ(from_id<GridScale>(id(v)), v);
    EXPECT_EQ(from_id<GridScale>(label(v)), v);
  }
}

// Both Frames and Timecode belong to the timecode scale, so the scale alone does not tell which
// kind a value holds. None of the six kinds maps to ClipsMarkers.
TEST(GridIds, ScaleOfEachKind) {
  EXPECT_EQ(GridValue(Note{}).scale(), GridScale::BarsBeats);
  EXPECT_EQ(GridValue(Seconds{1.0}).scale(), GridScale::MinSecs);
  EXPECT_EQ(GridValue(Frames{10}).scale(), GridScale::Timecode);
  EXPECT_EQ(GridValue(Timecode{TimecodeValue::Frame}).scale(), GridScale::Timecode);
  EXPECT_EQ(GridValue(FeetFrames{FeetFramesValue::Foot}).scale(), GridScale::FeetFrames);
  EXPECT_EQ(GridValue(Samples{100}).scale(), GridScale::Samples);
}

// --- equality and labels ---

TEST(GridValueEquality, SameKindAndPayloadOnly) {
  EXPECT_EQ(GridValue(Note{NoteValue::Quarter, true, false}), GridValue(Note{NoteValue::Quarter, true, false}));
  EXPECT_NE(GridValue(Note{NoteValue::Quarter, true, false}), GridValue(Note{NoteValue::Quarter, false, false}));
  // The same number under two kinds must not compare equal; the kind is part of the value.
  EXPECT_NE(GridValue(Frames{10}), GridValue(Samples{10}));
  EXPECT_NE(GridValue(Timecode{TimecodeValue::Frame}), GridValue(FeetFrames{FeetFramesValue::Frame}));
  EXPECT_EQ(GridValue(Seconds{0.5}), GridValue(Seconds{0.5}));
  const GridValue nan{Seconds{std::nan("")}};
  // NaN seconds follow floating-point rules and differ even from themselves, so code that looks
  // for a changed grid by comparing values sees a NaN grid as changed each time.
  EXPECT_NE(nan, nan);
  // A default-constructed grid is a plain sixteenth note, neither dotted nor triplet.
  EXPECT_EQ(GridValue(), GridValue(Note{NoteValue::Sixteenth, false, false}));
}

TEST(GridValueLabel, Table) {
  struct Case {
    GridValue value;
    std::string_view expected;
  };
  // Seconds below 1, negative ones included, are shown as whole milliseconds, and from 1 upwards
  // as seconds without an exponent, even for 1e20. The singular is used for exactly 1, so 0 and -1
  // take the plural. NaN reads as "0 ms", while infinity stays visible as "inf seconds".
  const Case cases[] = {
      {Note{NoteValue::Bar}, "1 bar"},
      {Note{NoteValue::Whole}, "Whole note"},
      {Note{NoteValue::Half}, "1/2 note"},
      {Note{NoteValue::Quarter}, "1/4 note"},
      {Note{NoteValue::Eighth, true, true}, "1/8 note dotted triplet"},
      {Note{NoteValue::Sixteenth, false, true}, "1/16 note triplet"},
      {Note{NoteValue::ThirtySecond, true, false}, "1/32 note dotted"},
      {Note{NoteValue::SixtyFourth}, "1/64 note"},
      {Seconds{1.0}, "1 second"},
      {Seconds{2.5}, "2.5 seconds"},
      {Seconds{3600.0}, "3600 seconds"},
      {Seconds{1e20}, "100000000000000000000 seconds"},
      {Seconds{0.5}, "500 ms"},
      {Seconds{0.0125}, "13 ms"},  // 12.5 rounds away from zero
      {Seconds{0.0}, "0 ms"},
      {Seconds{-0.25}, "-250 ms"},
      {Seconds{std::nan("")}, "0 ms"},
      {Seconds{std::numeric_limits<double>::infinity()}, "inf seconds"},
      {Frames{1}, "1 frame"},
      {Frames{10}, "10 frames"},
      {Frames{0}, "0 frames"},
      {Frames{-1}, "-1 frames"},
      {Timecode{TimecodeValue::Second}, "1 second"},
      {Timecode{TimecodeValue::FiveFrames}, "5 frames"},
      {Timecode{TimecodeValue::HalfFrame}, "1/2 frame"},
      {Timecode{TimecodeValue::SubFrame}, "1 subframe"},
      {FeetFrames{FeetFramesValue::Foot}, "1 foot"},
      {FeetFrames{FeetFramesValue::QuarterFrame}, "1/4 frame"},
      {Samples{1}, "1 sample"},
      {Samples{-5}, "-5 samples"},
      {Samples{48000}, "48000 samples"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.label(), c.expected);
}

// --- stepping ---

TEST(GridValueStepped, LaddersAndEnds) {
  struct Case {
    GridValue value;
    bool coarser;
    GridValue expected;
  };
  // A value between two rungs moves to the nearest rung on the requested side: 0.3 seconds goes to
  // 0.5 or to 0.1. At the ends the value stays put, and 150 frames asked to go coarser stays 150
  // instead of dropping to the top rung, 100. Values below the ladder, such as 0 frames or -5
  // samples, climb to its first rung. Notes keep their dotted and triplet flags.
  const Case cases[] = {
      {Note{NoteValue::Bar}, true, Note{NoteValue::Bar}},
      {Note{NoteValue::Bar}, false, Note{NoteValue::Whole}},
      {Note{NoteValue::Whole, true, true}, true, Note{NoteValue::Bar, true, true}},
      {Note{NoteValue::Quarter, true, false}, false, Note{NoteValue::Eighth, true, false}},
      {Note{NoteValue::SixtyFourth}, false, Note{NoteValue::SixtyFourth}},
      {Note{NoteValue::SixtyFourth, false, true}, true, Note{NoteValue::ThirtySecond, false, true}},
      {Timecode{TimecodeValue::Second}, true, Timecode{TimecodeValue::Second}},
      {Timecode{TimecodeValue::Second}, false, Timecode{TimecodeValue::FiveFrames}},
      {Timecode{TimecodeValue::HalfFrame}, true, Timecode{TimecodeValue::Frame}},
      {Timecode{TimecodeValue::SubFrame}, false, Timecode{TimecodeValue::SubFrame}},
      {FeetFrames{FeetFramesValue::Foot}, true, FeetFrames{FeetFramesValue::Foot}},
      {FeetFrames{FeetFramesValue::Frame}, false, FeetFrames{FeetFramesValue::QuarterFrame}},
      {FeetFrames{FeetFramesValue::SubFrame}, false, FeetFrames{FeetFramesValue::SubFrame}},
      {Seconds{0.3}, true, Seconds{0.5}},
      {Seconds{0.3}, false, Seconds{0.1}},
      {Seconds{1.0}, true, Seconds{1.0}},
      {Seconds{1.0}, false, Seconds{0.5}},
      {Seconds{5.0}, false, Seconds{1.0}},
      {Seconds{0.001}, false, Seconds{0.001}},
      {Seconds{0.0}, true, Seconds{0.001}},
      {Frames{0}, true, Frames{1}},
      {Frames{1}, false, Frames{1}},
      {Frames{10}, true, Frames{100}},
      {Frames{150}, false, Frames{100}},
      {Frames{150}, true, Frames{150}},
      {Samples{2}, false, Samples{1}},
      {Samples{2}, true, Samples{10}},
      {Samples{1}, false, Samples{1}},
      {Samples{10000}, true, Samples{10000}},
      {Samples{-5}, true, Samples{1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.stepped(c.coarser), c.expected) << c.value.label() << (c.coarser ? " coarser" : " finer");
  }
}

// Kept out of the table above because NaN never equals NaN, so EXPECT_EQ would fail even on a
// correct result. The payload is read out and tested with isnan instead.
TEST(GridValueStepped, NotANumberSecondsStayUnchanged) {
  for (bool coarser : {true, false}) {
    const auto out = GridValue(Seconds{std::nan("")}).stepped(coarser);
    // Ends the test when the kind is wrong, before the pointer from get_if is dereferenced.
    ASSERT_TRUE(out.is<Seconds>());
    EXPECT_TRUE(std::isnan(out.get_if<Seconds>()->value));
  }
}

// --- note steps ---

TEST(NoteStep, TicksOfDottedAndTripletValues) {
  struct Case {
    NoteValue value;
    bool dotted;
    bool triplet;
    std::int64_t bar;
    std::int64_t expected;
  };
  // A dot multiplies the step by 3/2 and a triplet by 2/3, so a quarter of 960 ticks becomes 1440
  // or 640, and with both flags an eighth is back at 480. Only Bar uses the bar length passed in:
  // a whole note stays 3840 even when the bar is 2880. A bar length of 0 yields 1, so that a step
  // is still positive.
  const Case cases[] = {
      {NoteValue::Quarter, false, false, 3840, 960}, {NoteValue::Quarter, true, false, 3840, 1440},
      {NoteValue::Quarter, false, true, 3840, 640},  {NoteValue::Eighth, true, true, 3840, 480},
      {NoteValue::Bar, false, false, 2880, 2880},    {NoteValue::Bar, true, false, 3840, 5760},
      {NoteValue::Bar, false, true, 3840, 2560},     {NoteValue::SixtyFourth, false, true, 3840, 40},
      {NoteValue::Whole, false, false, 2880, 3840},  {NoteValue::Bar, false, false, 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(note_step_ticks(c.value, c.dotted, c.triplet, c.bar), c.expected) << label(c.value);
  }
}

// --- musical grid ---

TEST(NoteGrid, QuarterAt120Bpm) {
  // A default map behaves as 120 BPM from tick 0, which gives the 24,000-sample quarters expected
  // below.
  const TempoMap map;
  const GridValue q{Note{NoteValue::Quarter}};
  const auto fr = FrameRate::Fps25;
  EXPECT_EQ(q.step_samples(0, k48k, map, fr), 24'000);
  EXPECT_EQ(q.line_at_or_before(35'999, k48k, map, fr), 24'000);
  EXPECT_EQ(q.line_at_or_before(24'000, k48k, map, fr), 24'000);
  EXPECT_EQ(q.line_at_or_before(23'999, k48k, map, fr), 0);
  // Rounding goes towards minus infinity, not towards zero, so the sample just before 0 belongs to
  // the line at -24,000.
  EXPECT_EQ(q.line_at_or_before(-1, k48k, map, fr), -24'000);
  // The next line is strictly later: asked from a line, the answer is the following one. Loops
  // that walk the grid through next_line depend on this to make progress.
  EXPECT_EQ(q.next_line(24'000, k48k, map, fr), 48'000);
  EXPECT_EQ(q.next_line(-1, k48k, map, fr), 0);
  EXPECT_EQ(q.snap(36'000, k48k, map, fr), 24'000);  // a tie goes to the earlier line
  EXPECT_EQ(q.snap(36'001, k48k, map, fr), 48'000);
  EXPECT_EQ(q.snap(24'000, k48k, map, fr), 24'000);
  EXPECT_EQ(q.lines(-24'000, 96'000, k48k, map, fr, 100),
            (std::vector<std::int64_t>{-24'000, 0, 24'000, 48'000, 72'000}));
  // The abs_ methods take no tempo map, and note lines cannot be placed without one, so note
  // values answer 0 for any position or index.
  EXPECT_EQ(q.abs_index_at_or_before(30'000, k48k, fr), 0);
  EXPECT_EQ(q.abs_line(7, k48k, fr), 0);
}

TEST(NoteGrid, LinesFollowMetersAndRestartAtBarLines) {
  struct Case {
    const char* what;
    TempoMap map;
    GridValue value;
    std::int64_t to_tick;
    std::vector<std::int64_t> ticks;
  };
  // Expected ticks show where the pattern restarts. A 7/8 bar is 7 x 480 = 3360 ticks, so quarters
  // fall at 0, 960, 1920 and 2880, then restart at 3360 after a short gap of 480. Whole notes do
  // not restart and keep to multiples of 3840. A dotted bar is 5760 ticks, longer than its
  // 3840-tick bar, so only the bar lines remain. A meter change also starts a new bar: from tick
  // 5760 the 3/4 bars run 2880 ticks, to 8640.
  const Case cases[] = {
      {"quarter in 7/8", meter_map(7, 8), Note{NoteValue::Quarter}, 7000,
       {0, 960, 1920, 2880, 3360, 4320, 5280, 6240, 6720}},
      {"whole in 3/4 runs on from tick 0", meter_map(3, 4), Note{NoteValue::Whole}, 12000,
       {0, 3840, 7680, 11520}},
      {"bar in 3/4", meter_map(3, 4), Note{NoteValue::Bar}, 9000, {0, 2880, 5760, 8640}},
      {"dotted bar gives the bar lines", meter_map(4, 4), Note{NoteValue::Bar, true, false}, 12000,
       {0, 3840, 7680, 11520}},
      {"triplet bar in 4/4", meter_map(4, 4), Note{NoteValue::Bar, false, true}, 8000,
       {0, 2560, 3840, 6400, 7680}},
      {"meter change inside bar 2", make_map({{0, 120.0}}, {{0, 4, 4}, {5760, 3, 4}}), Note{NoteValue::Quarter},
       9000, {0, 960, 1920, 2880, 3840, 4800, 5760, 6720, 7680, 8640}},
      {"half across a meter change inside bar 2", make_map({{0, 120.0}}, {{0, 4, 4}, {5760, 3, 4}}),
       Note{NoteValue::Half}, 10000, {0, 1920, 3840, 5760, 7680, 8640}},
      {"bar across 4/4 then 6/8", make_map({{0, 120.0}}, {{0, 4, 4}, {7680, 6, 8}}), Note{NoteValue::Bar},
       14000, {0, 3840, 7680, 10560, 13440}},
  };
  for (const auto& c : cases) {
    // The limit of 1000 is far above the number of lines in any row, so it is the end of the span
    // that closes the list. That end is exclusive, and each row puts it beyond its last expected
    // tick.
    const auto got = c.value.lines(0, c.to_tick * kSamplesPerTick, k48k, c.map, FrameRate::Fps25, 1000);
    EXPECT_EQ(got, ticks_to_samples(c.ticks)) << c.what;
  }
}

TEST(NoteGrid, StepAndLinesFollowTempoChanges) {
  // 120 BPM for two quarters, then 60 BPM: quarters are 24,000 then 48,000 samples.
  const TempoMap map = make_map({{0, 120.0}, {1920, 60.0}}, {{0, 4, 4}});
  const GridValue q{Note{NoteValue::Quarter}};
  const auto fr = FrameRate::Fps25;
  EXPECT_EQ(q.step_samples(0, k48k, map, fr), 24'000);
  EXPECT_EQ(q.step_samples(48'000, k48k, map, fr), 48'000);
  // Position 36,000 is halfway through the second quarter. The remaining 480 ticks of step before
  // the tempo change take 12,000 samples at 120 BPM, the other 480 take 24,000 at 60 BPM, together
  // 36,000.
  EXPECT_EQ(q.step_samples(36'000, k48k, map, fr), 36'000);  // half at each tempo
  // The tempo change at tick 1920 lies at sample 48,000, so the gap between lines doubles from
  // there on.
  EXPECT_EQ(q.lines(0, 200'000, k48k, map, fr, 100),
            (std::vector<std::int64_t>{0, 24'000, 48'000, 96'000, 144'000, 192'000}));
  EXPECT_EQ(q.snap(72'000, k48k, map, fr), 48'000);
  EXPECT_EQ(q.snap(72'001, k48k, map, fr), 96'000);
  EXPECT_EQ(q.next_line(48'000, k48k, map, fr), 96'000);
  // A quarter at 240 BPM is 12,000 samples.
  const TempoMap fast = make_map({{0, 240.0}}, {{0, 4, 4}});
  // The step is measured from the position given, which need not be on a line.
  EXPECT_EQ(q.step_samples(5, k48k, fast, fr), 12'000);
}

TEST(NoteGrid, NextLineIsTheFirstLineAfterAnyPosition) {
  // Looking one step ahead of a position between lines would pass over the
  // last line of a bar that is not a whole number of steps.
  const auto fr = FrameRate::Fps25;
  const TempoMap seven_eight = meter_map(7, 8);
  const GridValue quarter{Note{NoteValue::Quarter}};
  // One step ahead of tick 2500 is 3460, beyond both the line at 2880 and the bar line at 3360.
  // The correct answer is the nearer one, 2880.
  EXPECT_EQ(quarter.next_line(2500 * kSamplesPerTick, k48k, seven_eight, fr), 2880 * kSamplesPerTick);
  EXPECT_EQ(quarter.next_line(2880 * kSamplesPerTick, k48k, seven_eight, fr), 3360 * kSamplesPerTick);
  EXPECT_EQ(quarter.next_line(3000 * kSamplesPerTick, k48k, seven_eight, fr), 3360 * kSamplesPerTick);

  // A step may be longer than the bar it restarts in; the next line is then
  // the next bar line, not one a whole step away.
  const TempoMap four = meter_map(4, 4);
  // A dotted bar in 4/4 steps 5760 ticks while the bar ends after 3840.
  const GridValue dotted_bar{Note{NoteValue::Bar, true, false}};
  EXPECT_EQ(dotted_bar.next_line(3500 * kSamplesPerTick, k48k, four, fr), 3840 * kSamplesPerTick);
  EXPECT_EQ(dotted_bar.next_line(3840 * kSamplesPerTick, k48k, four, fr), 7680 * kSamplesPerTick);

  const TempoMap one_four = meter_map(1, 4);
  // A half note is 1920 ticks but a 1/4 bar only 960, so each bar holds just the line at its
  // start.
  const GridValue half{Note{NoteValue::Half}};
  EXPECT_EQ(half.lines(0, 5000 * kSamplesPerTick, k48k, one_four, fr, 100),
            ticks_to_samples({0, 960, 1920, 2880, 3840, 4800}));
  // Tick 800 is 160 away from the bar line at 960 and 800 away from 0. If snapping looked a full
  // step ahead, to 1920, it would wrongly choose 0.
  EXPECT_EQ(half.snap(800 * kSamplesPerTick, k48k, one_four, fr), 960 * kSamplesPerTick);

  const TempoMap two_four = meter_map(2, 4);
  // The step is 2880 ticks against a 2/4 bar of 1920, the same situation at another bar length.
  const GridValue dotted_half{Note{NoteValue::Half, true, false}};
  EXPECT_EQ(dotted_half.next_line(1800 * kSamplesPerTick, k48k, two_four, fr), 1920 * kSamplesPerTick);
  EXPECT_EQ(dotted_half.lines(0, 4000 * kSamplesPerTick, k48k, two_four, fr, 100),
            ticks_to_samples({0, 1920, 3840}));
}

// --- time grids ---

TEST(TimeGrid, LinePositionsAndSteps) {
  struct Case {
    const char* what;
    GridValue value;
    std::uint32_t rate;
    FrameRate fr;
    std::int64_t step;
    std::vector<std::int64_t> first_lines;  // lines 0, 1, 2, ...
  };
  const Case cases[] = {
      {"seconds 0.5", Seconds{0.5}, k48k, FrameRate::Fps25, 24'000, {0, 24'000, 48'000}},
      {"seconds 0 is 10 us: one sample", Seconds{0.0}, k48k, FrameRate::Fps25, 1, {0, 1, 2, 3}},
      {"seconds above an hour", Seconds{7200.0}, k48k, FrameRate::Fps25, 172'800'000, {0, 172'800'000}},
      {"frames 10 at 25 fps", Frames{10}, k48k, FrameRate::Fps25, 19'200, {0, 19'200, 38'400}},
      {"frames 0 is one frame", Frames{0}, k48k, FrameRate::Fps25, 1920, {0, 1920, 3840}},
      {"frames 2 at 29.97", Frames{2}, k48k, FrameRate::Fps29_97, 3203, {0, 3203, 6406, 9610}},
      {"frame at 29.97", Timecode{TimecodeValue::Frame}, k48k, FrameRate::Fps29_97, 1602,
       {0, 1602, 3203, 4805, 6406}},
      {"5 frames at 24", Timecode{TimecodeValue::FiveFrames}, k48k, FrameRate::Fps24, 10'000, {0, 10'000, 20'000}},
      {"second at 23.976", Timecode{TimecodeValue::Second}, k48k, FrameRate::Fps23_976, 48'048,
       {0, 48'048, 96'096}},
      {"half frame at 29.97", Timecode{TimecodeValue::HalfFrame}, k48k, FrameRate::Fps29_97, 801,
       {0, 801, 1602, 2402}},
      {"quarter frame at 25", Timecode{TimecodeValue::QuarterFrame}, k48k, FrameRate::Fps25, 480, {0, 480, 960}},
      {"subframe at 25", Timecode{TimecodeValue::SubFrame}, 44'100, FrameRate::Fps25, 18, {0, 18, 35, 53}},
      {"subframe at 120 fps and 8 kHz is below a sample", Timecode{TimecodeValue::SubFrame}, 8'000,
       FrameRate::Fps120, 1, {0, 1, 2}},
      {"samples 100", Samples{100}, k48k, FrameRate::Fps25, 100, {0, 100, 200}},
      {"samples -5 is one sample", Samples{-5}, k48k, FrameRate::Fps25, 1, {0, 1, 2}},
      {"foot at 24 fps", FeetFrames{FeetFramesValue::Foot}, k48k, FrameRate::Fps24, 32'000, {0, 32'000, 64'000}},
      {"feet subframe at 29.97", FeetFrames{FeetFramesValue::SubFrame}, k48k, FrameRate::Fps29_97, 16,
       {0, 16, 32, 48}},
  };
  const TempoMap map;
  for (const auto& c : cases) {
    // The position 12,345 is arbitrary: unlike note grids, the time grids in this table have the
    // same step everywhere.
    EXPECT_EQ(c.value.step_samples(12'345, c.rate, map, c.fr), c.step) << c.what;
    // The end of a span is exclusive, so one sample more is needed for the last expected line to
    // be listed.
    const std::int64_t end = c.first_lines.back() + 1;
    EXPECT_EQ(c.value.lines(0, end, c.rate, map, c.fr, 1000), c.first_lines) << c.what;
    for (std::size_t k = 0; k < c.first_lines.size(); ++k) {
      const auto index = static_cast<std::int64_t>(k);
      EXPECT_EQ(c.value.abs_line(index, c.rate, c.fr), c.first_lines[k]) << c.what << " line " << k;
      EXPECT_EQ(c.value.abs_index_at_or_before(c.first_lines[k], c.rate, c.fr), index) << c.what << " line " << k;
      // Lines mirror around 0.
      EXPECT_EQ(c.value.abs_line(-index, c.rate, c.fr), -c.first_lines[k]) << c.what << " line -" << k;
    }
  }
}

TEST(TimeGrid, DropFrameSecondsSkipFrameLabels) {
  struct Case {
    FrameRate fr;
    std::int64_t line;
    std::int64_t frame;
  };
  // At 29.97 drop-frame, two frame labels are skipped in each minute except every tenth. Minute 0
  // therefore has 1800 frames and minutes 1 to 9 have 1798, which puts second 120 at 1800 + 1798 =
  // 3598 and second 600 at 1800 + 9 x 1798 = 17,982. Second 61 comes only 28 frames after second
  // 60. At 59.94 four labels are skipped, so the same gap is 56 frames. Negative seconds mirror
  // the positive ones.
  const Case cases[] = {
      {FrameRate::Fps29_97Drop, 0, 0},        {FrameRate::Fps29_97Drop, 1, 30},
      {FrameRate::Fps29_97Drop, 59, 1770},    {FrameRate::Fps29_97Drop, 60, 1800},  // 00:01:00;02
      {FrameRate::Fps29_97Drop, 61, 1828},    {FrameRate::Fps29_97Drop, 120, 3598},  // 00:02:00;02
      {FrameRate::Fps29_97Drop, 600, 17'982}, {FrameRate::Fps29_97Drop, 601, 18'012},
      {FrameRate::Fps29_97Drop, 3600, 107'892}, {FrameRate::Fps29_97Drop, -60, -1800},
      {FrameRate::Fps29_97Drop, -61, -1828},  {FrameRate::Fps59_94Drop, 59, 3540},
      {FrameRate::Fps59_94Drop, 60, 3600},    {FrameRate::Fps59_94Drop, 61, 3656},
      {FrameRate::Fps59_94Drop, 600, 35'964},
  };
  const GridValue second{Timecode{TimecodeValue::Second}};
  for (const auto& c : cases) {
    const std::int64_t at = timecode::samples_at_frame(c.fr, c.frame, k48k);
    EXPECT_EQ(second.abs_line(c.line, k48k, c.fr), at) << "line " << c.line;
    EXPECT_EQ(second.abs_index_at_or_before(at, k48k, c.fr), c.line) << "line " << c.line;
    // One sample earlier must already belong to the previous second, which proves that the line is
    // the first sample of its index.
    EXPECT_EQ(second.abs_index_at_or_before(at - 1, k48k, c.fr), c.line - 1) << "line " << c.line;
  }
  // Frame 1,800 lies at exactly 1,800 x 48,000 x 1001 / 30,000 samples.
  EXPECT_EQ(second.abs_line(60, k48k, FrameRate::Fps29_97Drop), 2'882'880);
  // The second after the minute mark is 28 frames long.
  const TempoMap map;
  const auto fr = FrameRate::Fps29_97Drop;
  const std::int64_t l60 = second.abs_line(60, k48k, fr);
  EXPECT_EQ(second.next_line(l60, k48k, map, fr), timecode::samples_at_frame(fr, 1828, k48k));
  // Second 59 starts at frame 59 x 30 = 1770, since no labels have been skipped yet in the first
  // minute.
  EXPECT_EQ(second.line_at_or_before(l60 - 1, k48k, map, fr), timecode::samples_at_frame(fr, 1770, k48k));
}

TEST(TimeGrid, DropFrameSecondIndexIsTheInverseOfItsLines) {
  const GridValue second{Timecode{TimecodeValue::Second}};
  for (auto fr : {FrameRate::Fps29_97Drop, FrameRate::Fps59_94Drop}) {
    for (std::uint32_t rate : {8'000u, 44'100u, 48'000u, 192'000u}) {
      // The range crosses the ten-minute marks at seconds -600, 600 and 1200, where no labels are
      // skipped, as well as ordinary minute marks on both sides of 0. Assertions that stop at the
      // first failure keep a broken formula from printing thousands of lines.
      for (std::int64_t k = -700; k <= 1300; ++k) {
        const std::int64_t at = second.abs_line(k, rate, fr);
        ASSERT_EQ(second.abs_index_at_or_before(at, rate, fr), k) << k << " at " << rate;
        ASSERT_EQ(second.abs_index_at_or_before(at - 1, rate, fr), k - 1) << k << " at " << rate;
      }
    }
  }
}

// --- feet+frames grid ---

TEST(FeetFramesGrid, FootLinesFollowTheStartOffset) {
  const auto fr = FrameRate::Fps24;
  // The last two arguments are the start in film frames and the limit on lines. With a start of 8,
  // film frame 0 lies 8 x 2000 = 16,000 samples before timeline 0, and a foot of 16 frames spans
  // 32,000, which gives -16,000, 16,000 and 48,000.
  EXPECT_EQ(lines(FeetFramesValue::Foot, -20'000, 50'000, k48k, fr, 8, 100),
            (std::vector<std::int64_t>{-16'000, 16'000, 48'000}));
  EXPECT_EQ(lines(FeetFramesValue::Foot, -20'000, 70'000, k48k, fr, 0, 100),
            (std::vector<std::int64_t>{0, 32'000, 64'000}));
  // Film frame 0 at timeline frame -8.
  EXPECT_EQ(line_index(FeetFramesValue::Foot, -16'000, k48k, fr, 8), 0);
  // One sample before film frame 0 gives foot -1, so the index is rounded down and not towards
  // zero.
  EXPECT_EQ(line_index(FeetFramesValue::Foot, -16'001, k48k, fr, 8), -1);
  EXPECT_EQ(line_index(FeetFramesValue::Foot, 15'999, k48k, fr, 8), 0);
  EXPECT_EQ(line_at_or_before(FeetFramesValue::Foot, 15'999, k48k, fr, 8), -16'000);
  EXPECT_EQ(line_at_or_before(FeetFramesValue::Foot, 16'000, k48k, fr, 8), 16'000);
  EXPECT_EQ(snap(FeetFramesValue::Foot, 0, k48k, fr, 8), -16'000);  // a tie goes to the earlier line
  EXPECT_EQ(snap(FeetFramesValue::Foot, 1, k48k, fr, 8), 16'000);
  // A start of whole frames shifts the feet but leaves the frame lines on multiples of 2000. The
  // midpoint is 1000, so 1001 moves up and 1000, a tie, moves down.
  EXPECT_EQ(snap(FeetFramesValue::Frame, 1001, k48k, fr, 8), 2000);
  EXPECT_EQ(snap(FeetFramesValue::Frame, 1000, k48k, fr, 8), 0);
}

TEST(FeetFramesGrid, FractionalUnitsAtRatesOfThousandAndOne) {
  // Quarter frames at 29.97 fps and 48 kHz: 400.4 samples apart, rounded.
  const auto fr = FrameRate::Fps29_97;
  EXPECT_EQ(lines(FeetFramesValue::QuarterFrame, 0, 2000, k48k, fr, 0, 100),
            (std::vector<std::int64_t>{0, 400, 801, 1201, 1602}));
  // With a start of 3 frames the quarters are still whole quarters of film frames.
  EXPECT_EQ(lines(FeetFramesValue::QuarterFrame, 0, 1000, k48k, fr, 3, 100),
            (std::vector<std::int64_t>{0, 400, 801}));
  // A sample rate of 0 counts as 1 Hz: a 24 fps foot is 2/3 of a sample.
  EXPECT_EQ(lines(FeetFramesValue::Foot, 0, 4, 0, FrameRate::Fps24, 0, 100),
            (std::vector<std::int64_t>{0, 1, 2, 3}));
}

TEST(FeetFramesGrid, GridValueUsesStartZero) {
  const TempoMap map;
  // A GridValue carries no start offset, so its feet are counted from timeline 0. Code that needs
  // an offset has to call the free functions.
  const GridValue foot{FeetFrames{FeetFramesValue::Foot}};
  const auto fr = FrameRate::Fps24;
  EXPECT_EQ(foot.line_at_or_before(31'999, k48k, map, fr), 0);
  EXPECT_EQ(foot.next_line(0, k48k, map, fr), 32'000);
  EXPECT_EQ(foot.next_line(-1, k48k, map, fr), 0);
  EXPECT_EQ(foot.snap(16'000, k48k, map, fr), 0);
  EXPECT_EQ(foot.snap(16'001, k48k, map, fr), 32'000);
  EXPECT_EQ(foot.lines(-32'000, 64'000, k48k, map, fr, 10), (std::vector<std::int64_t>{-32'000, 0, 32'000}));
}

// --- properties every kind keeps ---

struct GridSetup {
  GridValue value;
  std::uint32_t rate;
  FrameRate fr;
};

// Ends in the word "position" because callers append the sample position being checked. Streaming
// the label matters here: the loops cover many combinations, and the numbers alone would not tell
// which one failed.
std::string describe(const GridSetup& s) {
  return s.value.label() + " at " + std::to_string(s.rate) + " Hz, " + std::string(timecode::name(s.fr)) + ", position";
}

// Crosses 20 values with 3 sample rates and 4 frame rates, giving 240 setups. The values include
// awkward ones on purpose: zero and NaN seconds, a dotted bar longer than its bar, and units close
// to a single sample. A new kind of grid should get values here, since the property and limit
// tests see only this list.
std::vector<GridSetup> every_kind_setups() {
  std::vector<GridValue> values = {
      Note{NoteValue::Bar},
      Note{NoteValue::Bar, true, false},
      Note{NoteValue::Whole},
      Note{NoteValue::Half, true, true},
      Note{NoteValue::Quarter, true, false},
      Note{NoteValue::Eighth, false, true},
      Note{NoteValue::SixtyFourth},
      Seconds{1.0},
      Seconds{0.1},
      Seconds{0.0},
      Seconds{std::nan("")},
      Frames{1},
      Frames{7},
      Timecode{TimecodeValue::Second},
      Timecode{TimecodeValue::HalfFrame},
      Timecode{TimecodeValue::SubFrame},
      FeetFrames{FeetFramesValue::Foot},
      FeetFrames{FeetFramesValue::QuarterFrame},
      Samples{1},
      Samples{1000},
  };
  std::vector<GridSetup> out;
  for (const auto& v : values) {
    for (std::uint32_t rate : {8'000u, 44'100u, 96'000u}) {
      for (auto fr : {FrameRate::Fps23_976, FrameRate::Fps29_97Drop, FrameRate::Fps59_94Drop, FrameRate::Fps120}) {
        out.push_back({v, rate, fr});
      }
    }
  }
  return out;
}

// Tempos 300, 45 and 133 BPM; bars of 4/4, 2/8 (shorter than a half note),
// 7/8 and 5/4.
TempoMap busy_map() {
  // The meter changes fall on bar lines: four 2/8 bars of 960 ticks fill 3840 to 7680, and two 7/8
  // bars of 3360 fill 7680 to 14400. The tempo changes at 5000 and 9000 fall inside bars, so some
  // steps cross from one tempo to another.
  return make_map({{0, 300.0}, {5000, 45.0}, {9000, 133.0}},
                  {{0, 4, 4}, {3840, 2, 8}, {7680, 7, 8}, {14400, 5, 4}});
}

TEST(GridProperties, LinesBracketEveryPositionAndSnapPicksTheNearer) {
  const TempoMap map = busy_map();
  for (const auto& s : every_kind_setups()) {
    // Ten seconds reach past the last meter change, which comes about 9.1 seconds in at these
    // tempos. The negative half covers positions before tick 0.
    const std::int64_t span = static_cast<std::int64_t>(s.rate) * 10;
    // 977 is prime and divides none of the sample rates, so the positions drift through many
    // different offsets between lines instead of meeting the grid at the same phase.
    for (std::int64_t p = -span; p <= span; p += 977) {
      const std::int64_t before = s.value.line_at_or_before(p, s.rate, map, s.fr);
      const std::int64_t after = s.value.next_line(p, s.rate, map, s.fr);
      ASSERT_LE(before, p) << describe(s) << " " << p;
      ASSERT_GT(after, p) << describe(s) << " " << p;
      // No line lies strictly between p and the next line.
      ASSERT_LE(s.value.line_at_or_before(after - 1, s.rate, map, s.fr), p) << describe(s) << " " << p;
      // Lines are fixed points of line_at_or_before.
      ASSERT_EQ(s.value.line_at_or_before(before, s.rate, map, s.fr), before) << describe(s) << " " << p;
      // Asked from the line itself and not from p. As no line lies between the two, the answer
      // must still be later than p, which also tests next_line when it starts on a line.
      const std::int64_t next = s.value.next_line(before, s.rate, map, s.fr);
      ASSERT_GT(next, p) << describe(s) << " " << p;
      const std::int64_t snapped = s.value.snap(p, s.rate, map, s.fr);
      ASSERT_TRUE(snapped == before || snapped == next) << describe(s) << " " << p;
      // Only requires that the chosen line is no farther than the nearer neighbour, so either side
      // would pass on a tie. The rule that ties go to the earlier line is tested with fixed
      // numbers in the tests above.
      ASSERT_LE(std::abs(snapped - p), std::min(p - before, next - p)) << describe(s) << " " << p;
    }
  }
}

TEST(GridProperties, LinesOfASpanMissNoLine) {
  const TempoMap map = busy_map();
  for (const auto& s : every_kind_setups()) {
    // The extra 123 samples start the span away from a round position, so its first line usually
    // has to be searched for.
    const std::int64_t from = -static_cast<std::int64_t>(s.rate) - 123;
    const std::int64_t to = static_cast<std::int64_t>(s.rate) * 3;
    const auto got = s.value.lines(from, to, s.rate, map, s.fr, 400);
    // Each of these grids has a line at 0, which is inside the span, so an empty list is an error.
    // Stopping here also protects the front and back calls below.
    ASSERT_FALSE(got.empty()) << s.value.label();
    ASSERT_LE(got.size(), 400u);
    EXPECT_GE(got.front(), from) << s.value.label();
    EXPECT_LT(got.back(), to) << s.value.label();
    // Nothing between `from` and the first line, nor between two listed lines.
    EXPECT_LT(s.value.line_at_or_before(got.front() - 1, s.rate, map, s.fr), from) << s.value.label();
    for (std::size_t i = 1; i < got.size(); ++i) {
      ASSERT_GT(got[i], got[i - 1]) << s.value.label() << " #" << i;
      ASSERT_EQ(s.value.line_at_or_before(got[i], s.rate, map, s.fr), got[i]) << s.value.label() << " #" << i;
      // If the sample just before a line leads back to the previous listed line, no line between
      // them was left out.
      ASSERT_EQ(s.value.line_at_or_before(got[i] - 1, s.rate, map, s.fr), got[i - 1])
          << s.value.label() << " #" << i;
    }
    // Fine grids such as one sample reach the limit of 400 before the span ends. Only a list that
    // was not cut short can be expected to run up to the end.
    if (got.size() < 400) {
      EXPECT_GE(s.value.next_line(got.back(), s.rate, map, s.fr), to) << s.value.label();
    }
  }
}

TEST(GridProperties, SpanBoundsAndCount) {
  const TempoMap map;
  const GridValue q{Note{NoteValue::Quarter}};
  const auto fr = FrameRate::Fps25;
  // An empty span, a reversed span and a limit of 0 each give an empty list, not an error.
  EXPECT_TRUE(q.lines(100, 100, k48k, map, fr, 10).empty());
  EXPECT_TRUE(q.lines(200, 100, k48k, map, fr, 10).empty());
  EXPECT_TRUE(q.lines(0, 100'000, k48k, map, fr, 0).empty());
  // A line at the start of the span is in it, one at the end is not.
  EXPECT_EQ(q.lines(24'000, 72'000, k48k, map, fr, 10), (std::vector<std::int64_t>{24'000, 48'000}));
  // The limit keeps the earliest lines and stops there, so a huge span costs no more than the
  // lines asked for.
  EXPECT_EQ(q.lines(0, 1'000'000'000, k48k, map, fr, 3), (std::vector<std::int64_t>{0, 24'000, 48'000}));
  EXPECT_TRUE(lines(FeetFramesValue::Foot, 5, 5, k48k, fr, 0, 10).empty());
  EXPECT_TRUE(lines(FeetFramesValue::Foot, 0, 100'000, k48k, fr, 0, 0).empty());
  EXPECT_EQ(lines(FeetFramesValue::Frame, 1920, 5760, k48k, fr, 0, 10), (std::vector<std::int64_t>{1920, 3840}));
}

// --- limits ---

TEST(GridLimits, NoOverflowAtTheSixtyFourBitLimits) {
  const TempoMap slow = make_map({{0, 5.0}}, {{0, 4, 4}});
  // Next to these values, adding or subtracting a single step would leave the 64-bit range, and
  // signed overflow is undefined behaviour in C++. Results have to stop at the limits instead of
  // wrapping round.
  const std::int64_t positions[] = {kInt64Min, kInt64Min + 1, kInt64Min / 2, -1, 0,
                                    kInt64Max / 2, kInt64Max - 1, kInt64Max};
  std::vector<GridSetup> setups = every_kind_setups();
  // These add extreme payloads and rates to the common setups: steps as large as the range itself,
  // a sample rate of 0, and 4,294,967,295, the largest rate a 32-bit unsigned value can hold.
  setups.push_back({Samples{kInt64Max}, k48k, FrameRate::Fps25});
  setups.push_back({Frames{kInt64Max}, 768'000, FrameRate::Fps23_976});
  setups.push_back({Seconds{1e300}, 768'000, FrameRate::Fps25});
  setups.push_back({Timecode{TimecodeValue::Second}, 0, FrameRate::Fps29_97Drop});
  setups.push_back({Timecode{TimecodeValue::Frame}, 0, FrameRate::Fps25});
  setups.push_back({Timecode{TimecodeValue::Second}, 768'000, FrameRate::Fps59_94Drop});
  setups.push_back({Timecode{TimecodeValue::Second}, 4'294'967'295u, FrameRate::Fps29_97Drop});
  setups.push_back({FeetFrames{FeetFramesValue::SubFrame}, 4'294'967'295u, FrameRate::Fps119_88});
  {
    const TempoMap* map = &slow;
    for (const auto& s : setups) {
      // Seconds and fractions of a frame place their lines by float
      // products, which cannot tell neighbouring samples apart beyond 2^53;
      // there only the absence of overflow is checked.
      const auto* tc = s.value.get_if<Timecode>();
      // The comparison relies on TimecodeValue being declared from coarse to fine, so that
      // HalfFrame and everything after it are fractions of a frame. Reordering the enumerators
      // would change which setups skip the strict checks.
      const bool float_lines =
          s.value.is<Seconds>() || (tc != nullptr && tc->value >= TimecodeValue::HalfFrame);
      for (std::int64_t p : positions) {
        const std::int64_t before = s.value.line_at_or_before(p, s.rate, *map, s.fr);
        const std::int64_t after = s.value.next_line(p, s.rate, *map, s.fr);
        // At a sample rate of 0 every frame line lies at 0, so nothing lies
        // at or before a negative position and snapping has only 0 and 1.
        const bool collapsed = s.rate == 0;
        const bool ordered = !collapsed && (!float_lines || std::abs(static_cast<double>(p)) <= 0x1p53);
        if (ordered) {
          EXPECT_LE(before, p) << describe(s) << " " << p;
        }
        EXPECT_GE(after, p) << describe(s) << " " << p;
        // Nothing is greater than kInt64Max, so there next_line may return the position itself.
        // Callers that loop on next_line need their own stop at that value.
        if (p != kInt64Max) {
          EXPECT_GT(after, p) << describe(s) << " " << p;
        }
        const std::int64_t snapped = s.value.snap(p, s.rate, *map, s.fr);
        if (ordered) {
          // Looser than the property test: it accepts the earlier line or anything at or after p,
          // without comparing distances.
          EXPECT_TRUE(snapped == before || snapped >= p) << describe(s) << " " << p;
        }
        // A step of at least 1 is required even at a sample rate of 0, so dividing by it or
        // advancing by it still works.
        EXPECT_GE(s.value.step_samples(p, s.rate, *map, s.fr), 1);
        const auto ls = s.value.lines(p, kInt64Max, s.rate, *map, s.fr, 4);
        EXPECT_LE(ls.size(), 4u);
        // Where lines collapse or saturate onto one position, the list must stay strictly
        // ascending and leave the repeats out.
        for (std::size_t i = 1; i < ls.size(); ++i) EXPECT_GT(ls[i], ls[i - 1]);
        (void)s.value.abs_line(p, s.rate, s.fr);
        (void)s.value.abs_index_at_or_before(p, s.rate, s.fr);
      }
    }
  }
  // An extreme start offset must not overflow when it is combined with the position or scaled to
  // finer units.
  for (std::int64_t start : {kInt64Min, kInt64Max}) {
    for (std::int64_t p : positions) {
      const std::int64_t before = line_at_or_before(FeetFramesValue::SubFrame, p, k48k, FrameRate::Fps23_976, start);
      EXPECT_LE(before, p);
      (void)snap(FeetFramesValue::Foot, p, 8'000, FrameRate::Fps120, start);
      EXPECT_LE(lines(FeetFramesValue::Frame, p, kInt64Max, k48k, FrameRate::Fps25, start, 3).size(), 3u);
    }
  }
}

TEST(GridLimits, CollapsedDropFrameSecondsAnswerAtOnce) {
  // With a sample rate of 0 every drop-frame second lies at 0, and near the
  // 64-bit limits the lines saturate onto one position; the index must still
  // come back at once instead of counting through the collapsed lines.
  const GridValue second{Timecode{TimecodeValue::Second}};
  const TempoMap map;
  for (auto fr : {FrameRate::Fps29_97Drop, FrameRate::Fps59_94Drop}) {
    EXPECT_EQ(second.line_at_or_before(5, 0, map, fr), 0);
    // Every line lies at 0, so the answer for -5 is 0, which is later than the position asked
    // about. With a zero sample rate, callers cannot rely on the result being at or before the
    // position.
    EXPECT_EQ(second.line_at_or_before(-5, 0, map, fr), 0);
    // No line exists after 0, so the answer falls back to the position plus one, which keeps the
    // result strictly later.
    EXPECT_EQ(second.next_line(5, 0, map, fr), 6);
    EXPECT_EQ(second.line_at_or_before(kInt64Max, k48k, map, fr), kInt64Max);
    EXPECT_EQ(second.next_line(kInt64Max - 1, k48k, map, fr), kInt64Max);
    const std::int64_t low = second.line_at_or_before(kInt64Min + 1, k48k, map, fr);
    // Far below zero the lines saturate at kInt64Min, which is still at or before the position one
    // above it.
    EXPECT_EQ(low, kInt64Min);
  }
}


// --- JSON forms ---

TEST(GridJson, WrittenForms) {
  struct Case {
    GridValue value;
    std::string_view text;
  };
  // A grid is written as an object with a single key that names the kind, with the payload as its
  // value. Whole seconds keep their decimal point, as in 1.0, while frames and samples are plain
  // integers. These texts are compared character by character, so a changed key name or field
  // order fails here.
  const Case cases[] = {
      {Note{NoteValue::Sixteenth}, R"({"Note":{"value":"Sixteenth","dotted":false,"triplet":false}})"},
      {Note{NoteValue::Bar, true, true}, R"({"Note":{"value":"Bar","dotted":true,"triplet":true}})"},
      {Seconds{0.5}, R"({"Seconds":0.5})"},
      {Seconds{1.0}, R"({"Seconds":1.0})"},
      {Frames{10}, R"({"Frames":10})"},
      {Frames{-3}, R"({"Frames":-3})"},
      {Timecode{TimecodeValue::Frame}, R"({"Timecode":"Frame"})"},
      {Timecode{TimecodeValue::FiveFrames}, R"({"Timecode":"FiveFrames"})"},
      {FeetFrames{FeetFramesValue::Foot}, R"({"FeetFrames":"Foot"})"},
      {FeetFrames{FeetFramesValue::QuarterFrame}, R"({"FeetFrames":"QuarterFrame"})"},
      {Samples{1000}, R"({"Samples":1000})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(davud_json::to_text(c.value, davud_json::Layout::Compact), c.text);
    const auto back = davud_json::from_text<GridValue>(c.text);
    // The error is read only when the assertion fails, which is the case in which the result holds
    // one.
    ASSERT_TRUE(back.has_value()) << c.text << ": " << back.error().text();
    EXPECT_EQ(*back, c.value) << c.text;
  }
  // Without a layout argument the text is indented by two spaces per level, which is why the table
  // above asks for Compact.
  EXPECT_EQ(davud_json::to_text(GridValue(Note{NoteValue::Quarter})),
            "{\n  \"Note\": {\n    \"value\": \"Quarter\",\n    \"dotted\": false,\n    \"triplet\": false\n  }\n}");
}

TEST(GridJson, EveryValueReadsBack) {
  std::vector<GridValue> values;
  for (int v = 0; v < 8; ++v) {
    for (int flags = 0; flags < 4; ++flags) {
      // Bit 0 of flags is the dot and bit 1 the triplet, so the four passes cover each combination
      // for each of the eight note values.
      values.push_back(Note{static_cast<NoteValue>(v), (flags & 1) != 0, (flags & 2) != 0});
    }
  }
  for (int v = 0; v < 6; ++v) values.push_back(Timecode{static_cast<TimecodeValue>(v)});
  for (int v = 0; v < 4; ++v) values.push_back(FeetFrames{static_cast<FeetFramesValue>(v)});
  // One third has no short decimal form, so it reads back equal only if enough digits are written.
  // NaN is left out because it would not equal itself after reading.
  for (double s : {0.0, 0.001, 0.1, 1.0 / 3.0, 2.5, 3600.0, 1e300, -0.25}) values.push_back(Seconds{s});
  // A double cannot hold kInt64Max exactly, so these values would come back changed if integers
  // went through floating point on the way.
  for (std::int64_t n : {kInt64Min, std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, kInt64Max}) {
    values.push_back(Frames{n});
    values.push_back(Samples{n});
  }
  for (const auto& v : values) {
    for (auto layout : {davud_json::Layout::Pretty, davud_json::Layout::Compact}) {
      const auto text = davud_json::to_text(v, layout);
      // The predicted length must match the written text to the byte in both layouts.
      EXPECT_EQ(davud_json::text_len(v, layout), text.size());
      const auto back = davud_json::from_text<GridValue>(text);
      ASSERT_TRUE(back.has_value()) << text << ": " << back.error().text();
      EXPECT_EQ(*back, v) << text;
    }
  }
}

TEST(GridJson, AcceptedInputForms) {
  struct Case {
    std::string_view text;
    GridValue expected;
  };
  // Reading is more lenient than writing. A note may be an array in the order value, dotted,
  // triplet, or an object with its fields in any order and unknown keys ignored. A unit name may
  // be wrapped as {"Whole": null}, an integer is accepted for seconds, and blanks around the text
  // are skipped.
  const Case cases[] = {
      {R"({"Note": ["Eighth", true, false]})", Note{NoteValue::Eighth, true, false}},
      {R"({"Note": {"triplet": true, "value": "Half", "x": [1, {}], "dotted": false}})",
       Note{NoteValue::Half, false, true}},
      {R"({"Note": {"value": {"Whole": null}, "dotted": false, "triplet": false}})", Note{NoteValue::Whole}},
      {R"({"Seconds": 2})", Seconds{2.0}},
      {R"({"Seconds": -0.0})", Seconds{-0.0}},
      {R"({"Timecode": {"SubFrame": null}})", Timecode{TimecodeValue::SubFrame}},
      {R"({"FeetFrames": "Frame"})", FeetFrames{FeetFramesValue::Frame}},
      {R"( {"Samples": -5} )", Samples{-5}},
  };
  for (const auto& c : cases) {
    const auto got = davud_json::from_text<GridValue>(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().text();
    EXPECT_EQ(*got, c.expected) << c.text;
  }
}

TEST(GridJson, RefusedInputWithTheReaderMessage) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // Messages are compared whole, so a change of wording counts as a change of behaviour. JSON uses
  // the enumerator names, not the ids of from_id: "half_frame" is refused here although from_id
  // accepts it. 9223372036854775808 is one more than the largest 64-bit signed integer and must be
  // reported, not wrapped. A repeated field and a second kind in one object are errors as well.
  const Case cases[] = {
      {R"("Seconds")", "invalid type: unit variant, expected newtype variant"},
      {R"("Note")", "invalid type: unit variant, expected struct variant"},
      {R"({"Note": {"value": "Quarter", "dotted": false}})", "missing field `triplet`"},
      {R"({"Note": {"dotted": false, "triplet": false}})", "missing field `value`"},
      {R"({"Note": {"value": "Quarter", "dotted": false, "dotted": true, "triplet": false}})",
       "duplicate field `dotted`"},
      {R"({"Note": ["Quarter", false]})", "invalid length 2, expected struct variant GridValue::Note with 3 elements"},
      {R"({"Note": 5})", "invalid type: integer `5`, expected struct variant GridValue::Note"},
      {R"({"Note": {"value": "Crotchet", "dotted": false, "triplet": false}})",
       "unknown variant `Crotchet`, expected one of `Bar`, `Whole`, `Half`, `Quarter`, `Eighth`, `Sixteenth`, "
       "`ThirtySecond`, `SixtyFourth`"},
      {R"({"Note": {"value": "quarter", "dotted": false, "triplet": false}})",
       "unknown variant `quarter`, expected one of `Bar`, `Whole`, `Half`, `Quarter`, `Eighth`, `Sixteenth`, "
       "`ThirtySecond`, `SixtyFourth`"},
      {R"({"Beats": 4})",
       "unknown variant `Beats`, expected one of `Note`, `Seconds`, `Frames`, `Timecode`, `FeetFrames`, `Samples`"},
      {R"({"Frames": 1.5})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"Samples": "100"})", "invalid type: string \"100\", expected i64"},
      {R"({"Samples": 9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"Seconds": "0.5"})", "invalid type: string \"0.5\", expected f64"},
      {R"({"Timecode": "half_frame"})",
       "unknown variant `half_frame`, expected one of `Second`, `FiveFrames`, `Frame`, `HalfFrame`, "
       "`QuarterFrame`, `SubFrame`"},
      {R"({"FeetFrames": "HalfFrame"})",
       "unknown variant `HalfFrame`, expected one of `Foot`, `Frame`, `QuarterFrame`, `SubFrame`"},
      {R"({"Samples": 1, "Frames": 2})", "invalid value: map, expected map with a single key"},
      {R"(12)", "invalid type: integer `12`, expected string or map"},
  };
  for (const auto& c : cases) {
    const auto got = davud_json::from_text<GridValue>(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    // The message field holds the wording alone; the place is kept apart in position and is added
    // by text().
    EXPECT_EQ(got.error().message, c.message) << c.text;
    EXPECT_TRUE(got.error().position.has_value()) << c.text;
  }
  // Errors read from text name their place.
  const auto missing = davud_json::from_text<GridValue>("{\"Note\": {\"value\": \"Quarter\",\n \"dotted\": true}}");
  ASSERT_FALSE(missing.has_value());
  // Lines and columns count from 1. Column 16 is the brace that closes the Note object, the first
  // point at which the reader knows that the field will not come.
  EXPECT_EQ(missing.error().text(), "missing field `triplet` at line 2 column 16");
}

TEST(GridJson, UnitNamesAndTheirObjectForm) {
  EXPECT_EQ(davud_json::to_text(NoteValue::ThirtySecond), "\"ThirtySecond\"");
  EXPECT_EQ(davud_json::to_text(TimecodeValue::HalfFrame), "\"HalfFrame\"");
  EXPECT_EQ(davud_json::to_text(FeetFramesValue::Foot), "\"Foot\"");
  // The units can also be read on their own, outside a GridValue, either as a plain string or as
  // an object whose value is null.
  EXPECT_EQ(davud_json::from_text<NoteValue>(R"({"Quarter": null})"), NoteValue::Quarter);
  EXPECT_EQ(davud_json::from_text<TimecodeValue>(R"("QuarterFrame")"), TimecodeValue::QuarterFrame);
  EXPECT_EQ(davud_json::from_text<FeetFramesValue>(R"({"SubFrame": null})"), FeetFramesValue::SubFrame);
  // Units carry no payload, so any data other than null in the object form, such as the 1 here, is
  // refused.
  const auto with_data = davud_json::from_text<NoteValue>(R"({"Quarter": 1})");
  ASSERT_FALSE(with_data.has_value());
  // "foot" is the id and "Foot" the JSON name; unlike labels in from_id, JSON names must match in
  // exact case.
  const auto unknown = davud_json::from_text<FeetFramesValue>(R"("foot")");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message, "unknown variant `foot`, expected one of `Foot`, `Frame`, `QuarterFrame`, `SubFrame`");
}

}  // namespace grid_test_detail
}  // namespace davud_time::grid
