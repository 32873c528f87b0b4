/*
 * Exercises the tempo map: its tick to sample conversions, its bar and beat positions, its edits
 * and its repair. Tests build a map from literal lists, then compare queries with hand-worked
 * values or with their inverse. The map carries elapsed, an index summing ticks / BPM up to the
 * start of each tempo; the tempo edits refresh it, while direct writes to the list need reindex or
 * sanitize. Construction neither sorts nor checks, so the last tests feed in broken lists and
 * expect the queries to return all the same.
 */
#include "davud/time/tempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "davud/time/saturating.h"

namespace davud_time::tempo {
namespace tempo_test_detail {

constexpr std::int64_t kMax = kInt64Max;
constexpr std::int64_t kMin = kInt64Min;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Skips the validation done by create and the edit methods, so a test can build any list, sorted
// or not. The constructor still computes the index. Without a second argument the map is in 4/4
// from tick 0.
TempoMap make_map(std::vector<TempoEvent> tempos, std::vector<MeterEvent> meters = {{0, 4, 4}}) {
  return TempoMap(TempoMapData{std::move(tempos), std::move(meters)});
}

TEST(MeterEvent, DerivedSizes) {
  struct Case {
    std::uint32_t num, den;
    std::int64_t beat, bar;
  };
  // A beat is 3840 / denominator ticks in whole-number division, at least 1, and a bar is
  // numerator beats. So 7/16 gives 3840 / 16 = 240 and 240 * 7 = 1680, while 3/5000 gives 0,
  // raised to 1, and a bar of 3. The last row needs the bar computed in 64 bits, as the product
  // does not fit in 32.
  const Case cases[] = {
      {4, 4, 960, 3840},   {3, 4, 960, 2880},  {6, 8, 480, 2880},   {1, 1, 3840, 3840}, {5, 2, 1920, 9600},
      {7, 16, 240, 1680},  {2, 32, 120, 240},  {64, 64, 60, 3840},
      {0, 4, 960, 960},                      // numerator 0 counts as 1
      {4, 0, 3840, 15360},                   // denominator 0 counts as 1
      {3, 5000, 1, 3},                       // a zero beat counts as 1
      {4294967295u, 1, 3840, 3840 * 4294967295LL},
  };
  for (const Case& c : cases) {
    MeterEvent m{0, c.num, c.den};
    EXPECT_EQ(m.ticks_per_beat(), c.beat) << c.num << "/" << c.den;
    EXPECT_EQ(m.ticks_per_bar(), c.bar) << c.num << "/" << c.den;
  }
}

TEST(TempoChecks, ValidBpmAndMeter) {
  const struct {
    double bpm;
    bool ok;
  } bpms[] = {{5, true}, {1000, true}, {120.5, true}, {4.99, false}, {1000.0001, false},
              {kNaN, false}, {kInf, false}, {-kInf, false}, {0, false}, {-120, false}};
  for (const auto& c : bpms) {
    auto r = valid_bpm(c.bpm);
    EXPECT_EQ(r.has_value(), c.ok) << c.bpm;
    if (c.ok) {
      EXPECT_EQ(*r, c.bpm);
    } else {
      EXPECT_EQ(r.error().kind(), TimeErrorKind::InvalidTempo);
      EXPECT_EQ(r.error().message(), "invalid tempo " + format_bpm(c.bpm));
    }
  }
  // Numerators run from 1 to 64. Denominators are powers of two up to 64, so 3, 6 and 12 are
  // refused for not being powers of two and 128 for being too large.
  const struct {
    std::uint32_t num, den;
    bool ok;
  } meters[] = {{1, 1, true},   {64, 64, true},  {4, 4, true},   {7, 8, true},  {0, 4, false}, {65, 4, false},
                {4, 0, false},  {4, 3, false},   {3, 12, false}, {4, 128, false}, {4, 6, false}};
  for (const auto& c : meters) EXPECT_EQ(valid_meter(c.num, c.den), c.ok) << c.num << "/" << c.den;
}

TEST(TempoMapConstruction, DefaultCreateAndData) {
  TempoMap map;
  EXPECT_EQ(map.tempos, (std::vector<TempoEvent>{{0, 120.0}}));
  EXPECT_EQ(map.meters, (std::vector<MeterEvent>{{0, 4, 4}}));
  EXPECT_EQ(map.elapsed, (std::vector<double>{0.0}));

  auto made = TempoMap::create(90, 6, 8);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->tempos, (std::vector<TempoEvent>{{0, 90.0}}));
  EXPECT_EQ(made->meters, (std::vector<MeterEvent>{{0, 6, 8}}));

  auto bad_tempo = TempoMap::create(4.99, 3, 12);  // the tempo is checked first
  ASSERT_FALSE(bad_tempo.has_value());
  EXPECT_EQ(bad_tempo.error(), TimeError::invalid_tempo(4.99));
  auto bad_meter = TempoMap::create(120, 3, 12);
  ASSERT_FALSE(bad_meter.has_value());
  EXPECT_EQ(bad_meter.error().message(), "invalid meter 3/12");

  // From stored data: lists taken over as they are (no repair), index built.
  TempoMap loaded(TempoMapData{{{1920, 60}, {0, 120}}, {}});
  EXPECT_EQ(loaded.tempos, (std::vector<TempoEvent>{{1920, 60}, {0, 120}}));
  EXPECT_TRUE(loaded.meters.empty());
  ASSERT_EQ(loaded.elapsed.size(), 2u);
  EXPECT_EQ(loaded.data(), (TempoMapData{{{1920, 60}, {0, 120}}, {}}));
}

TEST(TempoMapConstruction, EqualityComparesAllThreeLists) {
  TempoMap a;
  TempoMap b;
  EXPECT_EQ(a, b);
  b.elapsed[0] = 1.0;
  EXPECT_NE(a, b);
  TempoMap c;
  c.tempos[0].bpm = kNaN;  // not-a-number never compares equal, not even to itself
  TempoMap d = c;
  EXPECT_NE(c, d);
}

TEST(TempoMapIndex, ElapsedFollowsTheTempoList) {
  // The index holds ticks / BPM: 1920 ticks at 120 give 16, and 16 * 60 / 960 is 1 second. The
  // values here are exact in a double, so they can be compared with ==.
  TempoMap two = make_map({{0, 120}, {1920, 60}});
  EXPECT_EQ(two.elapsed, (std::vector<double>{0.0, 16.0}));
  // The first segment is measured from tick 0, not from the first event's tick.
  TempoMap late = make_map({{960, 120}, {1920, 60}});
  EXPECT_EQ(late.elapsed, (std::vector<double>{0.0, 16.0}));
  // 1000 / 100 = 10, then 500 / 50 = 10 more gives 20. The last tempo has no end, so its 200 BPM
  // adds nothing until another event follows: the one at 2500 gets 20 + 1000 / 200 = 25.
  TempoMap three = make_map({{0, 100}, {1000, 50}, {1500, 200}});
  EXPECT_EQ(three.elapsed, (std::vector<double>{0.0, 10.0, 20.0}));
  TempoMap empty = make_map({});
  EXPECT_TRUE(empty.elapsed.empty());
  // Direct edits followed by reindex.
  three.tempos.push_back({2500, 100});
  three.reindex();
  EXPECT_EQ(three.elapsed, (std::vector<double>{0.0, 10.0, 20.0, 25.0}));
}

// One row is checked in both directions, so samples must be the exact image of tick; a rounded
// value would not give the same fractional tick back.
struct ConversionCase {
  const char* name;
  std::vector<TempoEvent> tempos;
  std::uint32_t rate;
  std::int64_t tick;
  std::int64_t samples;
};

TEST(TempoMapConversion, TickToSamplesAndBack) {
  // At 120 BPM and 48 kHz a quarter of 960 ticks lasts 0.5 s, or 24000 samples. With 60 BPM from
  // tick 1920, tick 2880 is 48000 samples for the first 1920 ticks plus 48000 for the next 960.
  // Ticks below zero extend the first tempo backwards, so -1920 gives -48000.
  const ConversionCase cases[] = {
      {"default quarter", {{0, 120}}, 48000, 960, 24000},
      {"default zero", {{0, 120}}, 48000, 0, 0},
      {"default negative", {{0, 120}}, 48000, -960, -24000},
      {"two tempos at change", {{0, 120}, {1920, 60}}, 48000, 1920, 48000},
      {"two tempos after change", {{0, 120}, {1920, 60}}, 48000, 2880, 96000},
      {"two tempos before change", {{0, 120}, {1920, 60}}, 48000, 960, 24000},
      {"two tempos before zero", {{0, 120}, {1920, 60}}, 48000, -1920, -48000},
      {"no events is 120 bpm", {}, 48000, 960, 24000},
      {"one late event rules from 0", {{960, 60}}, 48000, 960, 48000},
      {"max bpm", {{0, 1000}}, 48000, 960, 2880},
      {"min bpm", {{0, 5}}, 8000, 960, 96000},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempoMap map = make_map(c.tempos);
    EXPECT_EQ(map.tick_to_samples(c.tick, c.rate), c.samples);
    EXPECT_EQ(map.samples_to_ticks(c.samples, c.rate), c.tick);
    EXPECT_DOUBLE_EQ(map.samples_to_ticks_f(c.samples, c.rate), static_cast<double>(c.tick));
  }
}

TEST(TempoMapConversion, RoundsHalvesAwayFromZero) {
  TempoMap map;
  EXPECT_EQ(map.tick_to_samples(1, 44100), 23);     // 22.96875
  EXPECT_EQ(map.tick_to_samples(-1, 44100), -23);
  EXPECT_EQ(map.tick_to_samples(1, 48000), 25);     // exactly 25
  EXPECT_EQ(map.samples_to_ticks(25, 96000), 1);    // 50 samples a tick: exactly half a tick
  EXPECT_EQ(map.samples_to_ticks(-25, 96000), -1);
  EXPECT_EQ(map.samples_to_ticks(24, 96000), 0);
}

TEST(TempoMapConversion, PositionOnASegmentStartBelongsToTheLaterSegment) {
  TempoMap map = make_map({{0, 120}, {1920, 60}});
  // Sample 48,000 is the start of the 60 BPM segment; one sample later is
  // 1/50 tick further on (50 samples per tick there), not 1/25.
  EXPECT_DOUBLE_EQ(map.samples_to_ticks_f(48000, 48000), 1920.0);
  EXPECT_DOUBLE_EQ(map.samples_to_ticks_f(48001, 48000), 1920.02);
  EXPECT_DOUBLE_EQ(map.samples_to_ticks_f(47999, 48000), 1919.96);
}

TEST(TempoMapConversion, RoundTripsEveryTickOnAManyTempoMap) {
  // At 48 kHz a tick is at least 3 samples (1000 BPM), so every tick survives
  // the round trip through samples exactly.
  TempoMap map = make_map({{0, 97.3}, {777, 1000}, {1500, 5}, {1600, 333.3}, {4000, 61}, {9000, 140}});
  std::int64_t previous = kMin;
  for (std::int64_t tick = -3000; tick <= 12000; tick += 7) {
    const std::int64_t s = map.tick_to_samples(tick, 48000);
    EXPECT_EQ(map.samples_to_ticks(s, 48000), tick) << tick;
    EXPECT_GT(s, previous) << tick;  // strictly increasing
    previous = s;
  }
  // Both segments agree on a tick exactly at a tempo change.
  for (const TempoEvent& e : map.tempos) {
    const double s = static_cast<double>(map.tick_to_samples(e.tick, 48000));
    const double before = static_cast<double>(map.tick_to_samples(e.tick - 1, 48000));
    const double after = static_cast<double>(map.tick_to_samples(e.tick + 1, 48000));
    EXPECT_LT(before, s);
    EXPECT_LT(s, after);
  }
}

TEST(TempoMapConversion, SaturatesInsteadOfWrapping) {
  TempoMap slow = make_map({{0, 5}});
  // At 5 BPM and 768 kHz a tick is 768000 * 60 / (5 * 960) = 9600 samples, so 2^62 ticks are far
  // beyond 64 bits and the sign decides which limit is returned.
  const std::int64_t two62 = std::int64_t{1} << 62;
  EXPECT_EQ(slow.tick_to_samples(two62, 768000), kMax);
  EXPECT_EQ(slow.tick_to_samples(-two62, 768000), kMin);
  EXPECT_EQ(slow.tick_to_samples(kMax, 768000), kMax);
  EXPECT_EQ(slow.tick_to_samples(kMin, 768000), kMin);
  TempoMap fast = make_map({{0, 1000}, {1000, 5}});
  EXPECT_EQ(fast.tick_to_samples(kMin, 768000), kMin);
  EXPECT_EQ(fast.tick_to_samples(kMax, 4294967295u), kMax);
  // kMax lies in the 5 BPM part, where a tick at 8 kHz is 100 samples, so the result fits. At 1000
  // BPM a tick is half a sample, so kMin samples would be about -2^64 ticks, which has to clamp.
  // Just the sign is asserted.
  EXPECT_GT(fast.samples_to_ticks(kMax, 8000), 0);
  EXPECT_LT(fast.samples_to_ticks(kMin, 8000), 0);
  // Rate 0: every position is infinitely far in ticks; no crash, no wrap.
  EXPECT_EQ(fast.tick_to_samples(960, 0), 0);
  EXPECT_EQ(fast.samples_to_ticks(0, 0), 0);                   // 0/0 is not a number -> 0
  EXPECT_TRUE(std::isnan(fast.samples_to_ticks_f(0, 0)));
  EXPECT_EQ(fast.samples_to_ticks(1, 0), kMax);
  EXPECT_EQ(fast.samples_to_ticks(-1, 0), kMin);
}

TEST(TempoMapQueries, TempoAtTick) {
  // The first event also governs the ticks before it, down to kMin, and an event takes over on its
  // own tick: 999 still gives 90, 1000 gives 150. An empty list falls back to 120.
  TempoMap map = make_map({{100, 90}, {1000, 150}, {2000, 60}});
  const struct {
    std::int64_t tick;
    double bpm;
  } cases[] = {{kMin, 90}, {0, 90}, {100, 90}, {999, 90}, {1000, 150}, {1999, 150}, {2000, 60}, {kMax, 60}};
  for (const auto& c : cases) EXPECT_EQ(map.tempo_at_tick(c.tick), c.bpm) << c.tick;
  EXPECT_EQ(make_map({}).tempo_at_tick(5), 120.0);
}

struct BarCase {
  std::int64_t tick;
  BarBeat expected;
};

void expect_bar_beats(const TempoMap& map, std::initializer_list<BarCase> cases) {
  for (const BarCase& c : cases) {
    const BarBeat got = map.bar_beat_at_tick(c.tick);
    EXPECT_EQ(got, c.expected) << "tick " << c.tick << " gave " << got.bar << "|" << got.beat << "|" << got.tick;
  }
}

TEST(TempoMapBars, BarBeatAtTick) {
  {
    SCOPED_TRACE("4/4 then 3/4 in the middle of bar 2");
    // A 4/4 bar is 3840 ticks, so 5000 is 1160 into bar 2: beat 2, tick 200. The change at 5760
    // cuts bar 2 off after 1920 ticks and starts bar 3. Bars before tick 0 count 0, -1 and on
    // down; -3841 is the last tick of bar -1, which runs from -7680.
    TempoMap map = make_map({{0, 120}}, {{0, 4, 4}, {5760, 3, 4}});
    expect_bar_beats(map, {{0, {1, 1, 0}},
                           {5000, {2, 2, 200}},
                           {5759, {2, 2, 959}},
                           {5760, {3, 1, 0}},
                           {8639, {3, 3, 959}},
                           {8640, {4, 1, 0}},
                           {-1, {0, 4, 959}},
                           {-3840, {0, 1, 0}},
                           {-3841, {-1, 4, 959}}});
    EXPECT_EQ(map.bar_start_tick(3), 5760);
    EXPECT_EQ(map.bar_start_tick(4), 8640);
    EXPECT_EQ(map.bar_start_tick(2), 3840);
    EXPECT_EQ(map.bar_start_tick(1), 0);
    EXPECT_EQ(map.bar_start_tick(0), -3840);
    EXPECT_EQ(map.bar_start_tick(-1), -7680);
  }
  {
    SCOPED_TRACE("a change inside bar 1 starts bar 2");
    // Bar 1 lasts just 100 ticks here, yet counts as a bar; bar 2 runs 2880 ticks from tick 100,
    // so bar 3 starts at 2980.
    TempoMap map = make_map({{0, 120}}, {{0, 4, 4}, {100, 3, 4}});
    expect_bar_beats(map, {{99, {1, 1, 99}}, {100, {2, 1, 0}}, {2980, {3, 1, 0}}});
  }
  {
    SCOPED_TRACE("6/8 counts eighths; before zero uses the meter at tick 0");
    TempoMap map = make_map({{0, 120}}, {{0, 6, 8}, {2880, 2, 2}});
    expect_bar_beats(map, {{479, {1, 1, 479}}, {480, {1, 2, 0}}, {2880, {2, 1, 0}}, {2880 + 3840 + 1920, {3, 2, 0}},
                           {-1, {0, 6, 479}}, {-2880, {0, 1, 0}}});
  }
  {
    SCOPED_TRACE("no meters");
    // With no meters, ticks from 0 up answer 1|1|0 and bar 7 starts at 0, so positions there are
    // not told apart; before zero 4/4 is assumed.
    TempoMap map = make_map({{0, 120}}, {});
    expect_bar_beats(map, {{0, {1, 1, 0}}, {99999, {1, 1, 0}}, {-1, {0, 4, 959}}});
    EXPECT_EQ(map.bar_start_tick(7), 0);
    EXPECT_EQ(map.bar_start_tick(0), -3840);
  }
  {
    SCOPED_TRACE("first meter after zero still governs from zero");
    TempoMap map = make_map({{0, 120}}, {{960, 3, 4}});
    expect_bar_beats(map, {{0, {1, 1, 0}}, {2880, {2, 1, 0}}, {-1, {0, 3, 959}}});
  }
}

TEST(TempoMapBars, BarStartAndBarBeatAgreeEverywhere) {
  const std::vector<std::vector<MeterEvent>> meter_lists = {
      {{0, 4, 4}},
      {{0, 4, 4}, {5760, 3, 4}, {9000, 7, 8}, {20000, 5, 16}},
      {{0, 6, 8}, {2880, 1, 1}, {6720, 64, 64}},
      {{0, 4, 4}, {100, 3, 4}},
  };
  for (const auto& meters : meter_lists) {
    TempoMap map = make_map({{0, 120}}, meters);
    for (std::int64_t tick = -20000; tick <= 40000; tick += 37) {
      const BarBeat bb = map.bar_beat_at_tick(tick);
      // Rebuilds the tick from its parts. With 3/4 starting at 5760, tick 5000 is 2|2|200: 3840 +
      // 1 * 960 + 200 = 5000. The beat length is looked up at the bar start, which works because a
      // meter change starts a bar, so one meter holds for the whole bar.
      const std::int64_t start = map.bar_start_tick(bb.bar);
      const std::int64_t q = map.meter_at_tick(start).ticks_per_beat();
      ASSERT_EQ(start + (bb.beat - 1) * q + bb.tick, tick) << "meters " << meters.size() << " tick " << tick;
      ASSERT_GE(bb.beat, 1);
      ASSERT_GE(bb.tick, 0);
      ASSERT_LT(bb.tick, q);
    }
  }
}

TEST(TempoMapBars, SamplesAtBarBeat) {
  // The position is bar start + (beat - 1) * beat length + tick. In 3/8 a beat is 480 ticks, so
  // 3|2|0 is 5760 + 480.
  TempoMap map = make_map({{0, 120}}, {{0, 4, 4}, {5760, 3, 8}});
  const struct {
    BarBeat pos;
    std::int64_t tick;
  } cases[] = {
      {{1, 1, 0}, 0},        {{1, 2, 0}, 960},     {{2, 3, 100}, 3840 + 1920 + 100},
      {{1, 0, 0}, 0},        {{1, -7, 0}, 0},      {{1, kMin, 5}, 5},  // beats below 1 count as beat 1
      {{3, 2, 0}, 5760 + 480},                     // the eighth-note beat of 3/8
      {{1, 1, 5000}, 5000},                        // the tick part is not limited to a beat
      {{0, 1, 0}, -3840},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(map.samples_at_bar_beat(c.pos, 48000), map.tick_to_samples(c.tick, 48000))
        << c.pos.bar << "|" << c.pos.beat << "|" << c.pos.tick;
  }
  EXPECT_EQ(map.bar_beat_at(24000 * 5, 48000), (BarBeat{2, 2, 0}));
}

TEST(TempoMapBars, ExtremeBarsSaturate) {
  // Before zero a 64/1 bar is 64 * 3840 = 245760 ticks, so even kMax / 1000 bars back overflow.
  // From 3840 on a bar is 60 ticks, which overflows for kMax bars as well.
  TempoMap map = make_map({{0, 5}}, {{0, 64, 1}, {3840, 1, 64}});
  EXPECT_EQ(map.bar_start_tick(kMin), kMin);
  EXPECT_EQ(map.bar_start_tick(kMax), kMax);
  EXPECT_EQ(map.bar_start_tick(-(kMax / 1000)), kMin);
  EXPECT_EQ(map.samples_at_bar_beat({kMax, kMax, kMax}, 768000), kMax);
  EXPECT_EQ(map.samples_at_bar_beat({kMin, kMin, kMin}, 768000), kMin);
  const BarBeat low = map.bar_beat_at_tick(kMin);
  EXPECT_LE(low.bar, 0);
  const BarBeat high = map.bar_beat_at_tick(kMax);
  EXPECT_GT(high.bar, 0);
  // A one-tick bar makes the bar count before zero reach the limit.
  TempoMap tiny = make_map({{0, 120}}, {{0, 1, 3840}});
  EXPECT_EQ(tiny.bar_beat_at_tick(kMin), (BarBeat{kMin + 1, 1, 0}));
  EXPECT_EQ(tiny.bar_beat_at_tick(kMax), (BarBeat{kMax, 1, 0}));
  EXPECT_EQ(tiny.bar_start_tick(kMin), kMin);
}

TEST(TempoMapEdits, SetTempo) {
  TempoMap map;
  // A negative tick is moved to 0, so this replaces the default tempo there instead of adding an
  // event in front.
  ASSERT_TRUE(map.set_tempo(-50, 90).has_value());
  EXPECT_EQ(map.tempos, (std::vector<TempoEvent>{{0, 90}}));
  ASSERT_TRUE(map.set_tempo(1920, 60).has_value());
  // Goes in between the two others, so the index behind it has to be recomputed: the start of tick
  // 1920 changes from 1920 / 90 to 960 / 90 + 960 / 240.
  ASSERT_TRUE(map.set_tempo(960, 240).has_value());
  EXPECT_EQ(map.tempos, (std::vector<TempoEvent>{{0, 90}, {960, 240}, {1920, 60}}));
  EXPECT_EQ(map.elapsed, (std::vector<double>{0.0, 960.0 / 90, 960.0 / 90 + 960.0 / 240}));
  ASSERT_TRUE(map.set_tempo(0, 1000).has_value());
  EXPECT_EQ(map.tempos.front().bpm, 1000);

  const TempoMap before = map;
  for (double bad : {4.99, 1000.5, kNaN, kInf, -kInf, 0.0}) {
    auto r = map.set_tempo(0, bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().kind(), TimeErrorKind::InvalidTempo);
    EXPECT_EQ(map, before);
  }
  EXPECT_EQ(map.set_tempo(0, 4.99).error().message(), "invalid tempo 4.99");
}

TEST(TempoMapEdits, RemoveTempo) {
  TempoMap map = make_map({{0, 120}, {960, 90}, {1920, 60}});
  const TempoMap before = map;
  // The event at tick 0 is refused, just as a tick without an event is, and neither call changes
  // the map.
  EXPECT_FALSE(map.remove_tempo(0));
  EXPECT_EQ(map, before);
  EXPECT_FALSE(map.remove_tempo(500));
  EXPECT_EQ(map, before);
  EXPECT_TRUE(map.remove_tempo(960));
  EXPECT_EQ(map.tempos, (std::vector<TempoEvent>{{0, 120}, {1920, 60}}));
  EXPECT_EQ(map.elapsed, (std::vector<double>{0.0, 16.0}));
  // Every event at the tick goes (a direct edit may have left duplicates).
  map.tempos.push_back({1920, 70});
  // push_back left the index one entry short of the list; the removal rebuilds it, so both end up
  // with one entry.
  EXPECT_TRUE(map.remove_tempo(1920));
  EXPECT_EQ(map.tempos, (std::vector<TempoEvent>{{0, 120}}));
  EXPECT_EQ(map.elapsed.size(), 1u);
}

TEST(TempoMapEdits, ScaleTemposIsAllOrNothing) {
  // 400 * 2 = 800 would be valid but 600 * 2 = 1200 is not. The first event must still be 400
  // afterwards, so one bad product has to undo or prevent the whole change.
  TempoMap map = make_map({{0, 400}, {100, 600}});
  const TempoMap before = map;
  auto r = map.scale_tempos(2);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), TimeError::invalid_tempo(1200));
  EXPECT_EQ(r.error().message(), "invalid tempo 1200");
  EXPECT_EQ(map, before);
  EXPECT_EQ(map.scale_tempos(kNaN).error().kind(), TimeErrorKind::InvalidTempo);
  EXPECT_EQ(map.scale_tempos(0.0078125).error(), TimeError::invalid_tempo(3.125));  // the first bad product
  EXPECT_EQ(map, before);
  ASSERT_TRUE(map.scale_tempos(0.5).has_value());
  EXPECT_EQ(map.tempos, (std::vector<TempoEvent>{{0, 200}, {100, 300}}));
  EXPECT_EQ(map.elapsed, (std::vector<double>{0.0, 0.5}));
}

struct SetMeterCase {
  const char* name;
  std::vector<MeterEvent> meters;
  std::int64_t tick;
  std::uint32_t num, den;
  std::vector<MeterEvent> expected;
};

TEST(TempoMapEdits, SetMeterKeepsLaterChangesOnTheirBars) {
  // A later change keeps its bar number, not its tick. In the first row 5000 falls in bar 2, so
  // 3/4 is stored at its start, 3840; the 6/8 of bar 3 then moves from 7680 to 3840 + 2880 = 6720.
  // In the second row the 3/4 at 100 belongs to bar 2, so it moves to 3840, the end of a whole
  // first bar.
  const SetMeterCase cases[] = {
      {"moves a later change to keep its bar", {{0, 4, 4}, {7680, 6, 8}}, 5000, 3, 4, {{0, 4, 4}, {3840, 3, 4}, {6720, 6, 8}}},
      {"a shortened bar counts whole", {{0, 4, 4}, {100, 3, 4}}, 0, 4, 4, {{0, 4, 4}, {3840, 3, 4}}},
      {"negative tick means tick 0", {{0, 4, 4}}, -10, 5, 4, {{0, 5, 4}}},
      {"replaces a meter at the bar line", {{0, 4, 4}, {3840, 3, 4}}, 4000, 7, 8, {{0, 4, 4}, {3840, 7, 8}}},
      {"same meter again changes nothing", {{0, 4, 4}, {3840, 3, 4}}, 3840, 3, 4, {{0, 4, 4}, {3840, 3, 4}}},
      {"several later changes, in order",
       {{0, 4, 4}, {3840, 3, 4}, {6720, 2, 4}, {8640, 4, 4}},
       0, 2, 4,
       // bars: 3/4 from bar 2, 2/4 from bar 3, 4/4 from bar 4
       {{0, 2, 4}, {1920, 3, 4}, {4800, 2, 4}, {6720, 4, 4}}},
      {"bar 1 longer pushes everything later", {{0, 4, 4}, {3840, 3, 4}}, 0, 8, 4, {{0, 8, 4}, {7680, 3, 4}}},
  };
  for (const SetMeterCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempoMap map = make_map({{0, 120}}, c.meters);
    // Meter edits must leave tempo timing alone: the index depends on ticks and BPM, not on bars.
    const std::vector<double> elapsed = map.elapsed;
    ASSERT_TRUE(map.set_meter(c.tick, c.num, c.den).has_value());
    EXPECT_EQ(map.meters, c.expected);
    EXPECT_EQ(map.elapsed, elapsed);
  }
}

TEST(TempoMapEdits, SetMeterRefusesInvalidMeters) {
  TempoMap map;
  EXPECT_TRUE(map.set_meter(0, 5, 4).has_value());
  const TempoMap before = map;
  const struct {
    std::uint32_t num, den;
  } bad[] = {{3, 12}, {0, 4}, {65, 4}, {4, 0}, {4, 128}};
  for (const auto& b : bad) {
    auto r = map.set_meter(960, b.num, b.den);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), TimeError::invalid_meter(b.num, b.den));
    EXPECT_EQ(map, before);
  }
  EXPECT_EQ(map.set_meter(0, 3, 12).error().message(), "invalid meter 3/12");
}

TEST(TempoMapEdits, TakeMetersAfterRemembersStartBars) {
  TempoMap map = make_map({{0, 120}}, {{0, 4, 4}, {100, 3, 4}, {3000, 6, 8}});
  // Takes out the meters past tick 50 and pairs each with the bar it started. The old tick stays
  // in the entry, although it may no longer be that bar's start once an earlier meter changes.
  auto taken = map.take_meters_after(50);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].bar, 2);
  EXPECT_EQ(taken[0].meter, (MeterEvent{100, 3, 4}));
  EXPECT_EQ(taken[1].bar, 4);  // 2900 ticks of 3/4: bar 2 whole, bar 3 shortened
  EXPECT_EQ(map.meters, (std::vector<MeterEvent>{{0, 4, 4}}));
}

struct SanitizeCase {
  const char* name;
  TempoMapData in;
  TempoMapData out;
};

TEST(TempoMapRepair, Sanitize) {
  // 2^40 is the last tick that repair keeps: events at 2^40 + 1 are dropped, while the tempo at
  // 2^40 in the sorting row stays.
  const std::int64_t two40 = std::int64_t{1} << 40;
  // Sorting is stable and the first valid event listed at a tick wins, so 60 BPM beats 70 at tick
  // 2000. When no valid event is left at tick 0, a copy of the earliest one is put there and the
  // original stays, as with 100 BPM at 960 or 7/8 at 3840.
  const SanitizeCase cases[] = {
      {"drops bad tempos, keeps the first at one tick",
       {{{0, 120}, {0, 90}, {-5, 100}, {two40 + 1, 100}, {500, 4}}, {{0, 4, 4}}},
       {{{0, 120}}, {{0, 4, 4}}}},
      {"puts an event at tick 0 in front", {{{960, 100}}, {{0, 4, 4}}}, {{{0, 100}, {960, 100}}, {{0, 4, 4}}}},
      {"empty lists become 120 BPM and 4/4", {{}, {}}, {{{0, 120}}, {{0, 4, 4}}}},
      {"sorts stably by tick",
       {{{2000, 60}, {0, 120}, {1000, 90}, {2000, 70}, {two40, 80}}, {{7680, 3, 4}, {0, 4, 4}}},
       {{{0, 120}, {1000, 90}, {2000, 60}, {two40, 80}}, {{0, 4, 4}, {7680, 3, 4}}}},
      {"non-finite and out-of-range bpm",
       {{{0, kNaN}, {10, kInf}, {20, 1000.1}, {30, 1000}, {40, 5}}, {{0, 4, 4}}},
       {{{0, 1000}, {30, 1000}, {40, 5}}, {{0, 4, 4}}}},
      {"bad meters dropped, first one moved to 0",
       {{{0, 120}}, {{0, 0, 4}, {-1, 4, 4}, {5, 4, 3}, {9, 65, 4}, {two40 + 1, 4, 4}, {3840, 7, 8}, {3840, 2, 4}}},
       {{{0, 120}}, {{0, 7, 8}, {3840, 7, 8}}}},
      {"no valid meter left", {{{0, 120}}, {{0, 4, 6}}}, {{{0, 120}}, {{0, 4, 4}}}},
  };
  for (const SanitizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempoMap map(c.in);
    map.sanitize();
    EXPECT_EQ(map.data(), c.out);
    // Equality includes the index, so this compares it with one built fresh from the expected
    // lists.
    EXPECT_EQ(map, TempoMap(c.out));  // index rebuilt
    map.sanitize();
    EXPECT_EQ(map.data(), c.out);  // idempotent
  }
}

TEST(TempoMapRepair, UnsortedMapIsNotReorderedUntilSanitized) {
  TempoMap map(TempoMapData{{{1920, 60}, {960, 90}, {0, 120}}, {{3840, 3, 4}, {0, 4, 4}}});
  EXPECT_EQ(map.tempos.front().tick, 1920);
  // Queries on an unrepaired map stay total.
  (void)map.tick_to_samples(5000, 48000);
  (void)map.samples_to_ticks(5000, 48000);
  (void)map.bar_beat_at_tick(5000);
  (void)map.bar_start_tick(5);
  map.sanitize();
  EXPECT_EQ(map.tempos, (std::vector<TempoEvent>{{0, 120}, {960, 90}, {1920, 60}}));
  EXPECT_EQ(map.meters, (std::vector<MeterEvent>{{0, 4, 4}, {3840, 3, 4}}));
}

TEST(TempoMapRepair, QueriesStayTotalOnHostileMaps) {
  // Maps that only a direct edit or an unrepaired file can produce.
  const std::vector<TempoMapData> maps = {
      {{{0, 0.0}}, {{0, 0, 0}}},
      {{{0, -120}, {kMax, kNaN}}, {{kMax, 1, 1}, {kMin, 64, 64}}},
      {{{kMin, kInf}, {kMax, 5}}, {{0, 4294967295u, 1}, {kMax, 1, 4294967295u}}},
      {{{5, 120}, {3, 60}, {kMin, 1000}}, {{10, 3, 4}, {5, 4, 4}, {kMin, 7, 8}}},
  };
  // The limits and their neighbours are where adding or subtracting an offset could overflow. The
  // query results are discarded; what counts is that the calls return.
  const std::int64_t probes[] = {kMin, kMin + 1, -1, 0, 1, kMax - 1, kMax};
  for (const TempoMapData& data : maps) {
    TempoMap map(data);
    for (std::int64_t p : probes) {
      for (std::uint32_t rate : {0u, 1u, 48000u, 4294967295u}) {
        (void)map.tick_to_samples(p, rate);
        (void)map.samples_to_ticks(p, rate);
        (void)map.samples_to_ticks_f(p, rate);
        (void)map.bar_beat_at(p, rate);
        (void)map.samples_at_bar_beat({p, p, p}, rate);
      }
      (void)map.tempo_at_tick(p);
      (void)map.bar_beat_at_tick(p);
      (void)map.bar_start_tick(p);
      (void)map.meter_at_tick(p);
    }
    // The edits go to a copy. After them, repair must still leave at least one tempo and a first
    // meter at tick 0, whatever the lists held before.
    TempoMap edited = map;
    (void)edited.set_meter(kMax, 3, 4);
    (void)edited.set_tempo(kMax, 100);
    (void)edited.remove_tempo(kMin);
    edited.sanitize();
    EXPECT_FALSE(edited.tempos.empty());
    EXPECT_EQ(edited.meters.front().tick, 0);
  }
}

}  // namespace tempo_test_detail
}  // namespace davud_time::tempo
