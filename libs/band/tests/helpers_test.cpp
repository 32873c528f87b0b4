/*
 * Checks the weighted choice of a pattern by energy, the energy curve over a song, phrase edges
 * and the seeded variation of pattern strings. Randomness is pinned by fixed seeds, by comparing
 * generator states and by repeating calls over many seeds. The salt hash is compared with a Python
 * run, which gives its arithmetic a second source.
 */
#include "davud/band/helpers.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "python_check.h"

namespace davud_band {
namespace helpers_test_detail {

// A one-item list must advance the generator although the choice is forced; an empty list gives
// null and leaves the state alone. Changing either would shift later draws from the same
// generator.
TEST(Fitting, OnePatternStillTakesADraw) {
  std::vector<styles::Comp> one = {{"C---", 0.9F, 1.0F}};
  rng::Rng r = rng::Rng::seeded(5);
  auto before = r.state();
  EXPECT_EQ(fitting<styles::Comp>(one, 0.1F, r), &one[0]);
  EXPECT_NE(r.state(), before);
  std::vector<styles::Comp> none;
  before = r.state();
  EXPECT_EQ(fitting<styles::Comp>(none, 0.1F, r), nullptr);
  EXPECT_EQ(r.state(), before);
}

// The distances from 0.85 are 0.55, 0.30 and 0.05, so the shares rise with closeness, yet the
// farthest groove is still picked. Over 20000 draws the standard error stays below 0.004, well
// inside the 0.02 tolerance.
TEST(Fitting, ChoosesInProportionToClosenessOfEnergy) {
  std::vector<styles::Groove> grooves = {{{}, 0.3F}, {{}, 0.55F}, {{}, 0.8F}};
  rng::Rng r = rng::Rng::seeded(99);
  std::map<const styles::Groove*, int> counts;
  const int n = 20000;
  for (int i = 0; i < n; ++i) ++counts[fitting<styles::Groove>(grooves, 0.85F, r)];
  EXPECT_NEAR(counts[&grooves[0]] / double(n), 0.13, 0.02);
  EXPECT_NEAR(counts[&grooves[1]] / double(n), 0.22, 0.02);
  EXPECT_NEAR(counts[&grooves[2]] / double(n), 0.65, 0.02);
}

TEST(EnergyCurve, LiftsOddPhrasesAndSoftensTheOpeningOfLongSongs) {
  auto e = energy_curve(16, 4, 0.5F);
  for (std::size_t i = 0; i < 16; ++i) {
    // Bars 0-3 are softened, phrases 1 and 3 are lifted, and phrase 2 (bars 8-11) keeps the base
    // 0.5.
    float expected = i < 4 ? 0.42F : (i / 4) % 2 == 1 ? 0.68F : 0.5F;
    EXPECT_FLOAT_EQ(e[i], expected) << i;
  }
  auto short_song = energy_curve(8, 4, 0.5F);
  EXPECT_FLOAT_EQ(short_song[0], 0.5F);
  EXPECT_FLOAT_EQ(short_song[7], 0.68F);
  // Bar 5 lies in the lifted second phrase: 0.95 plus the lift of 0.18 would be 1.13, so the curve
  // must cap it at 1.
  auto loud = energy_curve(8, 4, 0.95F);
  EXPECT_EQ(loud[5], 1.0F);
  // A phrase length of 0 acts as one bar. Three bars then make three phrases, enough for the
  // softened opening that the two phrases of short_song do not get.
  auto single = energy_curve(3, 0, 0.5F);
  EXPECT_FLOAT_EQ(single[0], 0.42F);
  EXPECT_FLOAT_EQ(single[1], 0.68F);
  EXPECT_FLOAT_EQ(single[2], 0.5F);
  EXPECT_TRUE(energy_curve(0, 4, 0.5F).empty());
}

TEST(PhraseEdges, OpensAndClosesIncludingTheLastBar) {
  Song song;
  song.bars.resize(6);
  song.phrase = 4;
  // Bar 5 closes a phrase only two bars long, because the song ends there.
  const std::pair<bool, bool> expected[] = {{true, false}, {false, false}, {false, false},
                                            {false, true}, {true, false},  {false, true}};
  for (std::size_t b = 0; b < 6; ++b) {
    PhraseEdges e = phrase_edges(song, b);
    EXPECT_EQ(e.opens, expected[b].first) << b;
    EXPECT_EQ(e.closes, expected[b].second) << b;
  }
}

TEST(Variation, SaltIsFnv1aOfTheBytes) {
  // python() wraps the program in single quotes for the shell, so the program may contain only
  // double quotes. The accented letter encodes to bytes above 0x7F, which exposes a hash that
  // sign-extends char.
  std::string expected = testing::python(
      "M=(1<<64)-1\n"
      "def f(b):\n"
      " h=0xCBF29CE484222325\n"
      " for c in b:\n"
      "  h=((h^c)*0x100000001B3)&M\n"
      " return h\n"
      "for t in (b\"\", b\"a\", b\"C.c.C.c.C.c.C.c.\", \"Dó\".encode()):\n"
      " print(f(t))\n");
  std::string got;
  for (std::string_view text : {"", "a", "C.c.C.c.C.c.C.c.", "Dó"}) got += std::to_string(variation::salt(text)) + "\n";
  EXPECT_EQ(got, expected);
}

TEST(Variation, AmountFollowsComplexity) {
  Performer p;
  p.complexity = 0.0F;
  EXPECT_FLOAT_EQ(variation::amount(p), 0.16F);
  p.complexity = 5.0F;
  EXPECT_FLOAT_EQ(variation::amount(p), 0.40F);
}

TEST(Variation, GroupStartsNeverChangeAndSilenceIsRefused) {
  const std::string pattern = "C.c.C.c.C.c.C.c.";
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    std::string v = variation::signature(seed, 7, pattern, 4, 0.4F, "", "c");
    ASSERT_EQ(v.size(), pattern.size());
    for (std::size_t i = 0; i < v.size(); i += 4) ASSERT_EQ(v[i], pattern[i]) << seed;
    std::string lone = variation::signature(seed, 1, "x...............", 16, 1.0F, "", "");
    ASSERT_EQ(lone, "x...............");
  }
  // Every free hit can vanish; the silent result gives the pattern back.
  for (std::uint64_t seed = 0; seed < 300; ++seed)
    ASSERT_NE(variation::signature(seed, 0, ".x", 16, 100.0F, "", ""), "..");
}

// With groups of 16, only index 0 is a group start here; the other characters survive because B is
// passed as kept and '-' is a hold.
TEST(Variation, KeptCharactersAndHoldsStay) {
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    std::string v = variation::signature(seed, 3, "BBBBB-B-", 16, 0.4F, "B", "");
    ASSERT_EQ(v, "BBBBB-B-");
  }
}

TEST(Variation, SameSeedSameVersionOtherSeedsDiffer) {
  std::set<std::string> versions;
  for (std::uint64_t seed = 0; seed < 50; ++seed) {
    std::string a = variation::signature(seed, 9, "x.x.x.x.x.x.x.x.", 16, 0.4F, "", "g");
    EXPECT_EQ(a, variation::signature(seed, 9, "x.x.x.x.x.x.x.x.", 16, 0.4F, "", "g"));
    versions.insert(a);
  }
  // Different seeds may produce the same version, so the bound is far below 50.
  EXPECT_GT(versions.size(), 10U);
}

}  // namespace helpers_test_detail
}  // namespace davud_band
