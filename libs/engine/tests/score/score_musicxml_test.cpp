// The MusicXML writer and the XML escaping: the document line by line, note
// types, ties, chords, sharps, time changes, the size budget, and the file
// as xmllint reads it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/score/musicxml.h"
#include "score_writers_fixture.h"

namespace score_musicxml_test {

using namespace score_writers_fixture;
using davud_engine::score::musicxml;
using davud_engine::score::xml_escape;

// Text is filtered and escaped in one pass over its characters. Tab, line feed and carriage return
// are the control characters XML 1.0 allows, so they stay while the others go. Malformed bytes are
// dropped one at a time: a lead byte C3 followed by a plain "t" loses only itself. Existing
// entities are not recognised, so "&amp;" is escaped again and a text must pass through here only
// once.
TEST(ScoreXmlEscape, DropsWhatXmlForbidsAndEscapesMarkup) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Bass & Drums <live>", "Bass &amp; Drums &lt;live&gt;"},
      {"say \"hi\" it's", "say &quot;hi&quot; it's"},
      {"bell\x07here", "bellhere"},
      {"tab\tline\ncr\r", "tab\tline\ncr\r"},
      {"\x01\x1f", ""},
      {"caf\xC3\xA9 \xE2\x99\xAF \xF0\x9D\x84\x9E", "caf\xC3\xA9 \xE2\x99\xAF \xF0\x9D\x84\x9E"},
      {"not\xEF\xBF\xBE" "char", "notchar"},      // U+FFFE
      {"surrogate\xED\xA0\x80!", "surrogate!"},  // an encoded U+D800
      {"bad\xFF\xC3tail", "badtail"},         // malformed bytes
      {"&amp;", "&amp;amp;"},
  };
  for (const Case& c : cases) EXPECT_EQ(xml_escape(c.in), c.out) << c.in;
}

TEST(ScoreMusicXml, WritesTheWholeDocumentLineByLine) {
  // In `chord` the third argument starts a tie and the fourth ends one. The first part holds a C
  // sharp across the bar line, and the second has a chord of three pitches, so clefs, ties and
  // chord tones all appear in one document.
  const std::vector<Part> parts = {
      {"Bass & Drums <live>",
       {measure({chord({37}, 16, true)}), measure({chord({37}, 4, false, true), rest(12)})},
       true},
      {"Keys", {measure({chord({60, 64, 67}, 6), rest(2), rest(8)}), measure({rest(16)})}, false},
  };
  // The setup is built directly, without the cleaning done when options are stored, so the control
  // character in the title has to be removed by the writer.
  const ScoreSetup setup{"My \x07Song", "Ann", 4, true};
  const auto text = musicxml(parts, setup);
  ASSERT_TRUE(text.has_value());
  // With 4 divisions to a quarter, a duration is simply a count of sixteenths: 16 is a whole note.
  // Chord pitches after the first carry a chord element, without which a reader would place them
  // one after another. The order of elements inside a note is fixed by the format, so moving one
  // breaks the document even if all are present. The second measure has no attributes because
  // nothing changed, and the sharp is written again on the tied note.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
      "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
      "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
      "<score-partwise version=\"4.0\">\n"
      "  <work><work-title>My Song</work-title></work>\n"
      "  <identification>\n"
      "    <creator type=\"composer\">Ann</creator>\n"
      "    <encoding><software>DAVUD FREE</software></encoding>\n"
      "  </identification>\n"
      "  <part-list>\n"
      "    <score-part id=\"P1\"><part-name>Bass &amp; Drums &lt;live&gt;</part-name></score-part>\n"
      "    <score-part id=\"P2\"><part-name>Keys</part-name></score-part>\n"
      "  </part-list>\n"
      "  <part id=\"P1\">\n"
      "    <measure number=\"1\">\n"
      "      <attributes><divisions>4</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
      "<beat-type>4</beat-type></time><clef><sign>F</sign><line>4</line></clef></attributes>\n"
      "      <note><pitch><step>C</step><alter>1</alter><octave>2</octave></pitch><duration>16</duration>"
      "<tie type=\"start\"/><voice>1</voice><type>whole</type><accidental>sharp</accidental>"
      "<notations><tied type=\"start\"/></notations></note>\n"
      "    </measure>\n"
      "    <measure number=\"2\">\n"
      "      <note><pitch><step>C</step><alter>1</alter><octave>2</octave></pitch><duration>4</duration>"
      "<tie type=\"stop\"/><voice>1</voice><type>quarter</type><accidental>sharp</accidental>"
      "<notations><tied type=\"stop\"/></notations></note>\n"
      "      <note><rest/><duration>12</duration><voice>1</voice><type>half</type><dot/></note>\n"
      "    </measure>\n"
      "  </part>\n"
      "  <part id=\"P2\">\n"
      "    <measure number=\"1\">\n"
      "      <attributes><divisions>4</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
      "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>\n"
      "      <note><pitch><step>C</step><octave>4</octave></pitch><duration>6</duration><voice>1</voice>"
      "<type>quarter</type><dot/></note>\n"
      "      <note><chord/><pitch><step>E</step><octave>4</octave></pitch><duration>6</duration><voice>1</voice>"
      "<type>quarter</type><dot/></note>\n"
      "      <note><chord/><pitch><step>G</step><octave>4</octave></pitch><duration>6</duration><voice>1</voice>"
      "<type>quarter</type><dot/></note>\n"
      "      <note><rest/><duration>2</duration><voice>1</voice><type>eighth</type></note>\n"
      "      <note><rest/><duration>8</duration><voice>1</voice><type>half</type></note>\n"
      "    </measure>\n"
      "    <measure number=\"2\">\n"
      "      <note><rest/><duration>16</duration><voice>1</voice><type>whole</type></note>\n"
      "    </measure>\n"
      "  </part>\n"
      "</score-partwise>\n";
  EXPECT_EQ(*text, expected);
  // The comparison above only proves that the text equals the expected one; an XML parser also
  // shows that the expected text is well formed.
  const auto path = scratch("whole.musicxml");
  save(path, *text);
  expect_well_formed(path);
}

TEST(ScoreMusicXml, NoteTypesByDuration) {
  struct Case {
    std::uint32_t duration;
    std::string type;
  };
  // Only 3, 6 and 12 take a dot. A length that is no single note value, such as 5, falls back to a
  // 16th type while its duration is still written as 5, so the time in the measure stays right.
  const Case cases[] = {{1, "<type>16th</type>"},          {2, "<type>eighth</type>"},
                        {3, "<type>eighth</type><dot/>"},  {4, "<type>quarter</type>"},
                        {6, "<type>quarter</type><dot/>"}, {8, "<type>half</type>"},
                        {12, "<type>half</type><dot/>"},   {16, "<type>whole</type>"},
                        {5, "<type>16th</type>"}};
  for (const Case& c : cases) {
    const std::vector<Part> parts = {{"P", {measure({rest(c.duration)})}, false}};
    const auto text = musicxml(parts, ScoreSetup{"T", "", 4, true});
    ASSERT_TRUE(text.has_value());
    // Searching for the whole line, indentation and line end included, also shows that an undotted
    // type has no dot behind it.
    const std::string line = "      <note><rest/><duration>" + std::to_string(c.duration) +
                             "</duration><voice>1</voice>" + c.type + "</note>\n";
    EXPECT_NE(text->find(line), std::string::npos) << c.duration << "\n" << *text;
  }
}

TEST(ScoreMusicXml, EmptyComposerLeavesOnlyTheEncodingInTheIdentification) {
  const std::vector<Part> parts = {{"P", {measure({rest(16)})}, false}};
  const auto text = musicxml(parts, ScoreSetup{"T", "", 4, true});
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("  <identification>\n    <encoding><software>DAVUD FREE</software></encoding>\n"
                       "  </identification>\n"),
            std::string::npos);
  // An empty composer omits the element altogether; an empty creator element would be found by
  // this count.
  EXPECT_EQ(count(*text, "creator"), 0u);
}

TEST(ScoreMusicXml, TimeChangesWriteAnAttributesLineWithOnlyTheTime) {
  // Four measures of 4/4, two of 3/4 and one of 6/16. A writer that compares each signature with
  // the one before writes attributes at measures 1, 5 and 7; the repeated 3/4 must add none.
  std::vector<Measure> measures(4, measure({rest(16)}));
  measures.push_back(measure({rest(12)}, 3, 4));
  measures.push_back(measure({rest(12)}, 3, 4));
  measures.push_back(measure({rest(6)}, 6, 16));
  const std::vector<Part> parts = {{"P", measures, false}};
  const auto text = musicxml(parts, ScoreSetup{"T", "", 4, true});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(count(*text, "<attributes>"), 3u) << "measures 1, 5 and 7";
  EXPECT_NE(text->find("    <measure number=\"5\">\n"
                       "      <attributes><time><beats>3</beats><beat-type>4</beat-type></time></attributes>\n"),
            std::string::npos);
  // Measure 6 goes straight from its opening tag to a note, since it keeps the signature of
  // measure 5.
  EXPECT_NE(text->find("    <measure number=\"6\">\n      <note>"), std::string::npos);
  EXPECT_NE(text->find("    <measure number=\"7\">\n"
                       "      <attributes><time><beats>6</beats><beat-type>16</beat-type></time></attributes>\n"),
            std::string::npos);
}

TEST(ScoreMusicXml, TiesOnEveryPitchOfAChordBothWays) {
  const std::vector<Part> parts = {{"P", {measure({chord({60, 66}, 4, true, true), rest(12)})}, false}};
  const auto text = musicxml(parts, ScoreSetup{"T", "", 4, true});
  ASSERT_TRUE(text.has_value());
  // This is the second pitch of the chord, F sharp, as the chord element shows. When a note both
  // ends and starts a tie, the stop is written before the start, in the sounding ties and in the
  // drawn ones alike.
  EXPECT_NE(text->find("<note><chord/><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch>"
                       "<duration>4</duration><tie type=\"stop\"/><tie type=\"start\"/><voice>1</voice>"
                       "<type>quarter</type><accidental>sharp</accidental><notations><tied type=\"stop\"/>"
                       "<tied type=\"start\"/></notations></note>\n"),
            std::string::npos)
      << *text;
  // One pair for each of the two pitches. The drawn ties use another element name, `tied`, and so
  // are not counted here.
  EXPECT_EQ(count(*text, "<tie type=\"stop\"/><tie type=\"start\"/>"), 2u);
}

// A model far larger than the budget: the writers stop with the message.
std::vector<Part> oversized_parts() {
  std::vector<std::uint8_t> all_pitches;
  for (int p = 0; p < 128; ++p) all_pitches.push_back(static_cast<std::uint8_t>(p));
  // 128 pitches in 128 items over 120 measures make 1,966,080 notes. The budget allows about 136
  // bytes for each, and a note line with ties both ways takes more than 200, so the limit is
  // passed well before the last measure.
  const Measure crowded = measure(std::vector<Item>(128, chord(all_pitches, 1, true, true)));
  return {{"P", std::vector<Measure>(120, crowded), false}};
}

TEST(ScoreMusicXml, ATextOverTheBudgetIsRefused) {
  const auto text = musicxml(oversized_parts(), ScoreSetup{"T", "", 4, true});
  ASSERT_FALSE(text.has_value());
  // The limit is 256 MiB, and the message gives it in bytes. The SVG writer must fail with the
  // same text, so a change to either has to keep the two alike.
  EXPECT_EQ(text.error(), "score too large: over 268435456 bytes");
}

}  // namespace score_musicxml_test
