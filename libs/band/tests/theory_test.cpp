#include "davud/band/theory.h"

#include <gtest/gtest.h>

namespace davud_band::theory {
namespace theory_test_detail {

TEST(PitchClass, ReducesAnyIntegerIntoAnOctave) {
  EXPECT_EQ(pc(-1), 11);
  EXPECT_EQ(pc(25), 1);
  EXPECT_EQ(pc(-24), 0);
  EXPECT_EQ(Chord::above(Chord{0, Quality::Major, {}}, -2), 10);
}

struct NoteCase {
  const char* text;
  int pitch;  // -1: no note
  std::size_t bytes;
};

TEST(ParseNote, ReadsLettersSyllablesAndAccidentals) {
  const NoteCase cases[] = {
      {"Bb", 10, 2},   {"Cb", 11, 2},     {"B#", 0, 2},      {"C##", 2, 3},    {"Ebb", 2, 3},
      {"H", 11, 1},    {"h#", 0, 2},      {"Dó#", 1, 4},     {"Si", 11, 2},    {"Sib", 10, 3},
      {"ut", 0, 2},    {"EB", 4, 1},      {"X", -1, 0},      {"", -1, 0},      {"Sol", 7, 3},
      {"Solm", 7, 3},  {"Mib", 3, 3},     {"Re#", 3, 3},     {"Do 7", 0, 2},   {"Dorian", 2, 1},
      {"Fax", 5, 1},   {"Mi♭", 3, 5},     {"F♯", 6, 4},      {"lá", 9, 3},     {"Ré", 2, 3},
  };
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto note = parse_note(c.text);
    if (c.pitch < 0) {
      EXPECT_FALSE(note);
      continue;
    }
    ASSERT_TRUE(note);
    EXPECT_EQ(note->first, c.pitch);
    EXPECT_EQ(note->second, c.bytes);
  }
}

struct KeyCase {
  const char* text;
  int tonic;  // -1: no key
  bool minor;
};

TEST(KeyParse, ReadsKeysInSixLanguages) {
  const KeyCase cases[] = {
      {"C", 0, false},          {"Am", 9, true},          {"F#m", 6, true},           {"Bb major", 10, false},
      {"A minor", 9, true},     {"C-moll", 0, true},      {"C dur", 0, false},        {"B flat minor", 10, true},
      {"Si bemol maggiore", 10, false}, {"Fa diesis minore", 6, true}, {"Do menor", 0, true},
      {"La mayor", 9, false},   {"La mineur", 9, true},   {"Mi♭", 3, false},          {"cmaj", 0, false},
      {"A 小调", 9, true},      {"Z minor", -1, false},   {"Fis", 5, false},          {"  E  ", 4, false},
      {"Re sostenido menor", 3, true}, {"ля минор", -1, false}, {"A минор", 9, true},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto key = Key::parse(c.text);
    if (c.tonic < 0) {
      EXPECT_FALSE(key);
      continue;
    }
    ASSERT_TRUE(key);
    EXPECT_EQ(key->tonic, c.tonic);
    EXPECT_EQ(key->minor, c.minor);
  }
}

TEST(KeyName, SpellsWithTheRelativeMajorsAccidentals) {
  const std::pair<Key, const char*> cases[] = {
      {{6, false}, "Gb major"}, {{6, true}, "F# minor"}, {{3, true}, "Eb minor"}, {{8, true}, "G# minor"},
      {{0, false}, "C major"},  {{10, true}, "Bb minor"}, {{2, true}, "D minor"},  {{1, false}, "Db major"},
  };
  for (const auto& [key, name] : cases) EXPECT_EQ(Key::name(key), name);
}

TEST(KeyScale, MajorAndNaturalMinorFromTheTonic) {
  EXPECT_EQ(Key::scale({0, false}), (std::array<PitchClass, 7>{0, 2, 4, 5, 7, 9, 11}));
  EXPECT_EQ(Key::scale({9, true}), (std::array<PitchClass, 7>{9, 11, 0, 2, 4, 5, 7}));
}

struct ChordCase {
  const char* text;
  bool reads;
  int root;
  Quality quality;
  int bass;  // -1: none
};

TEST(ChordParse, SuffixTableSlashBassAndRejections) {
  const ChordCase cases[] = {
      {"Bbmaj7/D", true, 10, Quality::Maj7, 2},
      {"C/E", true, 0, Quality::Major, 4},
      {"  Am7, ", true, 9, Quality::Minor7, -1},
      {"CM7", true, 0, Quality::Maj7, -1},
      {"CΔ", true, 0, Quality::Maj7, -1},
      {"CΔ7", true, 0, Quality::Maj7, -1},
      {"Cø", true, 0, Quality::HalfDim7, -1},
      {"C°", true, 0, Quality::Dim, -1},
      {"C°7", true, 0, Quality::Dim7, -1},
      {"C+", true, 0, Quality::Aug, -1},
      {"C5", true, 0, Quality::Power, -1},
      {"C6", true, 0, Quality::Six, -1},
      {"C9", true, 0, Quality::Dom9, -1},
      {"C8", false, 0, Quality::Major, -1},
      {"Cmaj13", true, 0, Quality::Maj9, -1},
      {"Cmaj7#11", true, 0, Quality::Maj7, -1},
      {"Cminor", true, 0, Quality::Minor, -1},
      {"C7#11", false, 0, Quality::Major, -1},
      {"C11", false, 0, Quality::Major, -1},
      {"C69", false, 0, Quality::Major, -1},
      {"C6/9", false, 0, Quality::Major, -1},
      {"C/X", false, 0, Quality::Major, -1},
      {"F#m7b5", true, 6, Quality::HalfDim7, -1},
      {"G7sus", true, 7, Quality::Dom7Sus4, -1},
      {"Dm(maj7)", true, 2, Quality::MinorMaj7, -1},
      {"E7(b9)", true, 4, Quality::Dom7Flat9, -1},
      {"Solm7", true, 7, Quality::Minor7, -1},
      // A bare "maj" is a major triad and "maj6" a major sixth, not minor chords.
      {"Cmaj", true, 0, Quality::Major, -1},
      {"Cmaj6", true, 0, Quality::Six, -1},
      {"Fmaj", true, 5, Quality::Major, -1},
  };
  for (const ChordCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto chord = Chord::parse(c.text);
    ASSERT_EQ(chord.has_value(), c.reads);
    if (!chord) continue;
    EXPECT_EQ(chord->root, c.root);
    EXPECT_EQ(chord->quality, c.quality);
    EXPECT_EQ(chord->bass.has_value(), c.bass >= 0);
    if (c.bass >= 0 && chord->bass) {
      EXPECT_EQ(*chord->bass, c.bass);
    }
  }
}

TEST(ChordName, SpellsInTheKey) {
  const Key c_major{0, false};
  EXPECT_EQ(Chord::name({0, Quality::Major, {}}, c_major), "C");
  EXPECT_EQ(Chord::name({9, Quality::Minor7, {}}, c_major), "Am7");
  EXPECT_EQ(Chord::name({6, Quality::HalfDim7, {}}, c_major), "F#m7b5");
  EXPECT_EQ(Chord::name({7, Quality::Dom7Sus4, {}}, c_major), "G7sus4");
  EXPECT_EQ(Chord::name({0, Quality::Major, 4}, c_major), "C/E");
  EXPECT_EQ(Chord::name({1, Quality::Minor7, {}}, Key{8, false}), "Dbm7");
  EXPECT_EQ(Chord::name({1, Quality::Minor7, {}}, Key{9, false}), "C#m7");
  EXPECT_EQ(Chord::name({10, Quality::Major, {}}, Key{5, false}), "Bb");
  EXPECT_EQ(Chord::name({10, Quality::Major, {}}, Key{4, false}), "A#");
  EXPECT_EQ(Chord::name({0, Quality::Major, 10}, Key{5, false}), "C/Bb");
}

TEST(ChordName, EveryQualityReadsBackFromItsName) {
  for (std::size_t q = 0; q < kQualityCount; ++q) {
    Chord chord{2, static_cast<Quality>(q), {}};
    std::string name = Chord::name(chord, Key{});
    SCOPED_TRACE(name);
    auto back = Chord::parse(name);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, chord);
  }
}

TEST(ChordTones, ThirdFifthSeventhAndPitchClasses) {
  EXPECT_EQ(Chord::third({0, Quality::Sus4, {}}), 5);
  EXPECT_EQ(Chord::third({0, Quality::Sus2, {}}), 2);
  EXPECT_EQ(Chord::third({0, Quality::Power, {}}), 0);
  EXPECT_EQ(Chord::third({9, Quality::Minor, {}}), 0);
  EXPECT_EQ(Chord::fifth({0, Quality::Dim, {}}), 6);
  EXPECT_EQ(Chord::fifth({0, Quality::Sus2, {}}), 7);
  EXPECT_EQ(Chord::seventh({0, Quality::Six, {}}), 9);
  EXPECT_EQ(Chord::seventh({0, Quality::Dim7, {}}), 9);
  EXPECT_EQ(Chord::seventh({0, Quality::Major, {}}), std::nullopt);
  EXPECT_EQ(Chord::seventh({0, Quality::Add9, {}}), std::nullopt);
  EXPECT_EQ(Chord::pitch_classes({0, Quality::Dom9, {}}), (std::vector<PitchClass>{0, 4, 7, 10, 2}));
}

TEST(QualityMinor, ExactlyTheQualitiesWithAMinorThird) {
  const Quality minors[] = {Quality::Minor, Quality::Dim, Quality::Minor6, Quality::Minor7, Quality::MinorMaj7,
                            Quality::HalfDim7, Quality::Dim7, Quality::MinorAdd9, Quality::Minor9,
                            Quality::Minor11};
  for (std::size_t q = 0; q < kQualityCount; ++q) {
    bool expected = std::find(std::begin(minors), std::end(minors), static_cast<Quality>(q)) != std::end(minors);
    EXPECT_EQ(is_minor(static_cast<Quality>(q)), expected) << q;
  }
}

TEST(ChordScale, KeyModeOrChordScale) {
  const Key c_major{0, false};
  EXPECT_EQ(Chord::scale({7, Quality::Dom7, {}}, c_major), (std::vector<PitchClass>{7, 9, 11, 0, 2, 4, 5}));
  EXPECT_EQ(Chord::scale({4, Quality::Dom7, {}}, Key{9, true}), (std::vector<PitchClass>{4, 6, 8, 9, 11, 1, 2}));
  EXPECT_EQ(Chord::scale({11, Quality::Dim, {}}, c_major), (std::vector<PitchClass>{11, 0, 2, 4, 5, 7, 9}));
  EXPECT_EQ(Chord::scale({0, Quality::Aug, {}}, c_major), (std::vector<PitchClass>{0, 2, 4, 6, 8, 10}));
  EXPECT_EQ(Chord::scale({1, Quality::Dim7, {}}, c_major), (std::vector<PitchClass>{1, 3, 4, 6, 7, 9, 10, 0}));
}

}  // namespace theory_test_detail
}  // namespace davud_band::theory
