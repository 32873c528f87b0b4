// The Score Editor's geometry: diatonic steps and sharps, ledger lines,
// stems, heads and flags, and the bar lines a meter gives.

#include <gtest/gtest.h>

#include <vector>

#include "davud/time/tempo.h"
#include "davud/ui/panels/score_editor.h"

namespace score_test {

namespace se = davud_ui::panels::score_editor;

TEST(ScoreGeometry, PitchesSitOnTheirStepsWithSharps) {
  struct Case {
    int pitch;
    int step;
    bool sharp;
    std::vector<int> ledgers;
    bool stem_up;
  };
  const std::vector<Case> cases{
      {60, 0, false, {0}, true},          // middle C on its ledger line
      {62, 1, false, {0}, true},          // D just above it
      {59, -1, false, {}, false},         // B below, no ledger line, above the bass staff's middle
      {61, 0, true, {0}, true},           // C sharp
      {70, 5, true, {}, true},            // A sharp
      {81, 12, false, {12}, false},       // A above the treble staff
      {84, 14, false, {12, 14}, false},
      {40, -12, false, {-12}, true},      // E below the bass staff
      {71, 6, false, {}, false},          // B: stem down
      {69, 5, false, {}, true},
      {50, -6, false, {}, false},         // D below middle C: stem down
      {48, -7, false, {}, true},
      {38, -13, false, {-12}, true},
      {0, -35, false, {-34, -32, -30, -28, -26, -24, -22, -20, -18, -16, -14, -12}, true},
  };
  for (const Case& c : cases) {
    const se::Diatonic d = se::diatonic(c.pitch);
    EXPECT_EQ(d.step, c.step) << c.pitch;
    EXPECT_EQ(d.sharp, c.sharp) << c.pitch;
    EXPECT_EQ(se::ledger_steps(d.step), c.ledgers) << c.pitch;
    EXPECT_EQ(se::stem_up(d.step), c.stem_up) << c.pitch;
  }
}

TEST(ScoreGeometry, LengthsGiveHeadsStemsAndFlags) {
  struct Case {
    std::int64_t length;
    se::NoteShape shape;
  };
  for (const Case& c : std::vector<Case>{{960, {false, true, 0}},
                                         {480, {false, true, 1}},
                                         {240, {false, true, 2}},
                                         {1920, {true, true, 0}},
                                         {3840, {true, false, 0}},
                                         {1440, {false, true, 0}},
                                         {576, {false, true, 1}},
                                         {288, {false, true, 2}}}) {
    EXPECT_EQ(se::shape_of(c.length), c.shape) << c.length;
  }
}

TEST(ScoreGeometry, BarLinesFollowTheMeterFromTheClipsOwnStart) {
  auto three_four = davud_time::tempo::TempoMap::create(120.0, 3, 4);
  ASSERT_TRUE(three_four.has_value());
  EXPECT_EQ(se::bar_lines(*three_four, 0, 5760),
            (std::vector<se::BarLine>{{0, 1}, {2880, 2}, {5760, 3}}));
  const davud_time::tempo::TempoMap four_four;
  // Exactly two bars: three lines, the last closing the second bar.
  EXPECT_EQ(se::bar_lines(four_four, 0, 7680).size(), 3U);
  // A clip starting in the middle of bar 5.
  const auto mid = se::bar_lines(four_four, 4 * 3840 + 1920, 3840);
  ASSERT_EQ(mid.size(), 2U);
  EXPECT_EQ(mid[0], (se::BarLine{0, 5}));
  EXPECT_EQ(mid[1], (se::BarLine{3840, 6}));
  // A very long clip stops at 2000 lines.
  EXPECT_EQ(se::bar_lines(four_four, 0, 3840LL * 100000).size(), se::kMostBarLines);
}

}  // namespace score_test
