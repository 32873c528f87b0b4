/*
 * Checks the parts the generators build on: random draws, roles and their ways of playing, touch
 * words, song timing, notes, humanizing, energy and chord layout. Two tests compute their expected
 * values in Python, so the C++ arithmetic is not compared with itself. The song tests share a
 * helper that builds plain 4/4 bars, and several tests compare generator states to pin how many
 * draws a call takes.
 */
#include "davud/band/frame.h"

#include <gtest/gtest.h>

#include <sstream>

#include "python_check.h"

namespace davud_band {
namespace frame_test_detail {

// Seeding adds the increment once and each draw adds it again, so the first output mixes (seed ^
// G) + 2G. The masks with M supply the 64-bit wrap that Python integers lack.
TEST(Rng, SplitMix64MatchesAnIndependentImplementation) {
  // The same stream computed by python3 from the published constants.
  std::string expected = testing::python(
      "M=(1<<64)-1\n"
      "G=0x9E3779B97F4A7C15\n"
      "def mix(z):\n"
      " z=((z^(z>>30))*0xBF58476D1CE4E5B9)&M\n"
      " z=((z^(z>>27))*0x94D049BB133111EB)&M\n"
      " return z^(z>>31)\n"
      "for seed in (0,1,42,0xFFFFFFFFFFFFFFFF):\n"
      " s=((seed^G)+G)&M\n"
      " out=[]\n"
      " for i in range(4):\n"
      "  s=(s+G)&M\n"
      "  out.append(str(mix(s)))\n"
      " print(\" \".join(out))\n");
  std::ostringstream got;
  for (std::uint64_t seed : {0ULL, 1ULL, 42ULL, 0xFFFFFFFFFFFFFFFFULL}) {
    rng::Rng r = rng::Rng::seeded(seed);
    // Spaces and line ends must follow Python's print, because the two streams are compared as
    // text.
    for (int i = 0; i < 4; ++i) got << (i ? " " : "") << r.next_u64();
    got << "\n";
  }
  EXPECT_EQ(got.str(), expected);
}

TEST(Rng, UnitDrawsKeepTwentyFourBits) {
  // Two generators with one seed move in step, so each float can be checked against the raw draw
  // it came from.
  rng::Rng a = rng::Rng::seeded(7);
  rng::Rng b = rng::Rng::seeded(7);
  for (int i = 0; i < 1000; ++i) {
    float f = a.next_f32();
    std::uint64_t u = b.next_u64();
    // Shifting by 40 leaves 24 bits, which a float holds exactly, and 16777216 is 2 to the 24th.
    // The largest result is 16777215 / 16777216, still below 1.
    ASSERT_EQ(f, static_cast<float>(u >> 40) / 16777216.0F);
    ASSERT_GE(f, 0.0F);
    ASSERT_LT(f, 1.0F);
  }
}

TEST(Rng, WeightedSkipsTheDrawWhenNoWeightIsPositive) {
  rng::Rng r = rng::Rng::seeded(3);
  std::vector<std::pair<char, float>> none = {{'a', 0.0F}, {'b', -1.0F}};
  // Equal states before and after show that no draw was taken. Without a positive weight the first
  // entry is returned, and an empty list gives null.
  auto before = r.state();
  EXPECT_EQ(r.weighted<char>(none)->first, 'a');
  EXPECT_EQ(r.state(), before);
  EXPECT_EQ(r.weighted<char>(std::span<const std::pair<char, float>>{}), nullptr);
  EXPECT_EQ(r.state(), before);
  // The live entry sits between a negative and a zero weight, so a slip at either edge of the
  // range would show.
  std::vector<std::pair<char, float>> one_live = {{'a', -2.0F}, {'b', 1.0F}, {'c', 0.0F}};
  for (int i = 0; i < 50; ++i) EXPECT_EQ(r.weighted<char>(one_live)->first, 'b');
}

TEST(Roles, IdsAndWaysOfPlaying) {
  // The ids must follow the order of the Role enumerators, since the index is cast to a role.
  const char* ids[] = {"drums", "bass", "keys", "guitar", "strings"};
  for (std::size_t i = 0; i < kRoleCount; ++i) {
    EXPECT_EQ(role_from_id(ids[i]), static_cast<Role>(i));
    EXPECT_EQ(role_id(static_cast<Role>(i)), ids[i]);
    EXPECT_EQ(playing_of(static_cast<Role>(i)).front().id, "style");
    EXPECT_TRUE(playing_of(static_cast<Role>(i)).front().words.empty());
  }
  EXPECT_EQ(role_from_id("Drums"), std::nullopt);
  EXPECT_EQ(role_from_id("vocals"), std::nullopt);
  EXPECT_EQ(playing(Role::Drums, "minimal").words,
            (std::vector<std::string_view>{"fewer_kicks", "soft_hats", "no_ghosts", "no_percussion"}));
  EXPECT_EQ(playing(Role::Guitar, "funk").words, (std::vector<std::string_view>{"scratch"}));
  // An unknown id falls back to "style", the first entry of each role, which adds no words.
  EXPECT_EQ(playing(Role::Bass, "nonsense").id, "style");
  EXPECT_EQ(playing_of(Role::Keys).size(), 7U);
  EXPECT_EQ(playing_of(Role::Strings).size(), 5U);
}

TEST(Touches, WordsBecomeSwitchesLaterWordsWin) {
  // Fill words count bars from one and are stored from zero: "fill:1" gives 0 and "fill:+9" gives
  // 8. "fill:0" stops at 0 instead of wrapping, and "fill:x" is ignored.
  std::vector<std::string> words = {"ghosts", "no_ghosts", "legato", "strum", "power", "fill:0", "fill:1",
                                    "fill:+9", "fill:x", "melody", "block", "unknown", "follow_kick"};
  Touches t = Touches::from_words(words);
  EXPECT_EQ(t.ghosts, false);
  EXPECT_EQ(t.length_scale, 1.6F);
  EXPECT_EQ(t.stroke, Stroke::Power);
  EXPECT_EQ(t.bowing, Bowing::Melody);
  EXPECT_EQ(t.fill_bars, (std::vector<std::size_t>{0, 0, 8}));
  EXPECT_EQ(t.follow_kick, true);
  // Naming single fill bars leaves the general fills switch unset.
  EXPECT_EQ(t.fills, std::nullopt);
}

TEST(Touches, OctaveWordsClampAndIgnoreWhatDoesNotFit) {
  // Numbers are clamped to -2 through 2, so 5 becomes 2 and -128 becomes -2. But 300 is dropped
  // and leaves 0, as a signed 8-bit read before the clamp would do.
  const std::pair<const char*, int> cases[] = {
      {"octave:5", 2}, {"octave:-9", -2}, {"octave:300", 0}, {"octave:+1", 1}, {"octave:-1", -1},
      {"octave:", 0},  {"octave:1x", 0},  {"octave:-128", -2},
  };
  for (const auto& [word, octave] : cases) {
    std::vector<std::string> words = {word};
    EXPECT_EQ(Touches::from_words(words).octave, octave) << word;
  }
}

TEST(AddTouch, RemovesOppositesAndKeepsOneOctaveWord) {
  struct Case {
    std::vector<std::string> words;
    const char* add;
    std::vector<std::string> expected;
  };
  // A new word goes to the end after its opposites are removed, so "hats" replaces "ride".
  // "octave:0" only deletes the octave word and is not stored itself, and adding a word twice
  // keeps one copy.
  const Case cases[] = {
      {{"ride", "ghosts"}, "hats", {"ghosts", "hats"}},
      {{"octave:1"}, "octave:0", {}},
      {{"jazzy", "octave:-1"}, "octave:0", {"jazzy"}},
      {{"octave:1", "pad"}, "octave:-1", {"pad", "octave:-1"}},
      {{"ghosts"}, "ghosts", {"ghosts"}},
      {{"pad", "block"}, "arpeggio", {"arpeggio"}},
      {{"strum", "sparse"}, "scratch", {"sparse", "scratch"}},
      {{"sustain"}, "melody", {"melody"}},
      {{"walking"}, "fill:4", {"walking", "fill:4"}},
      {{"staccato"}, "legato", {"legato"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    add_touch(words, c.add);
    EXPECT_EQ(words, c.expected) << c.add;
  }
}

TEST(ChangePlaying, SwapsTheWordsOfOneWayForAnother) {
  std::vector<std::string> words = {"pad", "octave:1"};
  change_playing(words, Role::Keys, "pad", "arpeggio");
  EXPECT_EQ(words, (std::vector<std::string>{"octave:1", "arpeggio"}));
  // An unknown target way adds nothing, and leaving "style" takes nothing away.
  std::vector<std::string> same = {"ghosts", "fill:3"};
  change_playing(same, Role::Drums, "style", "no_such_way");
  EXPECT_EQ(same, (std::vector<std::string>{"ghosts", "fill:3"}));
  // The player's own "ride" survives the change; the words of the new way follow it.
  std::vector<std::string> drums = {"no_ghosts", "no_fills", "no_percussion", "ride"};
  change_playing(drums, Role::Drums, "tight", "busy");
  EXPECT_EQ(drums, (std::vector<std::string>{"ride", "ghosts", "fills", "percussion"}));
}

// Each bar has 3840 ticks, four beats of 960. The song keeps a pointer to the style, so the style
// must outlive it.
Song four_four(std::size_t bars, const styles::Style& style = styles::fallback()) {
  Song song;
  song.style = &style;
  for (std::size_t i = 0; i < bars; ++i) song.bars.push_back({static_cast<std::int64_t>(i) * 3840, 3840, 960, 4});
  return song;
}

TEST(Song, StepsEndsAndPhrases) {
  Song song = four_four(3);
  EXPECT_EQ(song.end(), 3 * 3840);
  EXPECT_EQ(song.steps_in(0), 16);
  // A bar past the end has no steps, and an empty song ends at 0.
  EXPECT_EQ(song.steps_in(3), 0);
  EXPECT_EQ(Song{}.end(), 0);
  Song jazz = four_four(1, *styles::style("jazz"));
  // Jazz divides the same bar into 12 steps of 320 ticks, where the default style has 16 of 240. A
  // bar shorter than one step still counts as one.
  EXPECT_EQ(jazz.steps_in(0), 12);
  jazz.bars[0].length = 100;
  EXPECT_EQ(jazz.steps_in(0), 1);
  // A phrase length of 0 must not be divided by and gives position 0. With 4, bar 6 is at 6 % 4 =
  // 2.
  song.phrase = 0;
  EXPECT_EQ(song.in_phrase(2), 0U);
  song.phrase = 4;
  EXPECT_EQ(song.in_phrase(6), 2U);
}

TEST(Song, ChordAtAndNextChange) {
  Song song = four_four(2);
  Chord c{0, theory::Quality::Major, {}}, g{7, theory::Quality::Major, {}}, am{9, theory::Quality::Minor, {}};
  // Chord positions are fractions of the bar: 0.5 x 3840 = 1920, so tick 1919 still belongs to C
  // and 1920 to G.
  song.chords = {{{0.0F, c}, {0.5F, g}}, {{0.0F, am}}};
  EXPECT_EQ(song.chord_at(0, 0), c);
  EXPECT_EQ(song.chord_at(0, 1919), c);
  EXPECT_EQ(song.chord_at(0, 1920), g);
  EXPECT_EQ(song.chord_at(2, 0), std::nullopt);
  auto next = song.next_change(0, 0);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->first, g);
  EXPECT_EQ(next->second, 1920);
  // The tick returned counts from the start of the song, so the change into bar 1 is at 3840.
  next = song.next_change(0, 2000);
  EXPECT_EQ(next->first, am);
  EXPECT_EQ(next->second, 3840);
  next = song.next_change(1, 0);  // the last bar wraps to bar 0's chords at the song's end
  EXPECT_EQ(next->first, c);
  EXPECT_EQ(next->second, 7680);
  song.chords[1].clear();
  EXPECT_EQ(song.chord_at(1, 0), std::nullopt);
}

TEST(Note, ClampsPitchVelocityAndLength) {
  // The arguments run pitch, start, length, velocity, channel. Zero length and zero velocity both
  // rise to 1; in MIDI a note-on with velocity 0 would mean note-off.
  Note n = note(200, 10, 0, 0, 9);
  EXPECT_EQ(n.pitch, 127);
  EXPECT_EQ(n.velocity, 1);
  EXPECT_EQ(n.length, 1);
  EXPECT_EQ(n.release_velocity, 64);
  EXPECT_EQ(n.channel, 9);
  EXPECT_EQ(note(60, 0, 10, 300, 0).velocity, 127);
}

TEST(Humanize, NoHumanAndNoFeelLeaveTheTickButDrawFour) {
  Song song = four_four(1);
  song.human = 0.0F;
  Performer p;
  rng::Rng r = rng::Rng::seeded(11);
  rng::Rng reference = rng::Rng::seeded(11);
  // The reference skips four raw draws. Equal states at the end show that humanizing uses four
  // even when nothing is to be varied, so the rest of the stream stays in place.
  for (int i = 0; i < 4; ++i) reference.next_u64();
  auto [tick, velocity] = humanize(r, song, p, 480, 100.0F, 0.5F, 3.0F);
  EXPECT_EQ(tick, 480);
  EXPECT_EQ(velocity, 95);  // 100 x 0.95
  EXPECT_EQ(r.state(), reference.state());
}

TEST(Humanize, FeelPushesLateAndTheTickNeverGoesBelowZero) {
  Song song = four_four(1, *styles::style("rnb"));  // feel 0.5
  song.human = 0.0F;
  Performer p;
  p.feel = 0.2F;  // push = 0.3 + 0.2 = 0.5: seven ticks late
  rng::Rng r = rng::Rng::seeded(1);
  EXPECT_EQ(humanize(r, song, p, 100, 60.0F, 0.0F, 0.0F).first, 107);
  p.feel = -1.0F;  // push clamps at -1: fourteen early
  // 5 - 14 would be -9, so the tick stops at 0.
  EXPECT_EQ(humanize(r, song, p, 5, 60.0F, 0.0F, 0.0F).first, 0);
  EXPECT_EQ(humanize(r, song, p, 0, 1000.0F, 1.0F, 0.0F).second, 127);
}

TEST(Energy, BarEnergyPlusThePerformersClamped) {
  Song song = four_four(2);
  song.energy = {0.9F, 0.2F};
  Performer p;
  p.energy = 0.3F;
  // 0.9 + 0.3 passes the limit and is cut to 1.
  EXPECT_EQ(energy_of(song, p, 0), 1.0F);
  EXPECT_FLOAT_EQ(energy_of(song, p, 1), 0.5F);
  // Bar 5 has no energy of its own, so a base of 0.5 is used: 0.5 + 0.3 = 0.8.
  EXPECT_FLOAT_EQ(energy_of(song, p, 5), 0.8F);
}

TEST(LayOut, RepeatsTheProgressionOrFallsBackToC) {
  theory::Bars two = *theory::progression("Am F", Key{});
  auto laid = lay_out(two, 5);
  ASSERT_EQ(laid.size(), 5U);
  // Bars wrap around the progression: 4 % 2 = 0 and 3 % 2 = 1.
  EXPECT_EQ(laid[4], two[0]);
  EXPECT_EQ(laid[3], two[1]);
  auto fallback = lay_out({}, 2);
  ASSERT_EQ(fallback.size(), 2U);
  EXPECT_EQ(fallback[1], (std::vector<TimedChord>{{0.0F, Chord{}}}));
}

TEST(StyleProgression, SeedPicksOneOfTheStylesRows) {
  // The increment is added once here, so the row comes from mixing the seeded state itself and not
  // from the first draw of the stream. The 7 must match the number of major rows in the fallback
  // style.
  std::string expected = testing::python(
      "M=(1<<64)-1\n"
      "G=0x9E3779B97F4A7C15\n"
      "def mix(z):\n"
      " z=((z^(z>>30))*0xBF58476D1CE4E5B9)&M\n"
      " z=((z^(z>>27))*0x94D049BB133111EB)&M\n"
      " return z^(z>>31)\n"
      "print(\" \".join(str(mix(((s^G)+G)&M)%7) for s in range(1,9)))\n");
  const styles::Style& pop = styles::fallback();
  std::ostringstream got;
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    // Progressions are compared by their printed text, and the first row that prints the same
    // supplies the index.
    std::string text = theory::describe(style_progression(pop, Key{}, seed), Key{});
    for (std::size_t i = 0; i < pop.major.size(); ++i)
      if (theory::describe(*theory::progression(pop.major[i], Key{}), Key{}) == text) {
        got << (seed > 1 ? " " : "") << i;
        break;
      }
  }
  got << "\n";
  EXPECT_EQ(got.str(), expected);
  EXPECT_NE(theory::describe(style_progression(pop, Key{9, true}, 3), Key{9, true}).find("Am"), std::string::npos);
}

}  // namespace frame_test_detail
}  // namespace davud_band
