// Chords and key of what the band hears: recognising one bar, the loudness
// reference, hearing MIDI notes bar by bar, and whole listening runs.

#include <gtest/gtest.h>

#include "follow_fixture.h"

namespace band_test {
namespace recognise_test_detail {

namespace bl = davud_engine::band_listen;
using davud_band::theory::Chord;
using davud_band::theory::Key;
using davud_band::theory::Quality;

bl::PitchWeights weights(std::initializer_list<std::pair<int, float>> list) {
  bl::PitchWeights out{};
  for (auto [p, w] : list) out[static_cast<std::size_t>(p)] = w;
  return out;
}

TEST(ChordOf, ReadsTriadsAndSevenths) {
  struct Case {
    const char* what;
    bl::PitchWeights pitch;
    bl::PitchWeights bass;
    Chord chord;
  };
  const Case cases[] = {
      {"C E G", weights({{0, 1}, {4, 1}, {7, 1}}), {}, Chord{0, Quality::Major, {}}},
      {"A C E", weights({{9, 1}, {0, 1}, {4, 1}}), {}, Chord{9, Quality::Minor, {}}},
      {"C E G Bb", weights({{0, 1}, {4, 1}, {7, 1}, {10, 0.8F}}), {}, Chord{0, Quality::Dom7, {}}},
      {"C E G B", weights({{0, 1}, {4, 1}, {7, 1}, {11, 0.8F}}), {}, Chord{0, Quality::Maj7, {}}},
      {"A C E G", weights({{9, 1}, {0, 1}, {4, 1}, {7, 0.8F}}), weights({{9, 1}}), Chord{9, Quality::Minor7, {}}},
      // A weak seventh (under 0.6 of the weakest triad note) stays a triad.
      {"C E G faint Bb", weights({{0, 1}, {4, 1}, {7, 1}, {10, 0.3F}}), {}, Chord{0, Quality::Major, {}}},
      // A seventh under 0.6 of the weakest triad note is left out.
      {"A C E, weak G", weights({{0, 1}, {4, 1}, {7, 0.5F}, {9, 1}}), weights({{9, 1}}), Chord{9, Quality::Minor, {}}},
      // The bass decides between C6 and Am7 readings of C E G A.
      {"C E G A, bass C", weights({{0, 1}, {4, 1}, {7, 1}, {9, 1}}), weights({{0, 1}}), Chord{0, Quality::Major, {}}},
      {"C E G A, bass A", weights({{0, 1}, {4, 1}, {7, 1}, {9, 1}}), weights({{9, 1}}), Chord{9, Quality::Minor7, {}}},
  };
  for (const auto& c : cases) {
    auto found = bl::chord_of(c.pitch, c.bass, std::nullopt, std::nullopt);
    ASSERT_TRUE(found) << c.what;
    EXPECT_EQ(found->first, c.chord) << c.what << ": " << Chord::name(found->first, Key{});
    EXPECT_GT(found->second, 0.0F) << c.what;
  }
  EXPECT_FALSE(bl::chord_of({}, {}, std::nullopt, std::nullopt));
}

TEST(ChordOf, TiesKeepTheEarlierCandidateAndLowerTheConfidence) {
  // Equal weight on all twelve pitch classes: every candidate scores alike, so
  // C major wins and the confidence is only what the score itself allows.
  bl::PitchWeights flat{};
  flat.fill(1.0F);
  auto found = bl::chord_of(flat, {}, std::nullopt, std::nullopt);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first.root, 0);
  EXPECT_EQ(found->first.quality, Quality::Major);
  EXPECT_EQ(found->second, 0.0F);
  // C E G A: C major and A minor score exactly alike; the earlier candidate
  // (C major) wins and the confidence is best - 0.35 = 0.5625 - 0.35.
  auto tie = bl::chord_of(weights({{0, 1}, {4, 1}, {7, 1}, {9, 1}}), {}, std::nullopt, std::nullopt);
  ASSERT_TRUE(tie);
  EXPECT_EQ(tie->first, (Chord{0, Quality::Major, {}}));
  EXPECT_NEAR(tie->second, 0.2125F, 1e-5F);
  // A clear triad is read with full confidence.
  auto clear = bl::chord_of(weights({{0, 1}, {4, 1}, {7, 1}}), weights({{0, 1}}), std::nullopt, std::nullopt);
  ASSERT_TRUE(clear);
  EXPECT_EQ(clear->second, 1.0F);
}

TEST(ChordOf, TheKeyFavoursItsOwnChords) {
  // E G# B with a strong A: without a key A major-ish readings compete; in
  // A minor the dominant E major gets the key's bonus.
  const auto pitch = weights({{4, 1}, {8, 1}, {11, 1}});
  auto in_key = bl::chord_of(pitch, {}, std::nullopt, Key{9, true});
  auto free = bl::chord_of(pitch, {}, std::nullopt, std::nullopt);
  ASSERT_TRUE(in_key && free);
  EXPECT_EQ(in_key->first, (Chord{4, Quality::Major, {}}));
  EXPECT_GE(in_key->second, free->second);
}

TEST(KeyOf, ProfileAndChordsDecide) {
  struct Case {
    const char* what;
    bl::PitchWeights whole;
    std::vector<std::pair<Chord, float>> chords;
    const char* key;
  };
  bl::PitchWeights flat{};
  flat.fill(1.0F);
  const Chord am{9, Quality::Minor, {}};
  const Chord c{0, Quality::Major, {}};
  const Chord e{4, Quality::Major, {}};
  const Chord dm{2, Quality::Minor, {}};
  // The probe-tone profiles themselves, turned to a tonic, correlate fully.
  const float minor_profile[] = {6.33F, 2.68F, 3.52F, 5.38F, 2.60F, 3.53F, 2.54F, 4.75F, 3.98F, 2.69F, 3.34F, 3.17F};
  const float major_profile[] = {6.35F, 2.23F, 3.48F, 2.33F, 4.38F, 4.09F, 2.52F, 5.19F, 2.39F, 3.66F, 2.29F, 2.88F};
  bl::PitchWeights a_minor{};
  bl::PitchWeights d_major{};
  for (int j = 0; j < 12; ++j) {
    a_minor[static_cast<std::size_t>((9 + j) % 12)] = minor_profile[j];
    d_major[static_cast<std::size_t>((2 + j) % 12)] = major_profile[j];
  }
  const Case cases[] = {
      {"A minor profile", a_minor, {}, "A minor"},
      {"D major profile", d_major, {}, "D major"},
      // Nothing to correlate and no chords: every key scores 0, the first stays.
      {"flat", flat, {}, "C major"},
      {"C major scale", weights({{0, 3}, {2, 1}, {4, 2}, {5, 1}, {7, 2}, {9, 1}, {11, 1}}), {}, "C major"},
      // The same notes, but the chords start and end on A minor, with its major dominant.
      {"A minor chords", weights({{0, 2}, {2, 1}, {4, 2}, {5, 1}, {7, 1}, {8, 1}, {9, 3}, {11, 1}}),
       {{am, 1}, {dm, 1}, {e, 1}, {am, 1}}, "A minor"},
      {"C chords over a flat profile", flat, {{c, 0.5F}, {c, 0.5F}}, "C major"},
      {"A minor chords over a flat profile", flat, {{am, 0.5F}}, "A minor"},
  };
  for (const auto& k : cases) {
    std::vector<bl::BarHeard> bars(1);
    bars[0].whole = k.whole;
    EXPECT_EQ(Key::name(bl::key_of(bars, k.chords)), k.key) << k.what;
  }
}

TEST(LoudBars, TakesTheNinetiethPercentile) {
  struct Case {
    std::vector<float> energies;
    float reference;
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10.0F},
      {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 10.0F},
      {{0.5F}, 0.5F},
      {{0, 0, 0}, 1e-12F},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 19.0F},
      {{}, 1e-12F},
      // Silence before the first sound and after the last is no measure of
      // loud; a silence inside the song is.
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 2}, 4.0F},
      {{3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3.0F},
      {{5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1.0F},
  };
  for (const auto& c : cases) {
    std::vector<bl::BarHeard> bars(c.energies.size());
    for (std::size_t i = 0; i < bars.size(); ++i) bars[i].energy = c.energies[i];
    EXPECT_EQ(bl::loud_bars(bars), c.reference) << c.energies.size();
  }
}

TEST(EnergyCurve, MapsThirtyDecibelsBelowTheReferenceToZeroAndSmooths) {
  std::vector<bl::BarHeard> bars(4);
  bars[0].energy = 1.0F;
  bars[1].energy = 1.0F;
  bars[2].energy = 0.001F;  // -30 dB
  bars[3].energy = 0.0F;
  const auto curve = bl::energy_curve(bars, 1.0F);
  ASSERT_EQ(curve.size(), 4U);
  EXPECT_FLOAT_EQ(curve[0], 1.0F);
  EXPECT_FLOAT_EQ(curve[1], 0.75F);
  EXPECT_NEAR(curve[2], 0.25F, 1e-6F);
  EXPECT_NEAR(curve[3], 0.0F, 1e-6F);
}

TEST(ChordsText, SpellsInTheHeardKeyAndJoinsSplitBars) {
  bl::Heard heard;
  heard.key = Key{5, false};
  heard.chords = {Chord{5, Quality::Major, {}}, Chord{10, Quality::Major, {}}, Chord{0, Quality::Dom7, {}},
                  Chord{5, Quality::Major, {}}};
  heard.second_chords = {std::nullopt, std::nullopt, std::nullopt, Chord{0, Quality::Major, {}}};
  EXPECT_EQ(bl::chords_text(heard), "F | Bb | C7 | F C");
  heard.key = Key{4, false};
  EXPECT_EQ(bl::chords_text(heard), "F | A# | C7 | F C");
  EXPECT_EQ(bl::chords_text(bl::Heard{}), "");
}

class Hearing : public Listening {
 protected:
  std::vector<bl::BarHeard> heard(std::int64_t count) {
    const auto spans = bl::bar_spans(engine.session(), 1, count);
    std::vector<bl::BarHeard> bars(spans.size());
    bl::hear(engine.session(), bl::chosen(engine.session(), std::nullopt), spans, bars);
    return bars;
  }
};

TEST_F(Hearing, BassAndUpperNotesFillTheirArrays) {
  const auto t = track("Keys");
  notes(t, {Note{40, 127, 64, 0, 0, kBar}, Note{64, 127, 64, 0, kBar, kBar}, Note{67, 127, 64, 9, 0, 2 * kBar}}, 2 * kBar);
  const auto bars = heard(2);
  ASSERT_EQ(bars.size(), 2U);
  const auto& bass = bars[0];  // E2 over the whole first bar
  EXPECT_FLOAT_EQ(bass.whole[4], 1.0F);
  EXPECT_FLOAT_EQ(bass.bass[4], 1.0F);
  EXPECT_FLOAT_EQ(bass.first_half[4], 0.5F);
  EXPECT_FLOAT_EQ(bass.second_half[4], 0.5F);
  EXPECT_FLOAT_EQ(bass.bass_first_half[4], 0.5F);
  EXPECT_FLOAT_EQ(bass.bass_second_half[4], 0.5F);
  EXPECT_FLOAT_EQ(bass.bass_start[4], 0.25F);
  EXPECT_FLOAT_EQ(bass.energy, 0.02F);
  const auto& upper = bars[1];  // E4 over the second bar; the drum-channel G adds nothing
  EXPECT_FLOAT_EQ(upper.whole[4], 1.0F);
  EXPECT_FLOAT_EQ(upper.first_half[4], 0.5F);
  EXPECT_FLOAT_EQ(upper.second_half[4], 0.5F);
  EXPECT_EQ(upper.bass, bl::PitchWeights{});
  EXPECT_EQ(upper.bass_start, bl::PitchWeights{});
  EXPECT_EQ(upper.whole[7], 0.0F);
  EXPECT_EQ(bass.whole[7], 0.0F);
}

TEST_F(Hearing, NotesCountOnlyTheirOverlapAndStopAtTheClipEnd) {
  const auto t = track("Keys");
  // From the middle of bar 1 into the middle of bar 2; a second note runs past
  // the clip end (one and a half bars).
  notes(t, {Note{60, 127, 64, 0, kBar / 2, kBar}, Note{62, 127, 64, 0, 0, 4 * kBar}}, kBar + kBar / 2);
  const auto bars = heard(3);
  EXPECT_FLOAT_EQ(bars[0].whole[0], 0.5F);
  EXPECT_FLOAT_EQ(bars[1].whole[0], 0.5F);
  EXPECT_FLOAT_EQ(bars[0].second_half[0], 0.5F);
  EXPECT_EQ(bars[0].first_half[0], 0.0F);
  EXPECT_FLOAT_EQ(bars[1].whole[2], 0.5F);
  EXPECT_EQ(bars[2].whole[2], 0.0F);
  EXPECT_EQ(bars[2].energy, 0.0F);
}

TEST_F(Hearing, VolumeAndClipGainWeighTheNotes) {
  const auto t = track("Keys");
  notes(t, {Note{60, 127, 64, 0, 0, kBar}}, kBar);
  mut(t).mixer.volume_db = -20.0F;
  auto& t2 = mut(t);
  t2.clipsets[t2.active_clipset].clips.mut(0).gain_db = 40.0F;  // clamped to +24 dB
  const auto bars = heard(1);
  EXPECT_NEAR(bars[0].whole[0], std::pow(10.0F, 4.0F / 20.0F), 1e-4F);
}

TEST_F(Listening, ASustainedTriadIsHeardInItsKey) {
  const auto t = track("Keys");
  std::vector<Note> list;
  chord(list, {48, 64, 67, 72}, 0, 4);
  notes(t, list, 4 * kBar);
  auto heard = bl::listen(engine.session(), 4, std::nullopt);
  ASSERT_TRUE(heard) << heard.error();
  EXPECT_EQ(heard->key, (Key{0, false}));
  EXPECT_EQ(bl::chords_text(*heard), "C | C | C | C");
  EXPECT_EQ(heard->sure, 4U);
  EXPECT_EQ(heard->own, std::vector<bool>(4, true));
  EXPECT_EQ(heard->energy.size(), 4U);
}

TEST_F(Listening, ChordsAndKeyOfAProgression) {
  // A minor: Am | Dm | E7 | Am, with the bass on the roots.
  const auto t = track("Keys");
  std::vector<Note> list;
  chord(list, {45, 69, 72, 76}, 0);
  chord(list, {38, 65, 69, 74}, 1);
  chord(list, {40, 64, 68, 71, 74}, 2);
  chord(list, {45, 69, 72, 76}, 3);
  notes(t, list, 4 * kBar);
  auto heard = bl::listen(engine.session(), 4, std::nullopt);
  ASSERT_TRUE(heard) << heard.error();
  EXPECT_EQ(Key::name(heard->key), "A minor");
  EXPECT_EQ(bl::chords_text(*heard), "Am | Dm | E7 | Am");
}

TEST_F(Listening, SplitBarsNeedTheBassAndSilentBarsCarry) {
  const auto t = track("Keys");
  std::vector<Note> list;
  // Bar 1 silent; bar 2 C then G with the bass on both roots; bar 3 silent.
  for (int p : {36, 60, 64, 67}) list.push_back(Note{static_cast<std::uint8_t>(p), 100, 64, 0, kBar, kBar / 2});
  for (int p : {43, 59, 62, 67}) list.push_back(Note{static_cast<std::uint8_t>(p), 100, 64, 0, kBar + kBar / 2, kBar / 2});
  notes(t, list, 3 * kBar);
  auto heard = bl::listen(engine.session(), 3, std::nullopt);
  ASSERT_TRUE(heard) << heard.error();
  const std::string text = bl::chords_text(*heard);
  EXPECT_EQ(text.substr(text.find('|') + 2), "C G | G");
  EXPECT_EQ(heard->own, (std::vector<bool>{false, true, false}));
}

TEST_F(Listening, SilentOpeningBarsLookAheadToTheFirstChord) {
  const auto t = track("Keys");
  std::vector<Note> list;
  chord(list, {41, 65, 69, 72}, 1);  // F
  chord(list, {36, 64, 67, 72}, 2);  // C
  chord(list, {43, 67, 71, 74}, 3);  // G
  chord(list, {36, 64, 67, 72}, 4);  // C
  notes(t, list, 5 * kBar);
  auto heard = bl::listen(engine.session(), 5, std::nullopt);
  ASSERT_TRUE(heard) << heard.error();
  EXPECT_EQ(Key::name(heard->key), "C major");
  EXPECT_EQ(bl::chords_text(*heard), "F | F | C | G | C");
  EXPECT_EQ(heard->own, (std::vector<bool>{false, true, true, true, true}));
  EXPECT_EQ(heard->sure, 4U);
  EXPECT_LT(heard->energy.front(), heard->energy.back());
}

TEST_F(Listening, ABarWithoutBassIsNotSplit) {
  const auto t = track("Keys");
  std::vector<Note> list;
  for (int p : {60, 64, 67}) list.push_back(Note{static_cast<std::uint8_t>(p), 100, 64, 0, 0, kBar / 2});
  for (int p : {59, 62, 67}) list.push_back(Note{static_cast<std::uint8_t>(p), 100, 64, 0, kBar / 2, kBar / 2});
  notes(t, list, kBar);
  auto heard = bl::listen(engine.session(), 1, std::nullopt);
  ASSERT_TRUE(heard) << heard.error();
  EXPECT_FALSE(heard->second_chords[0]);
  EXPECT_EQ(bl::chords_text(*heard).find(' '), std::string::npos);
}

TEST_F(Listening, BarCountsAreClamped) {
  const auto t = track("Keys");
  std::vector<Note> list;
  chord(list, {60, 64, 67}, 0);
  notes(t, list, kBar);
  const std::pair<std::uint32_t, std::size_t> cases[] = {{0, 1}, {1, 1}, {600, 512}, {512, 512}};
  for (auto [asked, got] : cases) {
    auto heard = bl::listen(engine.session(), asked, std::nullopt);
    ASSERT_TRUE(heard) << asked;
    EXPECT_EQ(heard->chords.size(), got) << asked;
    EXPECT_EQ(heard->own.size(), got) << asked;
  }
}

TEST_F(Listening, NothingToFollow) {
  const std::string nothing =
      "There is nothing to follow yet: record or import something first, and the band will play along with it.";
  const std::string no_notes =
      "The band heard no notes to follow there (drums alone give no chords). Type the chords, or pick a reference that plays them.";
  EXPECT_EQ(bl::listen(engine.session(), 4, std::nullopt).error(), nothing);
  const auto keys = track("Keys");
  EXPECT_EQ(bl::listen(engine.session(), 4, keys).error(), "There is nothing on Keys to follow yet.");
  EXPECT_EQ(bl::listen(engine.session(), 4, davud_model::TrackId{9999}).error(), nothing);
  std::vector<Note> list;
  chord(list, {36, 38, 42}, 0, 1, 9);  // drum channel only
  notes(keys, list, kBar);
  EXPECT_EQ(bl::listen(engine.session(), 4, keys).error(), no_notes);
  const auto drums = track("Drums");
  std::vector<Note> kit;
  chord(kit, {36, 60, 64}, 0);
  notes(drums, kit, kBar);
  EXPECT_EQ(bl::listen(engine.session(), 4, drums).error(), no_notes);
  mut(keys).mixer.mute = true;
  EXPECT_EQ(bl::listen(engine.session(), 4, keys).error(), "There is nothing on Keys to follow yet.");
}

}  // namespace recognise_test_detail
}  // namespace band_test
