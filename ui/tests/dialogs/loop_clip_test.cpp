// The Loop Clip form: reading a typed length, the parameters of "clip.loop"
// in each way and time format, the copies the strip pictures, and the form
// in the dialog window: an unreadable length keeps "Loop" from confirming,
// a click on a card chooses its way, and "Loop" loops the clip in one step.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/host.h"
#include "davud/ui/dialogs/loop_clip.h"
#include "dialog_frames.h"

namespace loop_clip_test {

namespace dl = davud_ui::dialogs;
using davud_time::format::TimeFormat;
using Json = nlohmann::ordered_json;

// The text splits at bars, stops and spaces and empty pieces fall away, so "1..2" gives 1 and 2. A
// tab or a comma does not separate, and one bad piece makes the whole text unreadable. The largest
// int64 still reads; the 20-digit number would overflow and is refused.
TEST(LoopLength, PiecesBetweenBarsStopsAndSpaces) {
  struct Case {
    const char* text;
    // nullopt means the text cannot be read, an empty vector that it holds no numbers; "+" and
    // "..." show the difference.
    std::optional<std::vector<std::int64_t>> pieces;
  };
  const Case cases[] = {
      {"1.2.240", std::vector<std::int64_t>{1, 2, 240}},
      {"2|1", std::vector<std::int64_t>{2, 1}},
      {"1..2", std::vector<std::int64_t>{1, 2}},
      {" 4 ", std::vector<std::int64_t>{4}},
      {"+3", std::vector<std::int64_t>{3}},
      {"-1", std::vector<std::int64_t>{-1}},
      {"1 2 3 4", std::vector<std::int64_t>{1, 2, 3, 4}},
      {"9223372036854775807", std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::max()}},
      {"", std::vector<std::int64_t>{}},
      {"...", std::vector<std::int64_t>{}},
      {"1.x", std::nullopt},
      {"1\t2", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-3", std::nullopt},
      {"3+", std::nullopt},
      {"1,5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dl::loop_length(c.text), c.pieces) << '"' << c.text << '"';
}

// The opening length of 192001 is no multiple of the 25 samples in a tick, so when loop_params
// gives it back it can only be the stored length itself and not one converted from bars, beats and
// ticks.
dl::ClipLooping form(std::uint8_t mode, std::string text, TimeFormat format, std::int64_t clip_start = 0) {
  dl::ClipLooping out;
  out.loop_mode = mode;
  out.repeat_count = 3;
  out.length_text = std::move(text);
  out.opening_text = "opening";
  out.opening_length = 192001;
  out.clip_start = clip_start;
  out.length_format = format;
  return out;
}

// In mode 1 a musical length counts whole amounts from zero, not a position: 1.2.3 is 1 bar of
// 3840 ticks, 2 beats of 960 and 3 ticks, so 5763 ticks or 144075 samples. Modes 0 and 2 give
// their result without needing the text, here an unreadable "x".
TEST(LoopParams, EachWayAndFormat) {
  // 48 kHz at 120 BPM: a quarter note (960 ticks) is 24000 samples, a tick 25.
  auto common = davud_model::session::Session::create("Loops", 48000);
  auto six_eight = common;
  ASSERT_TRUE(six_eight.tempo.set_meter(0, 6, 8).has_value());
  // 4/4 for the first bar, 3/4 from the second (tick 3840, 2 s).
  auto changing = common;
  // Tick 3840 lies at sample 3840 * 25 = 96000, the clip start given in the case about the meter
  // at the clip's start. One bar there is 3 * 960 = 2880 ticks or 72000 samples, against 96000 for
  // the first bar.
  ASSERT_TRUE(changing.tempo.set_meter(3840, 3, 4).has_value());
  struct Case {
    const char* what;
    const davud_model::session::Session& session;
    dl::ClipLooping form;
    std::optional<Json> params;
  };
  const Case cases[] = {
      {"repeats", common, form(0, "x", TimeFormat::BarsBeats), Json{{"count", 3}}},
      {"fill the gap", common, form(2, "x", TimeFormat::BarsBeats), Json{{"fill", true}}},
      {"untouched text sends the exact opening length", common, form(1, "opening", TimeFormat::BarsBeats),
       Json{{"length", 192001}}},
      {"one bar of 4/4", common, form(1, "1", TimeFormat::BarsBeats), Json{{"length", 96000}}},
      {"bars, beats and ticks", common, form(1, "1.2.3", TimeFormat::BarsBeats), Json{{"length", 5763 * 25}}},
      {"bars written with bars", common, form(1, "1|2|3", TimeFormat::BarsBeats), Json{{"length", 5763 * 25}}},
      {"bars written with spaces", common, form(1, "1 2 3", TimeFormat::BarsBeats), Json{{"length", 5763 * 25}}},
      {"two bars of 6/8", six_eight, form(1, "2", TimeFormat::BarsBeats), Json{{"length", 2 * 6 * 480 * 25}}},
      {"the meter at the clip's start counts", changing, form(1, "1", TimeFormat::BarsBeats, 96000),
       Json{{"length", 3 * 960 * 25}}},
      {"four numbers", common, form(1, "1.2.3.4", TimeFormat::BarsBeats), std::nullopt},
      {"a negative number", common, form(1, "-1", TimeFormat::BarsBeats), std::nullopt},
      {"no length at all", common, form(1, "0", TimeFormat::BarsBeats), std::nullopt},
      {"an empty text", common, form(1, "", TimeFormat::BarsBeats), std::nullopt},
      {"bars past the end of numbers", common, form(1, "9223372036854775807", TimeFormat::BarsBeats), std::nullopt},
      {"seconds", common, form(1, "0:03.000", TimeFormat::MinSecs), Json{{"length", 144000}}},
      {"samples", common, form(1, "48000", TimeFormat::Samples), Json{{"length", 48000}}},
      {"zero samples", common, form(1, "0", TimeFormat::Samples), std::nullopt},
      {"past 2^40 samples", common, form(1, "1099511627777", TimeFormat::Samples), std::nullopt},
      {"text that is no time", common, form(1, "soon", TimeFormat::MinSecs), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dl::loop_params(c.session, c.form), c.params) << c.what;
}

// The blocks share the strip less 16: 200 of 216, 240 of 256. At 2.5 plays a full block is 200 / 3
// and the half one 100 / 3, so about 167 of the 200 is filled. At 13 plays twelve blocks of 240 /
// 12 = 20 are drawn and the label gives the real number. At a width of 40 twelve plays would get
// 24 / 12 = 2 each, and no block is drawn.
TEST(LoopPicture, PlaysBlocksAndLabel) {
  struct Case {
    const char* what;
    std::uint8_t mode;
    std::optional<double> plays;
    float width;
    std::vector<float> block_widths;
    const char* label;
  };
  const Case cases[] = {
      {"two and a half plays: the last block half wide", 1, 2.5, 216.0F, {200.0F / 3, 200.0F / 3, 100.0F / 3}, "2.5\u00D7"},
      {"a whole number of plays", 0, 4.0, 216.0F, {50, 50, 50, 50}, "4\u00D7"},
      {"near enough to a whole number", 1, 3.004, 216.0F, {200.0F / 3.004F, 200.0F / 3.004F, 200.0F / 3.004F}, "3\u00D7"},
      {"more than twelve", 0, 13.0, 256.0F, std::vector<float>(12, 20.0F), "13\u00D7 in all"},
      {"unknown plays draw six", 1, std::nullopt, 216.0F, std::vector<float>(6, 200.0F / 6), ""},
      {"filling the gap", 2, std::nullopt, 216.0F, std::vector<float>(6, 200.0F / 6), "up to the next clip"},
      {"a strip too narrow for any block", 0, 12.0, 40.0F, {}, "12\u00D7"},
  };
  for (const auto& c : cases) {
    const auto picture = dl::loop_picture(c.width, c.mode, c.plays);
    EXPECT_EQ(picture.label, c.label) << c.what;
    ASSERT_EQ(picture.blocks.size(), c.block_widths.size()) << c.what;
    for (std::size_t i = 0; i < c.block_widths.size(); ++i) {
      EXPECT_NEAR(picture.blocks[i].width, c.block_widths[i], 1e-3) << c.what << ", block " << i;
      if (i > 0) { EXPECT_GT(picture.blocks[i].x, picture.blocks[i - 1].x) << c.what; }
    }
  }
  // Filling a gap fades the copies out; the clip itself stays whole.
  const auto fill = dl::loop_picture(216.0F, 2, std::nullopt);
  ASSERT_EQ(fill.blocks.size(), 6U);
  EXPECT_FLOAT_EQ(fill.blocks[0].strength, 1.0F);
  // Strength drops by 0.75 / 6 = 0.125 from block to block: block 1 has 0.875 and block 5, the
  // last, 0.375, so no copy fades out completely.
  EXPECT_FLOAT_EQ(fill.blocks[1].strength, 1.0F - 0.75F / 6);
  EXPECT_FLOAT_EQ(fill.blocks[5].strength, 1.0F - 0.75F * 5 / 6);
  EXPECT_FALSE(fill.blocks[0].ring);
  EXPECT_TRUE(fill.blocks[1].ring);
}

// The clip's own length is a quarter of opening_length, so 4 * 48000 means a clip of 48000, and
// 120000 / 48000 gives 2.5 plays. The length comes from the params passed in, not from the form's
// text "x".
TEST(LoopPlays, CountLengthOverTheClipOrUnknown) {
  auto looping = form(1, "x", TimeFormat::Samples);
  looping.opening_length = 4 * 48000;
  EXPECT_EQ(dl::loop_plays(looping, Json{{"length", 120000}}), 2.5);
  EXPECT_EQ(dl::loop_plays(looping, std::nullopt), std::nullopt);
  // In whole numbers 3 / 4 is 0, and a clip of length 0 could not be divided by; with one sample
  // the result is 7 / 1 = 7.
  looping.opening_length = 3;  // a clip shorter than a sample's quarter counts as one sample
  EXPECT_EQ(dl::loop_plays(looping, Json{{"length", 7}}), 7.0);
  looping.loop_mode = 0;
  EXPECT_EQ(dl::loop_plays(looping, std::nullopt), 3.0);
  // Mode 2 has no number to give even with params at hand, since the copies run up to the next
  // clip.
  looping.loop_mode = 2;
  EXPECT_EQ(dl::loop_plays(looping, Json{{"fill", true}}), std::nullopt);
}

// The form over an engine with one selected clip. The tests change its fields through looping()
// and act on it with click() and key(), then read the result from the session's clips and the undo
// steps.
class LoopDialog : public dialog_frames::DialogFrames {
 protected:
  void SetUp() override {
    DialogFrames::SetUp();
    using namespace davud_model;
    auto& session = app.engine.session_mut();
    auto drums = track::Track::create(TrackId{700}, "Drums", track::TrackKind::Audio, {}, {98, 120, 211});
    drums.clipsets[0].clips.push_back(clip::Clip::audio(ClipId{701}, "Kick", SourceId{1}, 0, 48000, 48000));
    session.tracks.push_back(drums);
    session.edit.selected_clips = {ClipId{701}};
    session.edit.main_counter = TimeFormat::Samples;
  }
  void open() {
    ASSERT_TRUE(app.dialogs->open_for_command(app.core, "clip.loop"));
    // The window finds its size and place over the first frames.
    for (int i = 0; i < 3; ++i) frame();
  }
  // Call this only while the Loop Clip form is pending: the optional is read unchecked, and
  // std::get throws if another dialog is open. A confirm empties pending, so no reference may be
  // kept past it.
  dl::ClipLooping& looping() { return std::get<dl::ClipLooping>(*app.dialogs->pending); }
  std::size_t clips() const { return app.engine.session().tracks.front().clipsets[0].clips.size(); }
};

TEST_F(LoopDialog, AnUnreadableLengthKeepsLoopFromConfirming) {
  open();
  EXPECT_EQ(looping().opening_length, 4 * 48000);
  EXPECT_EQ(looping().clip_start, 48000);
  click("Length: Repeats to fill this length.");
  ASSERT_EQ(looping().loop_mode, 1);
  looping().length_text = "soon";
  key(ImGuiKey_Enter);
  ASSERT_EQ(app.dialogs->open_name(), "clip_looping") << "Enter does nothing while the length cannot be read";
  EXPECT_EQ(clips(), 1U);
  click("Repeats: Plays the clip this many times.");
  ASSERT_EQ(looping().loop_mode, 0) << "a click on the card chooses its way";
  looping().repeat_count = 3;
  // Taken just before Enter, so that only the loop itself counts towards the one step expected.
  const auto before = steps();
  key(ImGuiKey_Enter);
  EXPECT_FALSE(app.dialogs->pending) << app.status;
  EXPECT_EQ(clips(), 3U) << "the clip plays three times: two copies after it";
  EXPECT_EQ(steps(), before + 1);
}

// With the text left as it opened, the stored 192000 samples are sent: 192000 / 48000 is four
// plays, the clip and three copies.
TEST_F(LoopDialog, TheOpeningLengthLoopsFourTimes) {
  open();
  click("Length: Repeats to fill this length.");
  frame();
  EXPECT_EQ(looping().length_text, looping().opening_text);
  key(ImGuiKey_Enter);
  EXPECT_FALSE(app.dialogs->pending) << app.status;
  EXPECT_EQ(clips(), 4U);
}

}  // namespace loop_clip_test
