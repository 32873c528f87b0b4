// The SVG page: geometry of the page, staves and systems, the drawing of
// notes and rests, escaping, the size budget, and the page as xmllint and
// rsvg-convert read it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/score/svg.h"
#include "score_writers_fixture.h"

namespace score_svg_test {

using namespace score_writers_fixture;
using davud_engine::score::svg;

// The page of one treble part (bass when asked) holding a single measure.
std::string one_measure(std::vector<Item> items, bool bass = false, bool names = true) {
  const std::vector<Part> parts = {{"P", {measure(std::move(items))}, bass}};
  auto text = svg(parts, ScoreSetup{"T", "", 4, names});
  // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
  // an empty string handed back. Searches for a line then fail in the calling test without reading
  // a missing result.
  EXPECT_TRUE(text.has_value());
  return text.value_or("");
}

// The added line end ties the match to the end of a line, so text that merely begins the same way
// does not count. The start of the line is not checked.
bool has(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

// With names shown the first system's staff has M = 110 and B = 138, the
// first measure slot starts at 152 and is 148.5 wide; an item at the start of
// its measure stands at X = 162.

TEST(ScoreSvg, PageSizeFollowsSystemsAndParts) {
  struct Case {
    std::size_t parts;
    std::size_t measures;
    std::uint32_t per_system;
    int height;
  };
  // The height is systems x (parts x 70 + 40) + 158, with at least one system and one staff.
  // Systems are measures divided by measures per system, rounded up: 40 measures at 99, read as
  // 16, need 3. The writer applies the limits of 1 and 16 itself, because a setup built by hand
  // has not been clamped.
  const Case cases[] = {
      {1, 4, 4, 268},   // one system of 1 x 70 + 40 = 110, plus 158
      {1, 5, 4, 378},   // two systems
      {3, 1, 4, 408},   // one system of 3 x 70 + 40
      {0, 0, 4, 268},   // no parts: one system of one staff's height
      {1, 17, 0, 17 * 110 + 158},  // 0 measures per system reads as 1
      {1, 40, 99, 3 * 110 + 158},  // above 16 reads as 16
  };
  for (const Case& c : cases) {
    const std::vector<Part> parts(c.parts, Part{"P", std::vector<Measure>(c.measures, measure({rest(16)})), false});
    const auto text = svg(parts, ScoreSetup{"T", "", c.per_system, true});
    ASSERT_TRUE(text.has_value());
    const std::string h = std::to_string(c.height);
    EXPECT_TRUE(text->starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"794\" height=\"" + h +
                                  "\" viewBox=\"0 0 794 " + h + "\" font-family=\"serif\">\n"
                                  "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"))
        << c.parts << " parts, " << c.measures << " measures\n"
        << text->substr(0, 200);
    EXPECT_TRUE(text->ends_with("</svg>\n"));
  }
}

TEST(ScoreSvg, TitleBlockNamesAndStaffStartDependOnTheSetup) {
  const std::vector<Part> parts = {{"Bass & Drums", {measure({rest(16)})}, true}};
  const auto shown = svg(parts, ScoreSetup{"A <b>", "Me & You", 4, true});
  ASSERT_TRUE(shown.has_value());
  EXPECT_TRUE(has(*shown, "<text x=\"397\" y=\"56\" font-size=\"24\" text-anchor=\"middle\">A &lt;b&gt;</text>"));
  EXPECT_TRUE(has(*shown, "<text x=\"746\" y=\"84\" font-size=\"13\" text-anchor=\"end\">Me &amp; You</text>"));
  EXPECT_TRUE(has(*shown, "<text x=\"48\" y=\"128.0\" font-size=\"11\">Bass &amp; Drums</text>"));
  EXPECT_TRUE(has(*shown, "<line x1=\"122.0\" y1=\"110.0\" x2=\"746.0\" y2=\"110.0\" stroke=\"black\" stroke-width=\"0.8\"/>"));
  EXPECT_TRUE(has(*shown, "<line x1=\"122.0\" y1=\"138.0\" x2=\"746.0\" y2=\"138.0\" stroke=\"black\" stroke-width=\"0.8\"/>"));
  EXPECT_TRUE(has(*shown, "<text x=\"123.0\" y=\"131.0\" font-size=\"26\">\U0001D122</text>"));
  EXPECT_TRUE(has(*shown, "<line x1=\"122.0\" y1=\"110.0\" x2=\"122.0\" y2=\"138.0\" stroke=\"black\" stroke-width=\"1.5\"/>"));

  const std::vector<Part> treble = {{"Keys", {measure({rest(16)})}, false}};
  // The same page without names and composer: both lines are left out entirely, and the staff
  // starts 70 further left.
  const auto hidden = svg(treble, ScoreSetup{"T", "", 4, false});
  ASSERT_TRUE(hidden.has_value());
  EXPECT_EQ(count(*hidden, "font-size=\"11\""), 0u) << "no part names";
  EXPECT_EQ(count(*hidden, "font-size=\"13\""), 0u) << "no composer line";
  EXPECT_TRUE(has(*hidden, "<line x1=\"52.0\" y1=\"110.0\" x2=\"746.0\" y2=\"110.0\" stroke=\"black\" stroke-width=\"0.8\"/>"));
  EXPECT_TRUE(has(*hidden, "<text x=\"53.0\" y=\"142.2\" font-size=\"36\">\U0001D11E</text>"));
}

TEST(ScoreSvg, TheLastSystemDrawsEverySlotButOnlyItsMeasures) {
  // The parts differ in length on purpose. The longer one decides the number of systems, so the
  // second part has a staff with bar lines in the last system although it holds no measure there.
  const std::vector<Part> parts = {{"P", std::vector<Measure>(5, measure({rest(16)})), false},
                                   {"Q", std::vector<Measure>(2, measure({rest(16)})), false}};
  const auto text = svg(parts, ScoreSetup{"T", "", 4, true});
  ASSERT_TRUE(text.has_value());
  // Stems share this stroke width with bar lines. Whole rests have no stem, so here the count is
  // of bar lines alone.
  EXPECT_EQ(count(*text, "stroke-width=\"1\"/>"), 16u) << "2 systems x 2 parts x 4 slots of bar lines";
  EXPECT_EQ(count(*text, "font-size=\"9\""), 5u) << "measure numbers come with the first part only";
  EXPECT_EQ(count(*text, "width=\"9\" height=\"3.5\""), 7u) << "one whole rest per measure held";
  // Second system: top at 110 + 180 = 290; measure 5 is in its first slot.
  EXPECT_TRUE(has(*text, "<text x=\"154.0\" y=\"282.0\" font-size=\"9\">5</text>"));
  // The opening line of a system joins its staves: from the top of the first at 290 to the bottom
  // of the second at 290 + 70 + 28 = 388.
  EXPECT_TRUE(has(*text, "<line x1=\"122.0\" y1=\"290.0\" x2=\"122.0\" y2=\"388.0\" stroke=\"black\" stroke-width=\"1.5\"/>"));
  EXPECT_EQ(count(*text, "font-size=\"11\""), 2u) << "names in the first system only";
}

TEST(ScoreSvg, MiddleCSitsOnItsLedgerLineInBothClefs) {
  // Middle C is step -2 on the treble staff, so its head lies at 138 + 2 x 3.5 = 145. On the bass
  // staff it is step 10, at 138 - 35 = 103. Both times one ledger line passes through the head,
  // reaching 7 to either side.
  const std::string treble = one_measure({chord({60}, 4), rest(12)});
  EXPECT_TRUE(has(treble, "<line x1=\"155.0\" y1=\"145.0\" x2=\"169.0\" y2=\"145.0\" stroke=\"black\" stroke-width=\"0.8\"/>"));
  EXPECT_TRUE(has(treble, "<ellipse cx=\"162.0\" cy=\"145.0\" rx=\"4.6\" ry=\"3.3\" transform=\"rotate(-20 162.0 145.0)\" "
                          "fill=\"black\" stroke=\"black\" stroke-width=\"1.1\"/>"));
  const std::string bass = one_measure({chord({60}, 4), rest(12)}, true);
  EXPECT_TRUE(has(bass, "<line x1=\"155.0\" y1=\"103.0\" x2=\"169.0\" y2=\"103.0\" stroke=\"black\" stroke-width=\"0.8\"/>"));
  EXPECT_TRUE(has(bass, "<ellipse cx=\"162.0\" cy=\"103.0\" rx=\"4.6\" ry=\"3.3\" transform=\"rotate(-20 162.0 103.0)\" "
                        "fill=\"black\" stroke=\"black\" stroke-width=\"1.1\"/>"));
  // Two ledger lines below for A3 (step -4) on the treble staff, two above for E4 (step 12) on the bass staff.
  EXPECT_EQ(count(one_measure({chord({57}, 16)}), "stroke-width=\"0.8\"/>"), 5u + 2u);
  // The five staff lines have the same stroke width as ledger lines, hence 5 + 2.
  EXPECT_EQ(count(one_measure({chord({64}, 16)}, true), "stroke-width=\"0.8\"/>"), 5u + 2u);
}

TEST(ScoreSvg, StemsFlagsDotsAndHeadsByDuration) {
  // E4 (step 0) stems up: x = X + 4.3, from B to B - 24.5.
  const std::string sixteenth = one_measure({chord({64}, 1), rest(15)});
  // The stem ends 24.5 above the head, seven staff steps. The first flag hangs from its tip and
  // the second starts 5 further down.
  EXPECT_TRUE(has(sixteenth, "<line x1=\"166.3\" y1=\"138.0\" x2=\"166.3\" y2=\"113.5\" stroke=\"black\" stroke-width=\"1\"/>"));
  EXPECT_TRUE(has(sixteenth, "<path d=\"M166.3 113.5 q 7 4.5 5 9.0\" fill=\"none\" stroke=\"black\" stroke-width=\"1.4\"/>"));
  EXPECT_TRUE(has(sixteenth, "<path d=\"M166.3 118.5 q 7 4.5 5 9.0\" fill=\"none\" stroke=\"black\" stroke-width=\"1.4\"/>"));

  const std::string dotted_eighth = one_measure({chord({64}, 3), rest(12), rest(1)});
  // A dotted eighth keeps the single flag of an eighth; the dot is a circle 8 to the right of the
  // head's centre.
  EXPECT_EQ(count(dotted_eighth, "stroke-width=\"1.4\""), 1u);
  EXPECT_TRUE(has(dotted_eighth, "<circle cx=\"170.0\" cy=\"136.5\" r=\"1.3\"/>"));

  const std::string whole = one_measure({chord({64}, 16)});
  // A stem would raise the count to five, since it is drawn with the stroke width of a bar line.
  EXPECT_EQ(count(whole, "stroke-width=\"1\"/>"), 4u) << "bar lines only, no stem";
  EXPECT_EQ(count(whole, "fill=\"white\" stroke=\"black\""), 1u);

  // C5 and E5 (steps 5 and 7) add up to 12: the stem points down on the left.
  const std::string down = one_measure({chord({72, 76}, 2), rest(14)});
  // The stem begins at the upper head, E5 at 113.5, and passes the lower one, C5 at 120.5, by 24.5
  // to end at 145. Its flag has the vertical offsets negated, so that it curls back up towards the
  // heads.
  EXPECT_TRUE(has(down, "<line x1=\"157.7\" y1=\"113.5\" x2=\"157.7\" y2=\"145.0\" stroke=\"black\" stroke-width=\"1\"/>"));
  EXPECT_TRUE(has(down, "<path d=\"M157.7 145.0 q 7 -4.5 5 -9.0\" fill=\"none\" stroke=\"black\" stroke-width=\"1.4\"/>"));
}

TEST(ScoreSvg, SharpsAndTiesOfChords) {
  // The two half notes fill the bar. The first starts the tie and the second ends it, and only the
  // first draws a curve. Sharps are repeated on the tied chord: two heads in two items make four.
  const std::string text = one_measure({chord({61, 66}, 8, true), chord({61, 66}, 8, false, true)});
  EXPECT_EQ(count(text, ">\u266F</text>"), 4u) << "a sharp before every sharpened head";
  EXPECT_TRUE(has(text, "<text x=\"148.0\" y=\"149.0\" font-size=\"12\">\u266F</text>"));
  EXPECT_EQ(count(text, "q 8 5 16 0"), 1u) << "one tie per item, from its lowest pitch";
  // The curve starts 3 right of the head and 6 below it. The lower pitch lies at 145, hence 151.
  EXPECT_TRUE(has(text, "<path d=\"M165.0 151.0 q 8 5 16 0\" fill=\"none\" stroke=\"black\" stroke-width=\"0.9\"/>"));
  // The second item stands at X = 8 x 132.5 / 16 + 162 = 228.25, written with ties to even.
  EXPECT_TRUE(has(text, "<ellipse cx=\"228.2\" cy=\"145.0\" rx=\"4.6\" ry=\"3.3\" transform=\"rotate(-20 228.2 145.0)\" "
                        "fill=\"white\" stroke=\"black\" stroke-width=\"1.1\"/>"));
}

TEST(ScoreSvg, RestsByDuration) {
  // W = M + 14 = 124 on the first staff; the rest stands at X = 162.
  struct Case {
    std::uint32_t duration;
    std::vector<std::string> lines;
  };
  // The half and whole rests are the same block in different places: the half rest sits on the
  // middle line, from 120.5 to 124, and the whole rest hangs from the line above, at 117. A
  // sixteenth rest has two blobs and an eighth one. The dot is a smaller circle 7 to the right, at
  // the same height for each dotted rest.
  const Case cases[] = {
      {1,
       {"<circle cx=\"160.0\" cy=\"121.0\" r=\"2\"/>",
        "<line x1=\"164.5\" y1=\"120.0\" x2=\"161.0\" y2=\"131.0\" stroke=\"black\" stroke-width=\"1.2\"/>",
        "<circle cx=\"158.5\" cy=\"126.0\" r=\"2\"/>"}},
      {3, {"<circle cx=\"160.0\" cy=\"121.0\" r=\"2\"/>", "<circle cx=\"169.0\" cy=\"120.5\" r=\"1.3\"/>"}},
      {4, {"<path d=\"M160.0 115.0 l 4 5 l -4 4 l 4 5 q -6 -2 -2 5\" fill=\"none\" stroke=\"black\" stroke-width=\"1.8\"/>"}},
      {12, {"<rect x=\"157.5\" y=\"120.5\" width=\"9\" height=\"3.5\"/>", "<circle cx=\"169.0\" cy=\"120.5\" r=\"1.3\"/>"}},
      {16, {"<rect x=\"157.5\" y=\"117.0\" width=\"9\" height=\"3.5\"/>"}},
  };
  for (const Case& c : cases) {
    const std::string text = one_measure({rest(c.duration)});
    for (const auto& line : c.lines) EXPECT_TRUE(has(text, line)) << c.duration << ": " << line;
  }
  // A dotted eighth rest would give two circles, its blob and its dot, so this count also shows
  // that a plain one has no dot.
  EXPECT_EQ(count(one_measure({rest(2)}), "<circle"), 1u) << "an eighth rest has one blob";
}

TEST(ScoreSvg, ATextOverTheBudgetIsRefused) {
  std::vector<std::uint8_t> all_pitches;
  for (int p = 0; p < 128; ++p) all_pitches.push_back(static_cast<std::uint8_t>(p));
  // The heads number 1,966,080, and about 136 bytes for each would use up the budget. Sharps and
  // ledger lines come on top of the heads, so the text outgrows it.
  const Measure crowded = measure(std::vector<Item>(128, chord(all_pitches, 3, true)));
  const std::vector<Part> parts = {{"P", std::vector<Measure>(120, crowded), false}};
  const auto text = svg(parts, ScoreSetup{"T", "", 4, true});
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error(), "score too large: over 268435456 bytes");
}

TEST(ScoreSvg, ThePageIsWellFormedAndDraws) {
  std::vector<Measure> measures;
  for (int m = 0; m < 6; ++m) {
    // The durations add up to 4 + 2 + 1 + 1 + 8 = 16, a full 4/4 bar, and bring in chords, a
    // sharp, flags, ledger lines and two kinds of rest.
    measures.push_back(measure({chord({60, 64, 67}, 4), chord({61}, 2), chord({72}, 1), rest(1), rest(8)}));
  }
  const std::vector<Part> parts = {{"Keys & Pads", measures, false}, {"Bass", measures, true}};
  const auto text = svg(parts, ScoreSetup{"Page <1>", "Ann", 4, true});
  ASSERT_TRUE(text.has_value());
  const auto path = scratch("page.svg");
  save(path, *text);
  // The ampersand in a part name and the angle brackets in the title would stop the parser if they
  // were left unescaped.
  expect_well_formed(path);
  const Raster page = rasterise(path);
  EXPECT_EQ(page.width, 794);
  // Six measures at four per system give two systems of two staves, and the picture has one pixel
  // per unit of the page.
  EXPECT_EQ(page.height, 2 * (2 * 70 + 40) + 158);
  // The bounds are wide because the exact share of dark pixels depends on the fonts the renderer
  // finds. The lower one catches a blank page, the upper one a page filled with black.
  EXPECT_GT(page.dark_share, 0.01) << "staves and notes are drawn";
  EXPECT_LT(page.dark_share, 0.5) << "on a white page";
}

}  // namespace score_svg_test
