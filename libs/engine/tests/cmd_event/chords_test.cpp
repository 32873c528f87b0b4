// Chord names per bar through Engine::execute. 48 kHz at 120 bpm in 4/4: a
// bar is 3840 ticks and 96,000 samples.

#include <gtest/gtest.h>

#include "../cmd_midi/midi_fixture.h"

namespace chords_test {

using namespace midi_fixture;

// Notes are placed in ticks, while clips, ranges and the answered positions are in samples; the
// two constants describe the same bar in both units.
inline constexpr std::int64_t kBarTicks = 3840;
inline constexpr std::int64_t kBar = 96'000;

class CmdEventMoreChords : public MidiTest {
 protected:
  // Whole-bar notes of these pitches in bar `bar` (1-based) of a clip covering eight bars.
  static void chord_in(std::vector<NoteRow>& notes, int bar, const std::vector<int>& pitches) {
    // Appends to the caller's list, so calls for several bars build up one clip. Bar 3 starts at
    // tick 2 * 3840 = 7680.
    for (const int p : pitches) notes.push_back({(bar - 1) * kBarTicks, kBarTicks, p, 100, 64, 0});
  }
  Json extract(Json params = Json::object()) {
    // The default range covers all eight bars. It is set as a pair, so a caller that gives `start`
    // has to give `end` too.
    if (!params.contains("start")) {
      params["start"] = 0;
      params["end"] = 8 * kBar;
    }
    return run("event.extract_chords", params);
  }
  std::vector<std::string> names(const Json& answer) const {
    std::vector<std::string> out;
    for (const auto& record : answer["chords"]) out.push_back(record["chord"].get<std::string>());
    return out;
  }
};

TEST_F(CmdEventMoreChords, NamesTheChordOfEachBar) {
  struct Case {
    std::vector<int> pitches;
    std::string chord;  // empty: no chord
  };
  // The lowest note decides between names that fit the same pitches: D F# A B is D6 here and not a
  // Bm7 over D, and A C E G is Am7 and not C6. A lowest note other than the root follows a slash,
  // as in C/E. Octaves add nothing: 60, 72, 67 and 79 are still just C and G, too few for a chord.
  const std::vector<Case> cases = {
      {{60, 64, 67}, "C"},          {{52, 60, 64, 67}, "C/E"},    {{57, 60, 64}, "Am"},
      {{60, 63, 66}, "Cdim"},       {{60, 64, 68}, "Caug"},       {{60, 62, 67}, "Csus2"},
      {{60, 65, 67}, "Csus4"},      {{55, 59, 62, 65}, "G7"},     {{60, 64, 67, 71}, "Cmaj7"},
      {{57, 60, 64, 67}, "Am7"},    {{59, 62, 65, 69}, "Bm7b5"},  {{62, 66, 69, 71}, "D6"},
      {{62, 65, 69, 71}, "Dm6"},    {{60, 67}, ""},               {{60, 72, 67, 79}, ""},
  };
  for (const Case& c : cases) {
    // Without a fresh session the clips of earlier cases would sound in the same bar.
    reset(midi_session());
    std::vector<NoteRow> notes;
    chord_in(notes, 1, c.pitches);
    add_midi_clip(kMidi, 0, 8 * kBar, notes);
    const Json answer = extract();
    // A bar without a chord gives no record at all, not one with an empty name.
    EXPECT_EQ(names(answer), c.chord.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.chord})
        << c.chord;
  }
}

TEST_F(CmdEventMoreChords, MarksEachChangeOnTheSecondRuler) {
  std::vector<NoteRow> notes;
  chord_in(notes, 1, {60, 64, 67});
  chord_in(notes, 2, {60, 64, 67});
  chord_in(notes, 3, {55, 59, 62});
  chord_in(notes, 4, {60, 64, 67});
  chord_in(notes, 7, {60, 64, 67});  // after two empty bars
  add_midi_clip(kInstrument, 0, 8 * kBar, notes);
  // The notes are on the instrument track but `tracks` names the audio track; the chords are found
  // all the same.
  const Json answer = extract({{"tracks", {track(kAudio).value}}, {"start", 0}, {"end", 8 * kBar}});
  EXPECT_EQ(answer["chords"], (Json{{{"at", 0}, {"bar", 1}, {"chord", "C"}},
                                    {{"at", kBar}, {"bar", 2}, {"chord", "C"}},
                                    {{"at", 2 * kBar}, {"bar", 3}, {"chord", "G"}},
                                    {{"at", 3 * kBar}, {"bar", 4}, {"chord", "C"}},
                                    {{"at", 6 * kBar}, {"bar", 7}, {"chord", "C"}}}));
  // Bar 2 repeats C and gets no marker. Bar 7 gets none either, since the last chord before the
  // empty bars was already C.
  EXPECT_EQ(answer["markers"], 3);
  std::vector<std::tuple<std::string, std::int64_t, int>> markers;
  for (const auto& m : engine.session().markers) markers.emplace_back(m.name, m.start, m.ruler);
  EXPECT_EQ(markers, (std::vector<std::tuple<std::string, std::int64_t, int>>{
                         {"C", 0, 2}, {"G", 2 * kBar, 2}, {"C", 3 * kBar, 2}}));
}

// The long E at pitch 40 sounds under bar 3 and makes the chord C/E, but it is cut at the clip's
// end, so bars 4 to 8 yield nothing.
TEST_F(CmdEventMoreChords, ARangeFromMidBarAndNotesCutByTheirClip) {
  std::vector<NoteRow> notes;
  chord_in(notes, 3, {60, 64, 67});
  notes.push_back({2 * kBarTicks, 4 * kBarTicks, 40, 100, 64, 0});  // runs past the clip's end
  notes.push_back({9 * kBarTicks, 100, 41, 100, 64, 0});            // starts after the clip's end
  add_midi_clip(kMidi, 0, 3 * kBar, notes);
  const Json answer = extract({{"start", 2 * kBar + kBar / 2}, {"end", 8 * kBar}});
  // `at` is the start of the range because the range begins inside the bar; the bar number is
  // still that of the whole bar.
  EXPECT_EQ(answer["chords"], (Json{{{"at", 2 * kBar + kBar / 2}, {"bar", 3}, {"chord", "C/E"}}}));
  EXPECT_EQ(fail("event.extract_chords", {{"start", 5}, {"end", 5}}),
            bad("event.extract_chords", "select a range on the timeline"));
  // A range without notes succeeds with empty results, unlike the empty range above, which is
  // refused.
  EXPECT_EQ(run("event.extract_chords", {{"start", 8 * kBar}, {"end", 9 * kBar}}),
            (Json{{"chords", Json::array()}, {"markers", 0}}));
}

}  // namespace chords_test
