// The notation model: options kept in the session, quantising, chords,
// rests, note values, ties, bars from the tempo map, limits and staff steps.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/score/layout.h"
#include "davud/engine/score/setup.h"
#include "score_fixture.h"

namespace score_layout_test {

using namespace score_fixture;
using davud_engine::score::Item;
using davud_engine::score::Measure;
using davud_engine::score::ScoreBar;
using davud_engine::score::ScoreNote;
using davud_engine::score::ScoreSetup;

// An item as text: "r:12" for a rest, "60.64:4" for a chord, with "~" in
// front when tied from the previous item and behind when tied to the next.
std::string text(const Item& item) {
  // Both tie marks can appear on one item: a chord held through a whole middle bar reads
  // "~60:16~".
  std::string out = item.tie_stop ? "~" : "";
  if (item.pitches.empty()) out += "r";
  for (std::size_t i = 0; i < item.pitches.size(); ++i) {
    if (i > 0) out += ".";
    out += std::to_string(item.pitches[i]);
  }
  out += ':';
  out += std::to_string(item.duration);
  if (item.tie_start) out += "~";
  return out;
}

// A measure's items separated by spaces.
std::string text(const Measure& measure) {
  std::string out;
  for (const Item& item : measure.items) {
    if (!out.empty()) out += ' ';
    out += text(item);
  }
  return out;
}

// One string per measure lets a test compare a whole part in a single expectation, and a mismatch
// prints readable text.
std::vector<std::string> texts(const std::vector<Measure>& measures) {
  std::vector<std::string> out;
  for (const auto& m : measures) out.push_back(text(m));
  return out;
}

// ---- setup ----

TEST(ScoreSetupRead, StoredValuesAreClampedAndDefaulted) {
  // `stored` is optional so that a key never written can be told apart from a stored 0, which has
  // a different result: 4 for the first, 1 for the second.
  struct Case {
    const char* what;
    std::optional<double> stored;
    std::uint32_t expected;
  };
  // Finite values lose their fraction and are held to 1 through 16. NaN and infinity are not
  // clamped: they give the default of 4, so infinity does not become 16.
  const Case cases[] = {
      {"missing", std::nullopt, 4},
      {"40", 40.0, 16},
      {"0", 0.0, 1},
      {"2.9 truncated", 2.9, 2},
      {"not finite", std::numeric_limits<double>::quiet_NaN(), 4},
      {"infinite", std::numeric_limits<double>::infinity(), 4},
      {"negative", -3.0, 1},
  };
  for (const Case& c : cases) {
    Session session = Session::create("Song", kRate);
    if (c.stored) session.edit.values["score.bars_per_system"] = *c.stored;
    EXPECT_EQ(ScoreSetup::from_session(session).bars_per_system, c.expected) << c.what;
  }
}

TEST(ScoreSetupRead, TitleComposerAndNamesComeFromTheFlags) {
  Session session = Session::create("Song", kRate);
  ScoreSetup fresh = ScoreSetup::from_session(session);
  EXPECT_EQ(fresh.title, "Song") << "a title never set is the session's name";
  EXPECT_EQ(fresh.composer, "");
  EXPECT_TRUE(fresh.show_track_names);

  // Text options live in a set of strings as key, equals sign and value. A flag that ends at the
  // equals sign is therefore a stored empty value, distinct from having no such flag.
  session.edit.flags.insert("score.title=");
  session.edit.flags.insert("score.composer=Ann");
  session.edit.flags.insert("score.hide_names");
  const ScoreSetup stored = ScoreSetup::from_session(session);
  EXPECT_EQ(stored.title, "") << "a stored empty title stays empty";
  EXPECT_EQ(stored.composer, "Ann");
  EXPECT_FALSE(stored.show_track_names);

  session.edit.flags.erase("score.hide_names");
  // This flag begins with the whole text of the real one, so a reader that matched by prefix would
  // hide the names.
  session.edit.flags.insert("score.hide_names_not");
  EXPECT_TRUE(ScoreSetup::from_session(session).show_track_names) << "only the exact flag hides names";
}

TEST(ScoreSetupStore, CleansCutsAndRoundTrips) {
  Session session = Session::create("Song", kRate);
  // Because flags form a set, inserting a new title does not overwrite an old one. Storing has to
  // erase every flag with the title prefix first, or several titles would remain side by side.
  session.edit.flags.insert("score.title=old");
  session.edit.flags.insert("score.title=older");
  const std::string long_title(300, 'x');
  // The literals are split because a hex escape swallows every hex digit that follows: "\x07B" in
  // one piece would be the single character 0x7B. The bytes C2 85 encode U+0085, a control
  // character two bytes long, so dropping it takes decoding, not a test on single bytes.
  ScoreSetup setup{"A\x07" "B\x7F" "C\xC2\x85" "D\t" + long_title, "J\xC3\xA9r\xC3\xB4me", 0, false};
  ScoreSetup::store(setup, session.edit);
  const ScoreSetup back = ScoreSetup::from_session(session);
  // The cut comes after the cleaning: four letters remain from the front, which leaves room for
  // 196 of the 300 x's.
  EXPECT_EQ(back.title, "ABCD" + std::string(196, 'x')) << "control characters dropped, 200 characters kept";
  EXPECT_EQ(back.composer, "J\xC3\xA9r\xC3\xB4me") << "accented letters count as one character each and stay";
  EXPECT_EQ(back.bars_per_system, 1u) << "0 is stored as 1";
  EXPECT_FALSE(back.show_track_names);
  std::size_t titles = 0;
  // Counts by prefix, since the old titles differ from the new one only after the equals sign.
  for (const auto& flag : session.edit.flags) titles += flag.starts_with("score.title=") ? 1 : 0;
  EXPECT_EQ(titles, 1u) << "earlier titles are removed";
  EXPECT_EQ(session.edit.values.at("score.bars_per_system"), 1.0);

  // The second store runs over the first one's result, so it also shows that switching names back
  // on erases the hide flag and that 99 is stored already clamped to 16.
  ScoreSetup::store({"", "", 99, true}, session.edit);
  EXPECT_TRUE(session.edit.flags.contains("score.title=")) << "an empty title is stored too";
  EXPECT_TRUE(session.edit.flags.contains("score.composer="));
  EXPECT_FALSE(session.edit.flags.contains("score.hide_names"));
  EXPECT_EQ(session.edit.values.at("score.bars_per_system"), 16.0);
}

// ---- fill ----

ScoreBar bar44(std::int64_t index) { return {index * 16, 16, 4, 4}; }

TEST(ScoreFill, SpansBecomeNoteValuesWithTies) {
  // A note is given as start, end and pitch in sixteenths, the end being exclusive: {5, 9, 62}
  // lasts 4.
  struct Case {
    const char* what;
    std::vector<ScoreNote> notes;
    int bars;
    std::vector<std::string> expected;
  };
  // Spans are split largest value first, from 16, 12, 8, 6, 4, 3, 2 and 1. After a single
  // sixteenth the 15 left become 12 + 3, and a note of 7 becomes 6 + 1. Pieces of a note are tied
  // together; pieces of a rest are not. A chord lasts as long as its longest note, so pitch 60
  // given with lengths 2 and 4 appears once, with 4. A chord cut short by a later start does not
  // resume afterwards.
  const Case cases[] = {
      {"no notes: one whole rest", {}, 1, {"r:16"}},
      {"a sixteenth then rests", {{0, 1, 60}}, 1, {"60:1 r:12 r:3"}},
      {"seven sixteenths: dotted quarter tied to a sixteenth", {{0, 7, 60}}, 1, {"60:6~ ~60:1 r:8 r:1"}},
      {"a rest before the note", {{5, 9, 62}}, 1, {"r:4 r:1 62:4 r:6 r:1"}},
      {"held 20 sixteenths: whole tied over the bar line to a quarter",
       {{0, 20, 60}},
       2,
       {"60:16~", "~60:4 r:12"}},
      {"notes starting together form one chord, pitches distinct and ascending",
       {{0, 4, 67}, {0, 2, 60}, {0, 4, 64}, {0, 4, 60}},
       1,
       {"60.64.67:4 r:12"}},
      {"the next sixteenth's note cuts the earlier chord", {{0, 8, 60}, {1, 2, 64}}, 1, {"60:1 64:1 r:12 r:2"}},
      {"a note crossing into the next bar is tied out and in, continuing a chord",
       {{12, 22, 72}},
       2,
       {"r:12 72:4~", "~72:6 r:8 r:2"}},
  };
  for (const Case& c : cases) {
    std::vector<ScoreBar> bars;
    for (int i = 0; i < c.bars; ++i) bars.push_back(bar44(i));
    EXPECT_EQ(texts(davud_engine::score::fill(bars, c.notes)), c.expected) << c.what;
  }
}

TEST(ScoreFill, MeasuresTakeTheirBarsTimeSignature) {
  // The fields are start, length, beats and beat type. The rest in each measure follows the length
  // field, while beats and beat type are carried over as given.
  const std::vector<ScoreBar> bars = {{0, 12, 3, 4}, {12, 6, 6, 8}};
  const auto measures = davud_engine::score::fill(bars, std::vector<ScoreNote>{});
  ASSERT_EQ(measures.size(), 2u);
  EXPECT_EQ(text(measures[0]), "r:12");
  EXPECT_EQ(measures[1].beats, 6u);
  EXPECT_EQ(measures[1].beat_type, 8u);
  EXPECT_EQ(text(measures[1]), "r:6");
}

TEST(ScoreFill, CrowdedMeasuresKeepAtMost128ItemsAndStillFillTheBar) {
  // A 64/1 bar of 1,024 sixteenths with a sixteenth note every other sixteenth.
  const ScoreBar bar{0, 1024, 64, 1};
  std::vector<ScoreNote> notes;
  // The 512 notes and the 512 gaps between them would make 1,024 items, eight times the limit.
  for (std::int64_t at = 0; at < 1024; at += 2) notes.push_back({at, at + 1, 60});
  const auto measures = davud_engine::score::fill(std::vector<ScoreBar>{bar}, notes);
  ASSERT_EQ(measures.size(), 1u);
  const auto& items = measures[0].items;
  ASSERT_EQ(items.size(), 128u);
  // The completing rests count towards the 128 as well, so notes have to stop early enough to
  // leave room for them. Summing the durations shows that the bar is still filled exactly.
  std::int64_t total = 0;
  for (const auto& item : items) total += item.duration;
  EXPECT_EQ(total, 1024) << "the cut measure is completed with rests";
  EXPECT_TRUE(items.back().pitches.empty());
  EXPECT_EQ(text(items[0]), "60:1");
  EXPECT_EQ(text(items[1]), "r:1");
}

// ---- layout over a session ----

TEST(ScoreLayout, NotesAreQuantisedToSixteenths) {
  struct Case {
    const char* what;
    N note;
    std::string expected;
  };
  // Start and end are rounded separately to the nearest multiple of 240 ticks, halves going up.
  // For {119, 480} the start gives 0 and the end, tick 599, gives 2. For {500, 1} both land on
  // sixteenth 2, so the end is moved to 3 to keep the note visible.
  const Case cases[] = {
      {"100 ticks at tick 100: start 0, end 1", {100, 100, 60}, "60:1 r:12 r:3"},
      {"tick 120 rounds up to sixteenth 1", {120, 240, 60}, "r:1 60:1 r:12 r:2"},
      {"tick 119 rounds down", {119, 480, 60}, "60:2 r:12 r:2"},
      {"a very short note still lasts a sixteenth", {500, 1, 60}, "r:2 60:1 r:12 r:1"},
  };
  for (const Case& c : cases) {
    Session session = Session::create("Song", kRate);
    const TrackId keys = add(session, TrackKind::Midi, "Keys");
    put_midi(session, keys, 0, kBar, {c.note});
    const auto parts = davud_engine::score::layout(session, {});
    // Stops this test before `parts[0]` is read from an empty result.
    ASSERT_EQ(parts.size(), 1u) << c.what;
    EXPECT_EQ(texts(parts[0].measures), std::vector<std::string>{c.expected}) << c.what;
  }
}

TEST(ScoreLayout, ClipsBoundTheirNotesAndMutedOrAudioClipsGiveNothing) {
  // Note starts count from the clip's start, not the session's. The third note begins at sixteenth
  // 4 + 2 = 6 and would end at 16, but the clip ends at 8, which leaves a length of 2. The second
  // would reach into the clip, yet is dropped because it starts before it.
  Session session = Session::create("Song", kRate);
  const TrackId keys = add(session, TrackKind::Instrument, "Keys");
  // A clip from sixteenth 4 to 8: a note at its end is dropped, one before its
  // start is dropped, one running past the end is cut there.
  put_midi(session, keys, 4 * kSixteenth, 4 * kSixteenth,
           {{4 * kSixteenth, 240, 70}, {-240, 480, 71}, {2 * kSixteenth, 10 * kSixteenth, 72}});
  // Were this clip read, its note would stand at the very start of the bar, where the expected
  // text has a rest.
  put_midi(session, keys, 0, kBar, {{0, 240, 50}}, /*muted=*/true);
  const auto parts = davud_engine::score::layout(session, {});
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(texts(parts[0].measures), std::vector<std::string>{"r:6 72:2 r:8"});
  EXPECT_FALSE(parts[0].bass) << "the muted low note does not count";
}

TEST(ScoreLayout, OnlyMidiAndInstrumentTracksInSessionOrderOrTheListedOnes) {
  Session session = Session::create("Song", kRate);
  add(session, TrackKind::Audio, "Gtr");
  // B is added before A, so the result tells session order from alphabetical order.
  const TrackId b = add(session, TrackKind::Instrument, "B");
  add(session, TrackKind::Folder, "F");
  const TrackId a = add(session, TrackKind::Midi, "A");
  // An empty list asks for every track that qualifies.
  const auto all = davud_engine::score::layout(session, {});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, "B");
  EXPECT_EQ(all[1].name, "A");
  EXPECT_EQ(texts(all[0].measures), std::vector<std::string>{"r:16"}) << "a track without notes: one bar of rest";

  // Listing a track does not bypass the check on its kind: the audio track is passed over without
  // an error.
  const std::vector<TrackId> listed = {a, session.tracks[0].id};
  const auto some = davud_engine::score::layout(session, listed);
  ASSERT_EQ(some.size(), 1u) << "a listed audio track does not qualify";
  EXPECT_EQ(some[0].name, "A");

  Session audio_only = Session::create("Song", kRate);
  add(audio_only, TrackKind::Audio, "Gtr");
  EXPECT_TRUE(davud_engine::score::layout(audio_only, {}).empty());
  (void)b;
}

TEST(ScoreLayout, BassClefWhenTheMeanPitchIsBelow57) {
  struct Case {
    std::vector<std::uint8_t> pitches;
    bool bass;
  };
  // The limit is strict. Pitches 41 and 73 average exactly 57 and keep the treble clef; 40 and 72
  // average 56 and get the bass clef. A track without notes has no mean to take and stays on
  // treble.
  const Case cases[] = {{{50}, true}, {{57}, false}, {{41, 73}, false}, {{40, 72}, true}, {{}, false}};
  for (const Case& c : cases) {
    Session session = Session::create("Song", kRate);
    const TrackId t = add(session, TrackKind::Midi, "T");
    std::vector<N> notes;
    // Starts lie two sixteenths apart, so the pitches stay separate items and do not merge into a
    // chord.
    for (std::size_t i = 0; i < c.pitches.size(); ++i) notes.push_back({static_cast<std::int64_t>(i) * 480, 240, c.pitches[i]});
    put_midi(session, t, 0, kBar, notes);
    EXPECT_EQ(davud_engine::score::layout(session, {})[0].bass, c.bass) << testing::PrintToString(c.pitches);
  }
}

TEST(ScoreLayout, BarsFollowTheTempoMapUntilTheLastNoteEnds) {
  Session session = Session::create("Song", kRate);
  // The position is in ticks. Four bars of 4/4 come first, so the change falls on the bar line
  // before the fifth measure.
  ASSERT_TRUE(session.tempo.set_meter(4 * kBar, 3, 4).has_value());
  const TrackId t = add(session, TrackKind::Midi, "T");
  // The last note ends inside bar 6 (the second bar of 3/4).
  put_midi(session, t, 0, 10 * kBar, {{4 * kBar + 12 * kSixteenth, kSixteenth, 60}});
  const auto parts = davud_engine::score::layout(session, {});
  ASSERT_EQ(parts.size(), 1u);
  const auto& measures = parts[0].measures;
  // The note starts at sixteenth 64 + 12 = 76, where the sixth bar begins, and the score stops
  // with that bar. The clip runs on for ten 4/4 bars, but its length plays no part in the count.
  ASSERT_EQ(measures.size(), 6u);
  EXPECT_EQ(measures[3].beats, 4u);
  EXPECT_EQ(measures[4].beats, 3u);
  EXPECT_EQ(measures[4].beat_type, 4u);
  EXPECT_EQ(text(measures[4]), "r:12");
  EXPECT_EQ(text(measures[5]), "60:1 r:8 r:3");

  // The second argument is the end of the music in sixteenths.
  const auto bars = davud_engine::score::score_bars(session.tempo, 1);
  ASSERT_EQ(bars.size(), 1u) << "an empty score still has its first bar";
  // That end lies billions of bars away; the cap keeps such an input from filling memory.
  const auto many = davud_engine::score::score_bars(session.tempo, std::int64_t{1} << 40);
  EXPECT_EQ(many.size(), 2000u) << "at most 2,000 bars";
}

TEST(ScoreLayout, BarsShorterThanASixteenthAreShownBySixteenths) {
  // 1/64 bars last 60 ticks: four of them make one sixteenth; three are skipped.
  Session session = Session::create("Song", kRate);
  // Writes the meter list directly: from tick 0, one beat of a 64th.
  session.tempo.meters = {{0, 1, 64}};
  const auto bars = davud_engine::score::score_bars(session.tempo, 2);
  ASSERT_EQ(bars.size(), 2u);
  // The signature becomes 1/16, not the session's 1/64, so that it agrees with the bar's length of
  // one sixteenth. The next bar shown starts at tick 240, the fifth of the real bars.
  EXPECT_EQ(bars[0], (ScoreBar{0, 1, 1, 16}));
  EXPECT_EQ(bars[1], (ScoreBar{1, 1, 1, 16}));
}

TEST(ScoreStaff, StepsOfPitchesOnBothClefs) {
  struct Case {
    std::uint8_t pitch;
    bool bass;
    std::int32_t step;
  };
  // Steps count lines and spaces from the bottom line: 0 is E4 on the treble staff and G2 on the
  // bass staff, 8 is the top line, and an octave is 7 steps. Middle C is two steps below E4, hence
  // -2, and ten above G2. Pitch 61 shares the step of 60, because a sharp changes the accidental
  // and not the position.
  const Case cases[] = {
      {64, false, 0},  {77, false, 8},  {60, false, -2}, {61, false, -2}, {62, false, -1},
      {43, true, 0},   {57, true, 8},   {60, true, 10},  {0, true, -25},  {127, false, 37},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(davud_engine::score::staff_step(c.pitch, c.bass), c.step) << int(c.pitch) << (c.bass ? " bass" : "");
  }
}

TEST(ScoreStaff, PitchesAreSpeltWithSharps) {
  // The digit is the alteration, not an octave: "C1" is C raised by one semitone.
  const char* expected[12] = {"C0", "C1", "D0", "D1", "E0", "F0", "F1", "G0", "G1", "A0", "A1", "B0"};
  for (int pc = 0; pc < 12; ++pc) {
    const auto s = davud_engine::score::spell(static_cast<std::uint8_t>(60 + pc));
    std::string got(1, s.step);
    got += std::to_string(s.alter);
    EXPECT_EQ(got, expected[pc]) << pc;
    // The octave number changes at C, so all twelve pitches from 60 to 71 are in octave 4. By the
    // same count pitch 0 falls in octave -1.
    EXPECT_EQ(s.octave, 4);
  }
  EXPECT_EQ(davud_engine::score::spell(0).octave, -1);
}

}  // namespace score_layout_test
