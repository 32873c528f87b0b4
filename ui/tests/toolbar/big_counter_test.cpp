// The Large Time Display's sizes and texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/ui/sound_app/playback.h"
#include "davud/ui/panels/transport/big_counter.h"
#include "davud/ui/sound_app.h"

namespace big_counter_test {

namespace lt = davud_ui::panels::transport;
using davud_time::format::TimeFormat;
using davud_ui::SoundApp;

// The expected values fit a band of a fifth of the face's height, kept within 18 to 44, and digits
// that are the smaller of 0.72 of the height left and (width - 36) / (characters * 0.62), kept
// within 18 to 400. For 600 x 150 with 9 characters the band is 30; the height gives 120 * 0.72 =
// 86.4 and the width 564 / 5.58 = 101.1, so the height wins.
TEST(BigCounterSizes, DigitsFollowTheTighterOfHeightAndWidth) {
  struct Case {
    lt::Rect face;
    std::size_t characters;
    float band;
    float digits;
  };
  const std::vector<Case> cases = {
      {{0, 0, 600, 150}, 9, 30.0F, 86.4F},                        // the height limits
      {{0, 0, 600, 400}, 9, 44.0F, (600.0F - 36.0F) / (9 * 0.62F)},  // the width limits
      {{0, 0, 100, 60}, 12, 18.0F, 18.0F},                        // a tiny face keeps its floors
      {{0, 0, 600, 150}, 3, 30.0F, 86.4F},                        // three characters count as six
      {{0, 0, 300, 150}, 3, 30.0F, (300.0F - 36.0F) / (6 * 0.62F)},
      {{0, 0, 4000, 3000}, 6, 44.0F, 400.0F},
  };
  for (const auto& c : cases) {
    const lt::FaceSizes s = lt::face_sizes(c.face, c.characters);
    EXPECT_FLOAT_EQ(s.band, c.band) << c.face.width() << "x" << c.face.height();
    // The band lies along the bottom edge, so the split is measured up from there.
    EXPECT_FLOAT_EQ(s.split, c.face.bottom - c.band);
    EXPECT_NEAR(s.digits, c.digits, 1e-3F) << c.face.width() << "x" << c.face.height() << " " << c.characters;
  }
}

TEST(BigCounterTexts, SecondLineLabelTempoAndStatus) {
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  struct Case {
    TimeFormat main;
    TimeFormat second;
    std::string label;
  };
  // Bars and beats pair with minutes and seconds; the other main formats all get bars and beats as
  // their second line.
  const std::vector<Case> cases = {{TimeFormat::BarsBeats, TimeFormat::MinSecs, "BARS & BEATS"},
                                   {TimeFormat::MinSecs, TimeFormat::BarsBeats, "TIME"},
                                   {TimeFormat::Timecode, TimeFormat::BarsBeats, "TIMECODE"},
                                   {TimeFormat::FeetFrames, TimeFormat::BarsBeats, "FILM FEET"},
                                   {TimeFormat::Samples, TimeFormat::BarsBeats, "SAMPLES"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(app.run("view.main_counter", {{"format", std::string(davud_time::format::id(c.main))}}).has_value());
    const lt::FaceTexts t = lt::face_texts(app.core);
    const auto& s = app.engine.session();
    // Compared with the session's own formatting of the selection start, so this checks which
    // position and format are chosen, not how they are spelled.
    EXPECT_EQ(t.main, s.format_position(s.edit.selection.start, c.main));
    EXPECT_EQ(t.second, s.format_position(s.edit.selection.start, c.second));
    EXPECT_EQ(t.label, c.label);
    EXPECT_EQ(t.tempo, "120.00 BPM");
    EXPECT_EQ(t.meter, "4/4");
    EXPECT_EQ(t.status, "STOP");
  }
  ASSERT_TRUE(app.run("transport.play", nlohmann::ordered_json::object()).has_value());
  // The play command's request is carried out here, before the status is read.
  davud_ui::app::playback::carry_out_requests(app.stage);
  EXPECT_EQ(lt::face_texts(app.core).status, "PLAY");
  // Set while playback is already started, so this also shows that REC takes precedence over PLAY.
  app.engine.transport().recording = true;
  EXPECT_EQ(lt::face_texts(app.core).status, "REC");
}

TEST(BigCounterTexts, RecordingTintsTheDigits) {
  // Both results fit a 45 % step towards the second colour, rounded: red goes 232 + 0.45 * 23 =
  // 242.35, giving 242.
  EXPECT_EQ(lt::recording_tint({232, 236, 248, 255}, {255, 64, 64, 255}), (davud_kit::ui::Color{242, 159, 165, 255}));
  EXPECT_EQ(lt::recording_tint({18, 108, 40, 255}, {195, 42, 35, 255}), (davud_kit::ui::Color{98, 78, 38, 255}));
}

}  // namespace big_counter_test
