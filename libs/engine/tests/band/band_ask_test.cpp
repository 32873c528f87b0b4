// band.ask through Engine::execute: what a request changes, who plays, and
// the reply.

#include <gtest/gtest.h>

#include "band_fixture.h"

namespace band_test {
namespace band_ask_test_detail {

// The 2000-character limit applies after trimming: 2001 letters are refused, while 2000 letters
// with two spaces at each end, 2004 in all, pass. Blank text and a number get the same error as a
// missing `text`.
TEST_F(BandTest, AskRefusesEmptyAndOverlongRequests) {
  EXPECT_EQ(fails("band.ask", Json::object()), "bad parameters for `band.ask`: `text` required");
  EXPECT_EQ(fails("band.ask", {{"text", "   "}}), "bad parameters for `band.ask`: `text` required");
  EXPECT_EQ(fails("band.ask", {{"text", 5}}), "bad parameters for `band.ask`: `text` required");
  EXPECT_EQ(fails("band.ask", {{"text", std::string(2001, 'x')}}),
            "bad parameters for `band.ask`: the request is too long");
  auto ok = run("band.ask", {{"text", "  " + std::string(2000, 'x') + "  "}});
  EXPECT_TRUE(ok["nothing"]);
  // At most the accepted request may have left a step; the four refused ones must leave none.
  EXPECT_TRUE(engine.undo_history().size() <= 1);
}

TEST_F(BandTest, AskNothingUnderstoodPlaysANewTakeOfEveryone) {
  EXPECT_EQ(run("band.ask", {{"text", "hello"}})["played"], Json::array());
  run("band.drummer");
  run("band.keys");
  auto reply = run("band.ask", {{"text", "hello"}});
  EXPECT_TRUE(reply["nothing"]);
  EXPECT_EQ(reply["played"], Json::array({"Drums", "Keys"}));
  // Adding a musician already plays take 1, so the request that was not understood makes take 2.
  EXPECT_EQ(musician(0).takes, 2U);
  EXPECT_TRUE(reply["bars"].is_null());
}

TEST_F(BandTest, AskAddsOnceAndTouchesOnlyTheNamedRole) {
  run("band.drummer");
  auto reply = run("band.ask", {{"text", "add a walking bass"}});
  EXPECT_EQ(reply["added"], Json::array({"Bass"}));
  // Index 0 is the drummer and index 1 the bass this request added, so the word must land on the
  // new part alone.
  EXPECT_EQ(musician(1).touches, std::vector<std::string>{"walking"});
  EXPECT_TRUE(musician(0).touches.empty());
  EXPECT_EQ(run("band.ask", {{"text", "add a walking bass"}})["added"], Json::array());
  EXPECT_EQ(band().musicians.size(), 2U);
}

TEST_F(BandTest, AskStyleChangesTheSongAndReplaysAll) {
  run("band.drummer");
  // Chords are set first so that the style change has something to clear.
  run("band.setup", {{"chords", "C F"}});
  auto reply = run("band.ask", {{"text", "switch to bossa nova style"}});
  EXPECT_EQ(band().style, "bossa");
  EXPECT_EQ(band().swing, 50.0F);
  EXPECT_EQ(band().chords, "");
  EXPECT_EQ(reply["played"], Json::array({"Drums"}));
  EXPECT_EQ(musician(0).takes, 1U);  // no new take
}

// A fill word counts its bar from the song's first bar, so a song that starts
// later in the session gets its fill where the request put it.
TEST_F(BandTest, AskFillBarCountsFromTheSongsFirstBar) {
  run("band.setup", {{"start_bar", 5}});
  run("band.drummer");
  run("band.keys");
  auto reply = run("band.ask", {{"text", "add a fill before bar 9"}});
  // Bar 9 of a song starting at bar 5 is its bar 9 - 5 + 1 = 5, and the fill goes in the bar
  // before it, 4.
  EXPECT_EQ(musician(0).touches, std::vector<std::string>{"fill:4"});
  EXPECT_TRUE(musician(1).touches.empty());
  EXPECT_EQ(reply["played"], Json::array({"Drums"}));
  run("band.ask", {{"text", "a fill before bar 3"}});  // before the song: no fill word
  EXPECT_EQ(musician(0).touches, std::vector<std::string>{"fill:4"});
}

TEST_F(BandTest, AskBarsWindowAndComingIn) {
  run("band.setup", {{"bars", 12}});
  run("band.drummer");
  run("band.bassist");
  auto reply = run("band.ask", {{"text", "simpler drums in bars 9 to 16"}});
  // A range given in full is reported as asked, even past the 12 bars of the song. The open range
  // below ends at the song's last bar, 12.
  EXPECT_EQ(reply["bars"], Json::array({9, 16}));
  EXPECT_EQ(reply["played"], Json::array({"Drums"}));
  EXPECT_FLOAT_EQ(musician(0).complexity, 0.25F);
  auto open = run("band.ask", {{"text", "from bar 5 mute the bass"}});
  EXPECT_EQ(open["bars"], Json::array({5, 12}));
  EXPECT_EQ(musician(1).rests, (std::vector<davud_model::band::BarRange>{{5, 12}}));
  run("band.ask", {{"text", "drums enter at bar 5"}});
  // Coming in at bar 5 is stored as a rest over the bars before it, 1 to 4.
  EXPECT_EQ(musician(0).rests, (std::vector<davud_model::band::BarRange>{{1, 4}}));
  run("band.ask", {{"text", "mute the bass"}});
  // Muting without naming bars leaves the rest from bar 5 to 12 as it was.
  EXPECT_EQ(musician(1).rests, (std::vector<davud_model::band::BarRange>{{5, 12}}));
}

TEST_F(BandTest, AskOctaveStaysWithinTwoAndSkipsDrums) {
  run("band.drummer");
  run("band.keys");
  run("band.set", {{"musician", 2}, {"touch", "octave:2"}});
  // The keys already sit at the upper limit of 2, so the request must neither go to 3 nor add a
  // second octave word.
  run("band.ask", {{"text", "an octave up"}});
  EXPECT_EQ(musician(1).touches, std::vector<std::string>{"octave:2"});
  EXPECT_TRUE(musician(0).touches.empty());
}

}  // namespace band_ask_test_detail
}  // namespace band_test
