// band.heard: corrections of the heard chords, bar by bar.

#include <gtest/gtest.h>

#include "band_fixture.h"

namespace band_test {
namespace band_heard_test_detail {

class BandHeard : public BandTest {
 protected:
  // Stands in for an analysis by writing its result straight into the session. It claims 8 bars,
  // all of them sure, whatever `chords` holds.
  void listened(const char* chords, const char* key = "A minor") {
    auto& f = engine.session_mut().band.following;
    f.on = true;
    f.key = key;
    f.chords = chords;
    f.bars = 8;
    f.sure = 8;
  }
};

TEST_F(BandHeard, RefusesBeforeListeningAndBadBars) {
  // Nothing has been listened to yet, and that is reported before the bar is looked at.
  EXPECT_EQ(fails("band.heard", {{"bar", 1}}),
            "bad parameters for `band.heard`: the band has not listened to the session yet: analyze it first");
  listened("Am | Dm | Em | Am | F | G | C | E");
  EXPECT_EQ(fails("band.heard", {{"bar", 0}}), "bad parameters for `band.heard`: `bar` must be a bar of the song, 1 to 8");
  EXPECT_EQ(fails("band.heard", {{"bar", 9}}), "bad parameters for `band.heard`: `bar` must be a bar of the song, 1 to 8");
  EXPECT_EQ(fails("band.heard", {{"chords", "Am"}}), "bad parameters for `band.heard`: `bar` says which bar");
  // Each of the five chords can be read alone; it is the number of them in one bar that is
  // refused.
  EXPECT_EQ(fails("band.heard", {{"bar", 3}, {"chords", "Am C Dm Em G"}}),
            "bad parameters for `band.heard`: `Am C Dm Em G` has a chord the band cannot read");
  EXPECT_EQ(fails("band.heard", {{"key", "nothing"}}), "bad parameters for `band.heard`: `nothing` is not a key");
  run("band.heard", {{"bar", 8}, {"chords", "E7"}});
}

TEST_F(BandHeard, ChordsRemoveAndMove) {
  listened("Am | Dm | Em | Am | F | G | C | E");
  auto reply = run("band.heard", {{"bar", 3}, {"chords", "Am7 D7"}});
  EXPECT_TRUE(reply["changed"]);
  EXPECT_EQ(reply["chords"], "Am | Dm | Am7 D7 | Am | F | G | C | E");
  run("band.heard", {{"bar", 4}, {"remove", true}});
  // An emptied bar carries on with the last chord of the bar before it, here D7 and not the whole
  // "Am7 D7". It no longer counts as sure, so 8 falls to 7.
  EXPECT_EQ(band().following.chords, "Am | Dm | Am7 D7 | D7 | F | G | C | E");
  EXPECT_EQ(band().following.sure, 7U);
  EXPECT_FALSE(band().following.own[3]);
  // Bar 1 has no bar before it, so it takes the chord of the bar after it.
  run("band.heard", {{"bar", 1}, {"remove", true}});
  EXPECT_EQ(band().following.chords, "Dm | Dm | Am7 D7 | D7 | F | G | C | E");
  run("band.heard", {{"bar", 2}, {"to", 5}});
  EXPECT_EQ(band().following.chords, "Dm | Am7 D7 | D7 | F | Dm | G | C | E");
  // Moving bar 2 to 5 shifts bars 3 to 5 one place earlier, and each flag travels with its bar:
  // the false of the removed bar 4 is now at index 2.
  EXPECT_EQ(band().following.own, (std::vector<bool>{false, true, false, true, true, true, true, true}));
}

TEST_F(BandHeard, OneBarJoinsWithPlusAndKeyRespells) {
  listened("C G", "C major");
  engine.session_mut().band.following.chords = "C G |";
  run("band.heard", {{"bar", 1}, {"chords", "A#+F"}});
  EXPECT_EQ(band().following.chords, "A#+F");
  // The new key changes only the spelling, A# to Bb, and with `play` false the reply has no
  // `played` at all.
  auto reply = run("band.heard", {{"key", "F major"}, {"play", false}});
  EXPECT_EQ(reply["key"], "F major");
  EXPECT_EQ(reply["chords"], "Bb+F");
  EXPECT_FALSE(reply.contains("played"));
}

}  // namespace band_heard_test_detail
}  // namespace band_test
