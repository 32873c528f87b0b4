/*
 * Checks the notes that the generators for drums, bass, keys, guitar and strings produce. One
 * large test runs each combination of style, role and way of playing through the common entry
 * point, checks ranges and repeatability, and compares fingerprints with a stored file. The
 * smaller tests call one generator or helper directly. They often copy a style and set its feel,
 * or the song's human amount, to zero so that ticks land exactly on the grid. Songs point at those
 * local copies, which must therefore live as long as the song is used.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "davud/band/keys.h"
#include "davud/band/parts.h"
#include "song_fixture.h"

namespace davud_band {
namespace generators_test_detail {

using testing::make_performer;
using testing::make_song;
using theory::Quality;

Note at(std::int64_t start, std::uint8_t pitch, std::int64_t length = 100, std::uint8_t velocity = 90) {
  Note n;
  n.start = start;
  n.pitch = pitch;
  n.length = length;
  n.velocity = velocity;
  return n;
}

TEST(CleanPart, KeepsTheSongSortsAndDropsRepeats) {
  // The list is out of order on purpose. The notes at 3840 and -1 lie outside the song and the
  // second 62 at tick 100 is a repeat, so four of seven remain.
  std::vector<Note> raw = {at(3840, 60), at(0, 64, 0, 0), at(-1, 60), at(100, 62, 5000, 200), at(100, 62, 7),
                           at(0, 60), at(3839, 61, 10)};
  auto clean = clean_part(raw, 3840);
  ASSERT_EQ(clean.size(), 4U);
  // Notes with the same start are ordered by pitch, so 60 comes before 64.
  EXPECT_EQ(clean[0].start, 0);
  EXPECT_EQ(clean[0].pitch, 60);
  EXPECT_EQ(clean[1].pitch, 64);
  EXPECT_EQ(clean[1].length, 1);
  EXPECT_EQ(clean[1].velocity, 1);
  EXPECT_EQ(clean[2].start, 100);
  // 3840 - 100 = 3740.
  EXPECT_EQ(clean[2].length, 3740);  // the first of the two, cut at the song's end
  EXPECT_EQ(clean[2].velocity, 127);
  // This note starts one tick before the end, so only 1 of its 10 ticks is left.
  EXPECT_EQ(clean[3].length, 1);
}

TEST(Perform, NoBarsNoNotes) {
  Song song = make_song("pop", "C", 0);
  for (std::size_t r = 0; r < kRoleCount; ++r)
    EXPECT_TRUE(perform(song, make_performer(static_cast<Role>(r), 1), {}).empty());
}

// Every style, role and way of playing: the same seed gives the same notes,
// and each role keeps its invariants.
TEST(Perform, EveryStyleRoleAndWayOfPlayingIsReproducibleAndInRange) {
  // The map keeps the names sorted, so the written file has a stable order.
  std::map<std::string, std::uint64_t> prints;
  for (const styles::Style& style : styles::all()) {
    Song song = make_song(style.id, "I vi ii7 V7/V | IV V7", 9);
    for (std::size_t r = 0; r < kRoleCount; ++r) {
      const Role role = static_cast<Role>(r);
      for (const PlayingStyle& way : playing_of(role)) {
        std::vector<std::string> words(way.words.begin(), way.words.end());
        // The seed depends on the role and not on the way, so two ways of one role differ only
        // through their words.
        Performer performer = make_performer(role, 12345 + r, words, 0.6F);
        // Drums play without partners, the other roles hear the drums, and keys and strings also
        // hear the bass. The fixed seeds 7 and 8 feed into the fingerprints, so changing them
        // changes the stored values.
        Partners partners;
        if (role != Role::Drums) partners.drums = perform(song, make_performer(Role::Drums, 7), {});
        if (role == Role::Keys || role == Role::Strings)
          partners.bass = perform(song, make_performer(Role::Bass, 8), {});
        auto notes = perform(song, performer, partners);
        SCOPED_TRACE(std::string(style.id) + " " + std::string(role_id(role)) + " " + std::string(way.id));
        // A second run with the same input must give equal notes, which would expose state kept
        // between calls.
        ASSERT_EQ(notes, perform(song, performer, partners));
        // Guitar in the orchestral style is the one combination allowed to be silent.
        if (role != Role::Guitar || style.id != "orchestral") { EXPECT_FALSE(notes.empty()); }
        std::set<std::pair<std::int64_t, int>> seen;
        for (const Note& n : notes) {
          ASSERT_GE(n.start, 0);
          ASSERT_LT(n.start, song.end());
          ASSERT_LE(n.start + n.length, song.end());
          ASSERT_GE(n.velocity, 1);
          // Inserting fails on a repeated pair, so no pitch may start twice on the same tick.
          ASSERT_TRUE(seen.insert({n.start, n.pitch}).second);
          if (role == Role::Drums) {
            // Channels count from zero, so 9 is MIDI channel 10, the General MIDI percussion
            // channel.
            ASSERT_EQ(n.channel, 9);
          } else {
            ASSERT_EQ(n.channel, 0);
          }
          if (role == Role::Bass) {
            ASSERT_GE(n.pitch, 28);
            ASSERT_LE(n.pitch, 62);
          }
          if (role == Role::Keys) {
            // 21 to 108 is the range of an 88-key piano.
            ASSERT_GE(n.pitch, 21);
            ASSERT_LE(n.pitch, 108);
          }
          if (role == Role::Guitar) {
            ASSERT_GE(n.pitch, 28);
            ASSERT_LE(n.pitch, 100);
          }
          if (role == Role::Strings) {
            ASSERT_GE(n.pitch, 36);
            ASSERT_LE(n.pitch, 96);
          }
        }
        prints[std::string(style.id) + "/" + std::string(role_id(role)) + "/" + std::string(way.id)] =
            testing::fingerprint(notes);
      }
    }
  }
  // The fingerprints of a reference run: the same in every build, debug or
  // release, and on every run. Set DAVUD_BAND_WRITE_PRINTS to write them anew
  // after a deliberate change of the generators.
  const std::string path = std::string(DAVUD_SOURCE_DIR) + "/libs/band/tests/data/part_prints.txt";
  // In this mode the file is replaced and the comparison below is skipped; the range checks above
  // have already run.
  if (std::getenv("DAVUD_BAND_WRITE_PRINTS")) {
    std::ofstream out(path);
    for (const auto& [name, print] : prints) out << name << " " << print << "\n";
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::map<std::string, std::uint64_t> expected;
  std::string name;
  std::uint64_t print = 0;
  while (in >> name >> print) expected[name] = print;
  // Equal counts rule out surplus names in the file. A name that the file lacks is compared with
  // 0, because operator[] creates such an entry.
  ASSERT_EQ(expected.size(), prints.size());
  for (const auto& [key, value] : prints) EXPECT_EQ(value, expected[key]) << key;
}

TEST(Perform, ANewSeedIsANewTake) {
  Song song = make_song("funk", "i7 IV7", 8, Key{9, true});
  // Partners are left empty, so the seed is the only difference between the two takes.
  for (std::size_t r = 0; r < kRoleCount; ++r) {
    auto a = perform(song, make_performer(static_cast<Role>(r), 1), {});
    auto b = perform(song, make_performer(static_cast<Role>(r), 2), {});
    EXPECT_NE(a, b) << r;
  }
}

// ---- keys ----

TEST(KeysLead, NearBelowAndVoiceLeading) {
  // The arguments are pitch class, ceiling and floor. The highest C up to 59 is 48, while a
  // ceiling of 60 includes 60 itself.
  EXPECT_EQ(keys::near_below(0, 59, 36), 48);
  EXPECT_EQ(keys::near_below(0, 60, 36), 60);
  // The highest E up to 30 is 28, which lies under the floor of 36, so the result goes up an
  // octave to 40.
  EXPECT_EQ(keys::near_below(4, 30, 36), 40);
  EXPECT_EQ(keys::near_below(11, 40, 20), 35);
  // Without a previous voicing the top is drawn to the centre.
  std::vector<theory::PitchClass> c_major = {0, 4, 7};
  auto first = keys::lead(c_major, {}, 55, 84, 19, 72);
  EXPECT_EQ(first.back(), 72);
  // With one, the least movement wins: C E G -> the nearest B D G.
  std::vector<std::int32_t> previous = {60, 64, 67};
  std::vector<theory::PitchClass> g_major = {7, 11, 2};
  // The voices move by 1, 2 and 0 semitones, three in all.
  EXPECT_EQ(keys::lead(g_major, previous, 55, 84, 19, 72), (std::vector<std::int32_t>{59, 62, 67}));
  // No combination fits the span: each tone falls just below the ceiling.
  std::vector<theory::PitchClass> wide = {0, 6};
  // Between 60 and 66 the only C and F sharp lie six semitones apart, more than the allowed span
  // of 2.
  EXPECT_EQ(keys::lead(wide, {}, 60, 66, 2, 64), (std::vector<std::int32_t>{60, 66}));
  std::vector<theory::PitchClass> none = {1};
  // No C sharp lies between 60 and 60. The one below is 49, under the floor, so it is raised to
  // 61, even though that passes the ceiling.
  EXPECT_EQ(keys::lead(none, {}, 60, 60, 10, 60), (std::vector<std::int32_t>{61}));
}

TEST(KeysChordTones, SimpleJazzyAndColour) {
  Song song = make_song("pop", "C", 1);
  // With the style's colour at zero, the chances below come from the performer alone.
  styles::Style plain = styles::fallback();
  plain.color = 0.0F;
  song.style = &plain;
  Performer simple = make_performer(Role::Keys, 1, {"simple"});
  rng::Rng r = rng::Rng::seeded(4);
  // Simple playing drops sevenths and ninths but keeps the character of the triad: a
  // half-diminished chord becomes diminished and 7sus4 becomes sus4.
  const std::pair<Quality, Quality> simplified[] = {
      {Quality::Dom9, Quality::Major},   {Quality::Minor11, Quality::Minor}, {Quality::HalfDim7, Quality::Dim},
      {Quality::Dom7Sus4, Quality::Sus4}, {Quality::Power, Quality::Power},  {Quality::Aug, Quality::Aug},
  };
  for (auto [from, to] : simplified) {
    auto before = r.state();
    EXPECT_EQ(keys::chord_tones(song, simple, Chord{0, from, {}}, r), to);
    EXPECT_EQ(r.state(), before);  // simple never draws
  }
  Performer jazzy = make_performer(Role::Keys, 1, {"jazzy"}, 0.0F);  // colour chance 0.3
  Performer plain_player = make_performer(Role::Keys, 1, {}, 0.0F);  // colour chance 0 (clamped)
  int coloured = 0;
  for (int i = 0; i < 2000; ++i) {
    Quality q = keys::chord_tones(song, jazzy, Chord{0, Quality::Major, {}}, r);
    // Jazzy playing turns a major triad into at least a major seventh, and the colour draw decides
    // whether it gets the ninth.
    ASSERT_TRUE(q == Quality::Maj7 || q == Quality::Maj9);
    coloured += q == Quality::Maj9;
    auto before = r.state();
    ASSERT_EQ(keys::chord_tones(song, plain_player, Chord{0, Quality::Dim, {}}, r), Quality::Dim);
    ASSERT_NE(r.state(), before);  // the colour draw is taken whatever the quality
  }
  // With 2000 draws at 0.3 the standard deviation is about 0.01, so 0.04 leaves room for about
  // four. The fixed seed makes the outcome the same on each run.
  EXPECT_NEAR(coloured / 2000.0, 0.3, 0.04);
}

TEST(KeysMarks, EndsAtTheNextMarkOrHeldSteps) {
  Song song = make_song("pop", "C", 2);
  Performer p = make_performer(Role::Keys, 1, {}, 0.0F);
  rng::Rng r = rng::Rng::seeded(1);
  // Sixteen characters make one bar. A letter followed by fifteen dashes is one mark from step 0
  // to step 16.
  styles::Comp whole{"C---------------", 0.5F, 1.0F};
  auto m = keys::marks(song, p, whole, 0, r);
  ASSERT_EQ(m.size(), 1U);
  EXPECT_EQ(m[0], (keys::Mark{0, 16, 'C'}));
  // The pattern has 32 characters, two bars. Bar 1 reads the second half, and its steps count from
  // 0 again.
  styles::Comp two_bars{"C-------........c---------------", 0.5F, 1.0F};
  auto second = keys::marks(song, p, two_bars, 1, r);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.front().step, 0U);
  EXPECT_EQ(second.front().ch, 'c');
}

TEST(KeysPlay, DominantNinthVoicedWithAndWithoutBass) {
  styles::Style block = styles::fallback();
  block.color = 0.0F;
  block.keys_kind = 0;
  block.comp = {{"h---------------", 0.5F, 1.0F}};  // the right hand alone
  Song song = make_song("pop", "C9", 1);
  song.style = &block;
  song.human = 0.0F;
  Performer p = make_performer(Role::Keys, 3, {}, 0.0F);
  auto classes = [](const std::vector<Note>& notes, std::int32_t above) {
    std::set<int> out;
    for (const Note& n : notes)
      if (n.pitch >= above) out.insert(n.pitch % 12);
    return out;
  };
  auto alone = keys::play(song, p, {});
  // C9 holds 0, 4, 7, 10 and 2. Alone, the keys leave out the fifth, 7, and keep the root.
  EXPECT_EQ(classes(alone, 0), (std::set<int>{0, 4, 10, 2}));
  Partners with_bass;
  // One bass note is enough to change the voicing: the root is now left to the bass and the fifth
  // returns.
  with_bass.bass = std::vector<Note>{at(0, 36)};
  auto together = keys::play(song, p, with_bass);
  EXPECT_EQ(classes(together, 0), (std::set<int>{4, 7, 10, 2}));
}

TEST(KeysPlay, SwingMovesOddStepsAndTripletStylesNever) {
  styles::Style eighths = styles::fallback();
  eighths.comp = {{"c.c.c.c.c.c.c.c.", 0.5F, 0.5F}, {"cccccccccccccccc", 0.5F, 0.5F}};
  eighths.feel = 0.0F;
  Song song = make_song("pop", "C", 1);
  song.style = &eighths;
  song.human = 0.0F;
  song.swing = 75.0F;
  Performer p = make_performer(Role::Keys, 9, {"block"}, 0.0F);
  std::set<std::int64_t> starts;
  // Two sixteenth steps take 480 ticks. A swing of 75 moves the second from 240 to 0.75 x 480 =
  // 360, so only the remainders 0 and 360 may appear.
  for (const Note& n : keys::play(song, p, {})) starts.insert(n.start % 480);
  for (std::int64_t s : starts) EXPECT_TRUE(s == 0 || s == 360) << s;
}

// ---- drums ----

std::vector<Note> only(const std::vector<Note>& notes, std::uint8_t pitch) {
  std::vector<Note> out;
  for (const Note& n : notes)
    if (n.pitch == pitch) out.push_back(n);
  return out;
}

TEST(Drums, FewerKicksKeepBeatsOneAndThree) {
  Song song = make_song("metal", "C", 4);  // kicks on every sixteenth at high energy
  song.human = 0.0F;
  styles::Style straight = *styles::style("metal");
  straight.feel = 0.0F;
  song.style = &straight;
  auto notes = drums::play(song, make_performer(Role::Drums, 5, {"fewer_kicks", "no_fills"}, 0.2F));
  // In the General MIDI drum map 36 is a bass drum, 38 a snare and 49 a crash cymbal.
  auto kicks = only(notes, 36);
  ASSERT_FALSE(kicks.empty());
  // 1920 ticks are two beats, so in a bar of 3840 only beats one and three pass.
  for (const Note& k : kicks) EXPECT_EQ(k.start % 1920, 0) << k.start;
}

TEST(Drums, HalfTimePutsOneLoudSnareMidBar) {
  // The middle falls on a whole beat: beat three at 1920 in a bar of four, beat two at 960 in a
  // bar of three.
  for (auto [beats, middle] : {std::pair{4, 1920}, std::pair{3, 960}}) {
    Song song = make_song("rock", "C", 4, {}, 960 * beats, beats);
    song.human = 0.0F;
    styles::Style rock = *styles::style("rock");
    rock.feel = 0.0F;
    song.style = &rock;
    auto notes = drums::play(song, make_performer(Role::Drums, 5, {"half_time", "no_fills", "no_ghosts"}, 0.2F));
    for (const Note& n : only(notes, 38)) {
      // Softer snare notes are left out, since only the loud backbeat is meant to sit mid-bar.
      if (n.velocity < 60) continue;
      EXPECT_EQ(n.start % (960 * beats), middle) << beats;
    }
  }
}

TEST(Drums, FillBarsAndPhraseCrashes) {
  Song song = make_song("pop", "C", 8);
  song.energy.assign(8, 0.5F);
  song.human = 0.0F;
  styles::Style pop = styles::fallback();
  pop.feel = 0.0F;
  song.style = &pop;
  // "no_fills" and "fill:3" work together: the named bar gets its fill although the others get
  // none.
  auto notes = drums::play(song, make_performer(Role::Drums, 5, {"no_fills", "fill:3"}, 0.5F));
  auto crashes = only(notes, 49);
  std::set<std::int64_t> crash_bars;
  for (const Note& n : crashes) crash_bars.insert(n.start / 3840);
  // Bar 0 is soft (no crash), bar 3 follows the fill of song bar 3 (index 2)
  // and bar 4 opens a phrase.
  EXPECT_EQ(crash_bars, (std::set<std::int64_t>{3, 4}));
  // The fill shows as tom notes in the bar with index 2; 50, 47 and 43 are toms in the General
  // MIDI map.
  bool toms = false;
  for (const Note& n : notes)
    if ((n.pitch == 50 || n.pitch == 47 || n.pitch == 43) && n.start / 3840 == 2) toms = true;
  EXPECT_TRUE(toms);
  // Raising the first bar from 0.5 to 0.7 is enough to bring a crash on tick 0.
  song.energy[0] = 0.7F;
  auto loud = drums::play(song, make_performer(Role::Drums, 5, {"no_fills"}, 0.5F));
  EXPECT_FALSE(only(loud, 49).empty());
  EXPECT_EQ(only(loud, 49).front().start, 0);
}

TEST(Drums, NoGroovesNoNotes) {
  styles::Style empty = styles::fallback();
  // Without a groove to choose from, the drummer must return an empty part.
  empty.grooves.clear();
  Song song = make_song("pop", "C", 2);
  song.style = &empty;
  EXPECT_TRUE(drums::play(song, make_performer(Role::Drums, 1)).empty());
}

// ---- bass ----

TEST(Bass, FollowsTheKick) {
  styles::Style line = *styles::style("house");  // does not follow by default
  line.feel = 0.0F;
  line.bass = {{"R---------------", 0.5F, 0.5F}};  // holds never vary
  Song song = make_song("house", "C", 2);
  song.style = &line;
  song.human = 0.0F;
  song.swing = 50.0F;
  Partners drums;
  // 35 and 36 are both bass drums in General MIDI. The last two kicks lie 10 ticks before and 30
  // after step 8 of bar 1, so both land on 3840 + 1920.
  drums.drums = std::vector<Note>{at(0, 36), at(3840 - 100, 36), at(3840 + 1910, 35), at(3840 + 1950, 36)};
  // Both parts use the same seed and drums, so the extra note can only come from "follow_kick".
  auto plain = bass::play(song, make_performer(Role::Bass, 3, {}, 0.0F), drums);
  auto follows = bass::play(song, make_performer(Role::Bass, 3, {"follow_kick"}, 0.0F), drums);
  std::set<std::int64_t> plain_starts, follow_starts;
  for (const Note& n : plain) plain_starts.insert(n.start);
  for (const Note& n : follows) follow_starts.insert(n.start);
  EXPECT_EQ(plain_starts, (std::set<std::int64_t>{0, 3840}));
  // A kick 100 ticks early is the next bar's step 0; two kicks in one step give one note.
  EXPECT_EQ(follow_starts, (std::set<std::int64_t>{0, 3840, 3840 + 1920}));
  for (const Note& n : follows) {
    EXPECT_GE(n.pitch, 28);
    EXPECT_LE(n.pitch, 62);
  }
}

TEST(Bass, WalkingAndBoogieGiveOneNotePerBeat) {
  Song song = make_song("pop", "C F", 2, {}, 2880, 3);
  song.human = 0.0F;
  auto walking = bass::play(song, make_performer(Role::Bass, 5, {"walking"}, 0.0F), {});
  // Pickups (240 ticks) may come between the beats' own notes.
  std::erase_if(walking, [](const Note& n) { return n.length == 240; });
  // Two bars of three beats give six notes.
  EXPECT_EQ(walking.size(), 6U);
  // 864 ticks are 0.9 of a beat, which leaves a short gap before the next note.
  for (const Note& n : walking) EXPECT_EQ(n.length, 864);
  Song blues = make_song("blues", "I7 IV7", 2, {}, 2880, 3);
  blues.human = 0.0F;
  auto boogie = bass::play(blues, make_performer(Role::Bass, 5), {});
  // This line plays two notes to a beat: 2 bars x 3 beats x 2 = 12.
  EXPECT_EQ(boogie.size(), 12U);
}

// ---- guitar ----

TEST(Guitar, FretOptionsFollowTheHandPosition) {
  // With all twelve pitch classes allowed, the chord rules out no fret and only the hand position
  // limits the options.
  std::vector<theory::PitchClass> every = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  auto frets = [](const std::vector<std::optional<std::int32_t>>& options) {
    std::vector<std::int32_t> out;
    for (const auto& o : options)
      if (o) out.push_back(*o);
    return out;
  };
  EXPECT_EQ(frets(guitar::options(0, 0, true, every)), (std::vector<std::int32_t>{0, 1, 2, 3}));
  // The hand covers four frets from its position. The open string is still offered at position 2
  // but no longer at position 5.
  EXPECT_EQ(frets(guitar::options(0, 2, true, every)), (std::vector<std::int32_t>{0, 2, 3, 4, 5}));
  EXPECT_EQ(frets(guitar::options(0, 5, true, every)), (std::vector<std::int32_t>{5, 6, 7, 8}));
  EXPECT_EQ(guitar::options(0, 5, false, every).size(), 1U);
  // An option without a value is a muted string. The lambda above leaves it out of the fret lists.
  EXPECT_FALSE(guitar::options(0, 5, true, every).front().has_value());
}

TEST(Guitar, PowerChordRootString) {
  // The result is string and fret. A is fret 5 on the low E string for a hand at 7, but the open
  // second string for a hand at 0.
  EXPECT_EQ(guitar::power(9, 7), (std::pair<std::size_t, std::int32_t>{0, 5}));
  EXPECT_EQ(guitar::power(9, 0), (std::pair<std::size_t, std::int32_t>{1, 0}));
  EXPECT_EQ(guitar::power(4, 0), (std::pair<std::size_t, std::int32_t>{0, 0}));
}

TEST(Guitar, ShapeSearchHonoursTheSlashBass) {
  guitar::Search search;
  search.tones = {0, 4, 7};
  // The fifth, 7, is allowed but not required, so a shape may leave it out to get E into the bass.
  search.required = {0, 4};
  search.bass = 4;
  search.position = 0;
  auto found = guitar::find(search);
  ASSERT_TRUE(found);
  auto notes = found->first.notes();
  ASSERT_GE(notes.size(), 4U);
  // The first note is the lowest one, and it must be the E of the slash bass.
  EXPECT_EQ(notes.front() % 12, 4);
  // Judge refuses gaps between sounding strings.
  guitar::Shape gap;
  // The muted second string lies between sounding ones. The other strings give E, E, G, C and E,
  // all tones of C with E lowest, so the gap alone is the ground for refusal.
  gap.frets = {0, std::nullopt, 2, 0, 1, 0};
  search.bass = 4;
  EXPECT_FALSE(guitar::judge(gap, search, 0));
}

// ---- strings ----

TEST(Strings, MelodyCandidatesAndWeights) {
  // With the flag true, only tones of A minor are offered. From 76, staying weighs 0.6, the C four
  // semitones below 3.0, tones five and seven away 1.0, and leaps of 8 and 12 only 0.15.
  auto candidates = strings::sing(Chord{9, Quality::Minor, {}}, Key{9, true}, true, 76);
  std::vector<std::pair<std::int32_t, float>> expected = {{69, 1.0F}, {72, 3.0F}, {76, 0.6F},
                                                          {81, 1.0F}, {84, 0.15F}, {88, 0.15F}};
  EXPECT_EQ(candidates, expected);
  // With the flag false, more notes than these chord tones become candidates.
  EXPECT_GT(strings::sing(Chord{9, Quality::Minor, {}}, Key{9, true}, false, 76).size(), expected.size());
}

TEST(Strings, BassFloorAndStaccatoPizzicato) {
  Song song = make_song("pop", "C G Am F", 4);
  Partners with_bass;
  // A single bass note at 36 raises the floor for the entire part to 43, seven semitones higher,
  // while strings may otherwise go down to 36.
  with_bass.bass = std::vector<Note>{at(0, 36)};
  for (std::uint64_t seed = 1; seed < 6; ++seed) {
    for (const Note& n : strings::play(song, make_performer(Role::Strings, seed), with_bass)) EXPECT_GE(n.pitch, 43);
  }
  auto pizz = strings::play(song, make_performer(Role::Strings, 2, {"staccato"}), {});
  ASSERT_FALSE(pizz.empty());
  // 192 ticks are a fifth of a beat.
  for (const Note& n : pizz) EXPECT_EQ(n.length, 192);
  auto held = strings::play(song, make_performer(Role::Strings, 2, {"legato"}), {});
  EXPECT_GT(held.front().length, 192);
}

TEST(Strings, TiesCarryHeldVoicesIntoTheNextBar) {
  styles::Style sustain = styles::fallback();
  sustain.color = 0.0F;
  Song song = make_song("pop", "C", 2);
  song.style = &sustain;
  song.human = 0.0F;
  song.energy.assign(2, 0.5F);
  for (std::uint64_t seed = 1; seed < 40; ++seed) {
    auto notes = strings::play(song, make_performer(Role::Strings, seed, {"sustain"}, 0.0F), {});
    bool ties = false;
    // The raw part may ring 30 ticks past the end of the two bars, although notes from `perform`
    // must end inside the song. Such an end marks a voice held to the last tick.
    for (const Note& n : notes) ties = ties || n.start + n.length == 2 * 3840 + 30;
    ASSERT_TRUE(ties) << seed;
    // The sum is 7680, the end of the song, so a note may ring over it but not start there.
    for (const Note& n : notes) ASSERT_LT(n.start, 3840 + 1920 + 480 * 4) << seed;
  }
}

TEST(Strings, PulseGivesEightEighthsABar) {
  Song song = make_song("pop", "C", 1);
  song.human = 0.0F;
  auto notes = strings::play(song, make_performer(Role::Strings, 4, {"pulse"}), {});
  std::set<std::int64_t> starts;
  for (const Note& n : notes) {
    starts.insert(n.start);
    // 360 is three quarters of an eighth note of 480 ticks.
    EXPECT_EQ(n.length, 360);
  }
  // The set merges notes struck together, so it counts the pulses and not the voices.
  EXPECT_EQ(starts.size(), 8U);
}

}  // namespace generators_test_detail
}  // namespace davud_band
