// Tempo and meter commands through the engine: what each writes into the map,
// the exact refusals, and that a refusal leaves the session as it was.

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../cmd_edit/edit_fixture.h"
#include "davud/engine/cmd/event/tempo.h"

namespace event_tempo_test {

using namespace edit_fixture;
using Tempos = std::vector<std::pair<std::int64_t, double>>;

class Tempo : public EditTest {
 protected:
  Tempos tempos() const {
    Tempos out;
    for (const auto& event : engine.session().tempo.tempos) out.emplace_back(event.tick, event.bpm);
    return out;
  }
  // Writes the map directly (120 at 0 plus these).
  void given(const Tempos& extra) {
    auto& map = engine.session_mut().tempo;
    for (const auto& [tick, bpm] : extra) ASSERT_TRUE(map.set_tempo(tick, bpm).has_value());
  }
};

TEST_F(Tempo, WritesOneChangeAtTheConvertedTick) {
  struct Case {
    Json params;
    Json answer;
    Tempos after;
  };
  // Positions convert on the map as it stands: at 48 kHz, 24000 samples are
  // half a second, 720 ticks at 90 BPM; at 100 BPM up to tick 720 (21600
  // samples) and 140 BPM after, 832 ticks.
  const std::vector<Case> cases = {
      {{{"bpm", 90}}, {{"bpm", 90.0}, {"tick", 0}}, {{0, 90.0}}},
      {{{"bpm", 140}, {"at", 24000}}, {{"bpm", 140.0}, {"tick", 720}}, {{0, 90.0}, {720, 140.0}}},
      // "at" wins over "start".
      {{{"bpm", 100}, {"at", 0}, {"start", 24000}}, {{"bpm", 100.0}, {"tick", 0}}, {{0, 100.0}, {720, 140.0}}},
      {{{"bpm", 60}, {"start", 24000}}, {{"bpm", 60.0}, {"tick", 832}}, {{0, 100.0}, {720, 140.0}, {832, 60.0}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run("event.tempo", c.params), c.answer) << c.params.dump();
    EXPECT_EQ(tempos(), c.after) << c.params.dump();
  }
  EXPECT_EQ(engine.undo_history().back(), "BPM Change");
}

TEST_F(Tempo, RefusalsNameTheValue) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"bpm", 4}}, "invalid tempo 4"},
      {Json::object(), "invalid tempo NaN"},
      {{{"bpm", "fast"}}, "invalid tempo NaN"},
      {{{"bpm", 1000.5}}, "invalid tempo 1000.5"},
  };
  for (const auto& [params, message] : cases) EXPECT_EQ(fail("event.tempo", params), bad("event.tempo", message));
  EXPECT_EQ(fail("event.tempo", {{"bpm", 90}, {"at", "x"}}), bad("event.tempo", "cannot parse position `x`"));
}

TEST_F(Tempo, RemoveKeepsTheInitialTempo) {
  given({{960, 60.0}});
  // 960 ticks at 120 BPM is sample 24000.
  EXPECT_EQ(run("event.tempo_remove", {{"at", 0}}), Json({{"removed", false}}));
  EXPECT_EQ(run("event.tempo_remove", {{"at", 1000}}), Json({{"removed", false}}));
  EXPECT_EQ(run("event.tempo_remove", {{"at", 24000}}), Json({{"removed", true}}));
  EXPECT_EQ(tempos(), (Tempos{{0, 120.0}}));
}

TEST_F(Tempo, EditClearsRemovesAndWritesInOneStep) {
  struct Case {
    Tempos before;
    Json params;
    Json answer;
    Tempos after;
  };
  const std::vector<Case> cases = {
      {{{960, 60.0}, {1920, 90.0}}, {{"clear", {0, 1000000}}}, {{"changes", 1}, {"removed", 2}, {"set", 0}},
       {{0, 120.0}}},
      {{{960, 60.0}}, {{"clear", {5, 1}}}, {{"changes", 2}, {"removed", 0}, {"set", 0}}, {{0, 120.0}, {960, 60.0}}},
      {{{960, 60.0}}, {{"remove", {960, 960}}}, {{"changes", 1}, {"removed", 1}, {"set", 0}}, {{0, 120.0}}},
      // A "remove" that is not a list is ignored.
      {{{960, 60.0}}, {{"remove", 960}}, {{"changes", 2}, {"removed", 0}, {"set", 0}}, {{0, 120.0}, {960, 60.0}}},
      // A later pair for the same tick wins; 999 is the highest that can be written.
      {{}, {{"set", {{0, 999}, {480, 100}, {480, 110.5}}}}, {{"changes", 2}, {"removed", 0}, {"set", 3}},
       {{0, 999.0}, {480, 110.5}}},
      // Removal comes before writing.
      {{{960, 60.0}}, {{"remove", {960}}, {"set", {{960, 70}}}}, {{"changes", 2}, {"removed", 1}, {"set", 1}},
       {{0, 120.0}, {960, 70.0}}},
      // Fractional ticks round half away from zero.
      {{}, {{"set", {{480.5, 100}}}}, {{"changes", 2}, {"removed", 0}, {"set", 1}}, {{0, 120.0}, {481, 100.0}}},
  };
  for (const Case& c : cases) {
    reset();
    given(c.before);
    EXPECT_EQ(run("event.tempo_edit", c.params), c.answer) << c.params.dump();
    EXPECT_EQ(tempos(), c.after) << c.params.dump();
  }
}

TEST_F(Tempo, EditRefusalsChangeNothing) {
  given({{960, 60.0}});
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"clear", 5}}, "`clear` is [from_tick, to_tick]"},
      {{{"clear", {1, 2, 3}}}, "`clear` is [from_tick, to_tick]"},
      {{{"clear", {1, "x"}}}, "`clear` takes ticks"},
      {{{"remove", {960, "x"}}}, "`remove` takes ticks"},
      {{{"set", Json::parse("[[1000]]")}}, "`set` is a list of [tick, bpm]"},
      {{{"set", Json::parse("[5]")}}, "`set` is a list of [tick, bpm]"},
      {{{"set", Json::parse(R"([["x", 120]])")}}, "`set` takes [tick, bpm]"},
      {{{"set", {{0, 1000}}}}, "1000 BPM at tick 0 is not a change that can be written"},
      {{{"set", {{-1, 120}}}}, "120 BPM at tick -1 is not a change that can be written"},
      {{{"set", {{(std::int64_t{1} << 40) + 1, 120}}}},
       "120 BPM at tick 1099511627777 is not a change that can be written"},
      {{{"set", Json::parse(R"([[10, "x"]])")}}, "NaN BPM at tick 10 is not a change that can be written"},
      {{{"set", {{10, 4.5}}}}, "4.5 BPM at tick 10 is not a change that can be written"},
      // The clear is checked and collected first, but nothing is removed when a pair is refused.
      {{{"clear", {0, 5000}}, {"set", {{10, 2000}}}}, "2000 BPM at tick 10 is not a change that can be written"},
  };
  for (const auto& [params, message] : cases) {
    EXPECT_EQ(fail("event.tempo_edit", params), bad("event.tempo_edit", message)) << params.dump();
  }
}

TEST_F(Tempo, EditTakesAtMostTwentyThousandPairs) {
  Json pairs = Json::array();
  for (int i = 0; i < 20'000; ++i) pairs.push_back({i * 10, 100 + (i % 50)});
  pairs.push_back({300'000, 100});
  EXPECT_EQ(fail("event.tempo_edit", {{"set", pairs}}), bad("event.tempo_edit", "too many changes at once"));
  pairs.erase(pairs.size() - 1);
  EXPECT_EQ(run("event.tempo_edit", {{"set", pairs}})["set"], 20'000);
  EXPECT_EQ(engine.session().tempo.tempos.size(), 20'000U);
}

TEST_F(Tempo, MeterClampsAndChecks) {
  struct Case {
    Json params;
    std::string meter;
  };
  const std::vector<Case> cases = {
      {{{"numerator", 3}, {"denominator", 4}}, "3/4"},
      {{{"numerator", 0}, {"denominator", 100}}, "1/64"},
      {{{"numerator", 7.5}, {"denominator", 8}}, "8/8"},
      {{{"numerator", "x"}}, "4/4"},
      {Json::object(), "4/4"},
  };
  for (const Case& c : cases) {
    reset();
    EXPECT_EQ(run("event.meter", c.params), Json({{"meter", c.meter}})) << c.params.dump();
    const auto& first = engine.session().tempo.meters.front();
    EXPECT_EQ(std::to_string(first.numerator) + "/" + std::to_string(first.denominator), c.meter);
  }
  EXPECT_EQ(fail("event.meter", {{"numerator", 4}, {"denominator", 3}}), bad("event.meter", "invalid meter 4/3"));
}

TEST_F(Tempo, MeterGoesToTheBarLineHoldingThePosition) {
  // Bar 2 starts at tick 3840 = sample 96000; sample 100000 lies in bar 2.
  run("event.meter", {{"numerator", 3}, {"denominator", 4}, {"at", 100000}});
  const auto& meters = engine.session().tempo.meters;
  ASSERT_EQ(meters.size(), 2U);
  EXPECT_EQ(meters[1].tick, 3840);
  EXPECT_EQ(meters[1].numerator, 3U);
}

TEST_F(Tempo, ScaleIsAllOrNothing) {
  given({{960, 600.0}});
  EXPECT_EQ(fail("event.tempo_scale", {{"factor", 2}}), bad("event.tempo_scale", "invalid tempo 1200"));
  EXPECT_EQ(run("event.tempo_scale", {{"factor", 0.5}}), Json::object());
  EXPECT_EQ(tempos(), (Tempos{{0, 60.0}, {960, 300.0}}));
  // No factor: 1.
  run("event.tempo_scale", Json::object());
  EXPECT_EQ(tempos(), (Tempos{{0, 60.0}, {960, 300.0}}));
}

TEST_F(Tempo, ConstantHoldsOneTempoAndKeepsWhatFollows) {
  struct Case {
    Tempos before;
    Json params;
    Json answer;
    Tempos after;
  };
  // Ticks are read on the map before the change: 480 ticks at 120 BPM are
  // 12000 samples, 960 more at 90 BPM another 32000.
  const std::vector<Case> cases = {
      // The events inside go, the tempo in force at the end comes back there,
      // and what lies beyond is untouched.
      {{{480, 90.0}, {1920, 150.0}}, {{"bpm", 100}, {"start", 0}, {"end", 44000}},
       {{"bpm", 100.0}, {"end_tick", 1440}, {"tick", 0}}, {{0, 100.0}, {1440, 90.0}, {1920, 150.0}}},
      // An event already at the end stays as it was.
      {{{1920, 70.0}}, {{"bpm", 100}, {"start", 24000}, {"end", 48000}},
       {{"bpm", 100.0}, {"end_tick", 1920}, {"tick", 960}}, {{0, 120.0}, {960, 100.0}, {1920, 70.0}}},
      // An empty range only writes the start.
      {{}, {{"bpm", 80}, {"start", 24000}, {"end", 24000}}, {{"bpm", 80.0}, {"tick", 960}}, {{0, 120.0}, {960, 80.0}}},
  };
  for (const Case& c : cases) {
    reset();
    given(c.before);
    EXPECT_EQ(run("event.tempo_constant", c.params), c.answer) << c.params.dump();
    EXPECT_EQ(tempos(), c.after) << c.params.dump();
  }
  EXPECT_EQ(fail("event.tempo_constant", {{"bpm", 2}, {"start", 0}, {"end", 48000}}),
            bad("event.tempo_constant", "invalid tempo 2"));
}

TEST_F(Tempo, TimeStateOfANewSession) {
  const Json state = davud_engine::cmd::event::time_state(engine.session());
  EXPECT_EQ(state["tempos"], Json::parse(R"([{"bpm":120.0,"tick":0}])"));
  EXPECT_EQ(state["meters"], Json::parse(R"([{"denominator":4,"numerator":4,"tick":0}])"));
  EXPECT_EQ(state["song_start"], 0.0);
  EXPECT_EQ(state["sample_rate"], 48000);
  EXPECT_EQ(state["selection"], Json::parse(R"({"end":0,"start":0})"));
}

// A MIDI part on bar 3 of an instrument track (tick time base) and an audio
// clip at the same sample on an audio track (sample time base).
class TickClips : public Tempo {
 protected:
  static constexpr std::int64_t kBarThree = 2 * 96000;  // at 120 BPM and 48 kHz
  void SetUp() override {
    keys = add_track(TrackKind::Instrument, "Keys");
    ASSERT_TRUE(track_at(3).ticks_timebase);
    const ClipId id = engine.session_mut().new_clip_id();
    davud_midi::sequence::Sequence notes;
    notes.notes.push_back({});
    notes.notes.back().start = 0;
    notes.notes.back().length = 960;
    notes.notes.back().pitch = 60;
    part = put_clip(3, Clip::midi(id, "part", kBarThree, 96000, std::move(notes)));
    audio = add_clip(0, kBarThree, 96000);
  }
  std::int64_t tick_of(std::int64_t samples) const { return engine.session().tempo.samples_to_ticks(samples, kRate); }
  TrackId keys;
  ClipId part;
  ClipId audio;
};

TEST_F(TickClips, MidiPartsKeepTheirBarsWhenTheTempoChanges) {
  struct Case {
    const char* id;
    Json params;
  };
  // Each rewrites the map before bar 3, so the bar moves in samples.
  const std::vector<Case> cases = {
      {"event.tempo", {{"bpm", 100}}},
      {"event.tempo", {{"bpm", 90}, {"at", 96000}}},
      {"event.tempo_edit", {{"set", Json::array({Json::array({3840, 150})})}}},
      {"event.tempo_scale", {{"factor", 0.5}}},
      {"event.tempo_constant", {{"bpm", 150}, {"start", 0}, {"end", 96000}}},
      {"event.tempo_linear", {{"start", 0}, {"end", 96000}, {"end_bpm", 60}}},
      {"event.tempo_s_curve", {{"start", 0}, {"end", 96000}, {"end_bpm", 200}}},
      {"event.tempo_stretch", {{"start", 0}, {"end", 96000}, {"factor", 2}}},
      {"event.identify_beat", {{"start", 0}, {"end", 72000}, {"bars", 1}}},
  };
  for (const Case& c : cases) {
    reset();
    SetUp();
    run(c.id, c.params);
    ASSERT_NE(engine.session().tempo.tick_to_samples(7680, kRate), kBarThree) << c.id << " " << c.params.dump();
    EXPECT_EQ(tick_of(start_of(part)), 7680) << c.id << " " << c.params.dump();
    EXPECT_EQ(tick_of(clip(part).end()), 7680 + 3840) << c.id << " " << c.params.dump();
    EXPECT_EQ(clip(part).start, engine.session().tempo.tick_to_samples(7680, kRate)) << c.id;
    // Material placed in samples stays where it is in time.
    EXPECT_EQ(start_of(audio), kBarThree) << c.id;
    EXPECT_EQ(clip(audio).length, 96000) << c.id;
    engine.undo();
    EXPECT_EQ(start_of(part), kBarThree) << c.id;
    EXPECT_EQ(clip(part).length, 96000) << c.id;
  }
}

TEST_F(TickClips, OnlyWhatTheChangeReachesMoves) {
  // A change after the part, and the removal of one after it, leave it on its exact sample.
  run("event.tempo", {{"bpm", 90}, {"at", 10 * 96000}});
  EXPECT_EQ(start_of(part), kBarThree);
  EXPECT_EQ(clip(part).length, 96000);
  run("event.tempo_remove", {{"at", 10 * 96000}});
  EXPECT_EQ(start_of(part), kBarThree);
  // A change inside the part moves its end, not its start.
  run("event.tempo", {{"bpm", 60}, {"at", kBarThree + 48000}});
  EXPECT_EQ(start_of(part), kBarThree);
  EXPECT_EQ(tick_of(clip(part).end()), 7680 + 3840);
  // Removing that change brings the end back with the bar.
  run("event.tempo_remove", {{"at", kBarThree + 48000}});
  EXPECT_EQ(clip(part).length, 96000);
  // A track switched to the sample time base keeps its clips in samples.
  track_mut(3).ticks_timebase = false;
  run("event.tempo", {{"bpm", 100}});
  EXPECT_EQ(start_of(part), kBarThree);
}

}  // namespace event_tempo_test

namespace event_tempo_test {

// The batch writes used by the large edits give the map that one write after
// another gives, including repeated ticks, ticks below 0 and removals.
TEST(TempoBatch, SameMapAsOneWriteAfterAnother) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 50; ++round) {
    davud_time::tempo::TempoMap one_by_one;
    ASSERT_TRUE(one_by_one.set_tempo(500, 90.0).has_value());
    ASSERT_TRUE(one_by_one.set_tempo(1500, 150.0).has_value());
    davud_time::tempo::TempoMap batch = one_by_one;
    std::vector<std::int64_t> removals;
    for (int i = 0; i < 10; ++i) removals.push_back(std::uniform_int_distribution<std::int64_t>(-5, 3)(rng) * 500);
    std::vector<std::pair<std::int64_t, double>> changes;
    for (int i = 0; i < 20; ++i) {
      changes.emplace_back(std::uniform_int_distribution<std::int64_t>(-2, 8)(rng) * 250,
                           std::uniform_int_distribution<int>(30, 300)(rng));
    }
    std::size_t removed = 0;
    for (const auto tick : removals) removed += davud_engine::cmd::event::remove_tempo_at(one_by_one, tick) ? 1 : 0;
    for (const auto& [tick, bpm] : changes) ASSERT_TRUE(one_by_one.set_tempo(tick, bpm).has_value());
    EXPECT_EQ(davud_engine::cmd::event::remove_tempos_at(batch, removals), removed);
    ASSERT_TRUE(davud_engine::cmd::event::set_tempos(batch, changes).has_value());
    EXPECT_EQ(batch, one_by_one) << round;
  }
  davud_time::tempo::TempoMap map;
  const auto refused = davud_engine::cmd::event::set_tempos(map, {{10, 100.0}, {20, 2000.0}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "invalid tempo 2000");
}

}  // namespace event_tempo_test
