// The editor's texts and drawing arithmetic (time format, ruler steps, fade
// preview curve, status line, cut notice), and whole frames of the editor on
// the windowless toolkit, driven through the toolkit's event queue.

#include "davud/ui/audio_editor/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "../fake_window.h"
#include "../imgui_null_frame.h"
#include "davud/ui/audio_editor/keys.h"
#include "davud/ui/audio_editor/window.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/frame/hosts.h"
#include "editor_fixture.h"

namespace drawing_test {

namespace ae = davud_ui::audio_editor;
using editor_fixture::EditorTest;
using editor_fixture::Json;
using editor_fixture::kEdited;
using editor_fixture::kLength;
using editor_fixture::kStart;

TEST(TimeText, MinutesAndZeroPaddedSeconds) {
  struct Case {
    std::int64_t position;
    std::uint32_t rate;
    const char* text;
  };
  // 3,000,000 samples at 48 kHz are 62.5 s, hence "1:02.500". Positions before zero show as zero,
  // and minutes carry on past nine without padding.
  for (const Case c : {Case{0, 48'000, "0:00.000"}, Case{-500, 48'000, "0:00.000"}, Case{3'000'000, 48'000, "1:02.500"},
                       Case{3'024'000, 48'000, "1:03.000"}, Case{44'100 * 61 + 441, 44'100, "1:01.010"},
                       Case{48'000 * 600, 48'000, "10:00.000"}}) {
    EXPECT_EQ(ae::time_text(c.position, c.rate), c.text) << c.position;
  }
}

TEST(RulerSteps, FirstStepNinetyPointsWide) {
  struct Case {
    double spp;
    double step;
  };
  // At 48 kHz a step is step * 48000 / spp points wide.
  for (const Case c : {Case{0.05, 0.001}, Case{0.5, 0.001}, Case{0.6, 0.005}, Case{2.6, 0.005}, Case{2.7, 0.01},
                       Case{50.0, 0.1}, Case{100.0, 0.25}, Case{1'000.0, 2.0}, Case{100'000.0, 300.0},
                       Case{200'000.0, 600.0}}) {
    EXPECT_DOUBLE_EQ(ae::ruler_step(48'000, c.spp), c.step) << c.spp;
  }
}

TEST(RulerTicks, StartBeforeTheLeftEdgeAndStopPastTheRight) {
  // 100 samples a point at 48 kHz: a 0.25 s step, 120 points apart.
  const ae::View view{std::nullopt, 100.0, 30'000};
  const auto ticks = ae::ruler_ticks(view, 12.0F, 500.0F, 48'000);
  // The view starts at 30,000 and steps are 12,000 samples, so the first tick is at 24,000, 60
  // points left of the edge. The fifth is at 72,000, x 432; the next would land at 552 and is left
  // out.
  ASSERT_EQ(ticks.size(), 5U);
  EXPECT_EQ(ticks[0].sample, 24'000);
  EXPECT_FLOAT_EQ(ticks[0].x, 12.0F - 60.0F);
  EXPECT_EQ(ticks[4].sample, 72'000);
  EXPECT_FLOAT_EQ(ticks[4].x, 432.0F);
  // Before the session start the ticks count on below zero.
  const auto early = ae::ruler_ticks(ae::View{std::nullopt, 100.0, -30'000}, 0.0F, 100.0F, 48'000);
  ASSERT_FALSE(early.empty());
  // Rounding goes down and not towards zero: -30,000 gives -36,000. Rounding to -24,000 would put
  // the first tick inside the area and leave the stretch before it bare.
  EXPECT_EQ(early[0].sample, -36'000);
  EXPECT_EQ(ae::time_text(early[0].sample, 48'000), "0:00.000");
}

TEST(FadePreviewCurve, BendIsTheExponent) {
  struct Case {
    bool fade_in;
    float bend;
    int index;
    float y;
  };
  // Over top 0 and bottom 100: y = 100 - 100 * u^(2^(-2 bend)).
  const Case cases[] = {
      {true, 0.0F, 24, 50.0F},  {true, 1.0F, 24, 100.0F - 100.0F * std::pow(0.5F, 0.25F)},
      {true, -1.0F, 24, 100.0F - 100.0F * std::pow(0.5F, 4.0F)},
      {false, 0.0F, 12, 25.0F}, {true, 5.0F, 24, 100.0F - 100.0F * std::pow(0.5F, 0.25F)},
      {true, 0.0F, 0, 100.0F},  {true, 0.0F, 48, 0.0F}, {false, 0.0F, 0, 0.0F},
  };
  // The curve is 48 points wide in 48 steps, so an index is also its distance from x 10 and index
  // 24 is u = 0.5. A fade out runs u backwards: index 12 is u = 0.75 and y 25. A bend of 5 is held
  // at 1, giving the exponent 0.25.
  for (const Case& c : cases) {
    const auto points = ae::fade_curve(c.fade_in, c.bend, 10.0F, 58.0F, 0.0F, 100.0F);
    EXPECT_FLOAT_EQ(points[static_cast<std::size_t>(c.index)][0], 10.0F + static_cast<float>(c.index));
    EXPECT_NEAR(points[static_cast<std::size_t>(c.index)][1], c.y, 1e-4) << c.fade_in << " " << c.bend;
  }
}

class Texts : public EditorTest {};

// Samples turn into session time: 12,000 into the clip is a quarter of a second, and the clip
// starts at one second, so the text says 0:01.250.
TEST_F(Texts, StatusLineShowsTheSelectionOrTheCursor) {
  const ae::OpenClip open{track(0), *clip(kEdited)};
  select(kStart + 12'000, kStart + 36'000);
  EXPECT_EQ(ae::status_text(app.engine.session(), open), "Selection 0:01.250 to 0:01.750  (0.500 s)");
  select(kStart + 24'000, kStart + 24'000);
  EXPECT_EQ(ae::status_text(app.engine.session(), open), "Cursor 0:01.500   |   Clip 0:01.000 to 0:02.000");
  // A cursor outside the clip is shown at the clip's nearest edge, here its start at one second.
  select(0, 0);
  EXPECT_EQ(ae::status_text(app.engine.session(), open), "Cursor 0:01.000   |   Clip 0:01.000 to 0:02.000");
  // This selection lies inside the clip's time but on another track, so it does not count as a
  // selection of the clip and the cursor text returns.
  select(kStart + 24'000, kStart + 36'000, {1});
  EXPECT_EQ(ae::status_text(app.engine.session(), open), "Cursor 0:01.000   |   Clip 0:01.000 to 0:02.000");
  // Seconds left are rounded up: 4.2 shows as 5, so the count does not reach 0 while time remains.
  EXPECT_EQ(ae::cut_notice_text(4.2),
            "Heads-up: cutting removes time from this audio. Everything after the cut now plays earlier and may fall "
            "out of sync with the other tracks.   5");
  // In another language the words change and the values stay.
  davud_ui::i18n::CURRENT.store(static_cast<std::uint8_t>(davud_ui::i18n::Lang::De));
  EXPECT_EQ(ae::status_text(app.engine.session(), open), "Cursor 0:01.000   |   Clip 0:01.000 bis 0:02.000");
  select(kStart + 12'000, kStart + 36'000);
  EXPECT_EQ(ae::status_text(app.engine.session(), open), "Auswahl 0:01.250 bis 0:01.750  (0.500 s)");
  davud_ui::i18n::CURRENT.store(static_cast<std::uint8_t>(davud_ui::i18n::Lang::Ru));
  EXPECT_EQ(ae::status_text(app.engine.session(), open), "Выделение с 0:01.250 по 0:01.750  (0.500 с)");
  // The language is shared by the whole program, so it has to be put back or later tests would
  // read Russian texts. The checks above are EXPECTs, which let the test run on to this line even
  // when one fails.
  davud_ui::i18n::CURRENT.store(0);
}

// Whole frames of the editor over a 1200 × 800 window without decoration:
// the waveform area spans x 12..1188 and y 122..762.
class Frames : public EditorTest {
 protected:
  Frames() {
    frames.io().DisplaySize = ImVec2(1200.0F, 800.0F);
    ae::open(app.core, kEdited);
  }
  // Draws one whole frame: the input callback feeds the event queue and the editor is drawn into a
  // window that fills the display. With no clip open the window stays empty, so frames can go on
  // after the editor closes.
  void frame(const std::function<void()>& input = {}) {
    frames.frame(input, {}, [this] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1200.0F, 800.0F));
      // The padding must be zero when Begin runs, or the editor's area would shift and the fixed
      // coordinates in these tests would miss. It is popped right after so that the editor draws
      // with its normal style.
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      ImGui::Begin("##main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      ImGui::PopStyleVar();
      if (app.state.audio_editor_clip) ae::show(app.core, davud_ui::frame::audio_editor_host(app), window);
      ImGui::End();
    });
  }
  // Every move and every button change gets a frame of its own, so the editor sees press, movement
  // and release one after another.
  void move(float x, float y) {
    frame([&] { frames.io().AddMousePosEvent(x, y); });
  }
  void button(bool down) {
    frame([&] { frames.io().AddMouseButtonEvent(0, down); });
  }
  // Passes through the midpoint so that the button is held over more than one movement, and ends
  // with a further frame for what the release sets off.
  void drag(float x0, float y0, float x1, float y1) {
    move(x0, y0);
    button(true);
    move((x0 + x1) / 2.0F, (y0 + y1) / 2.0F);
    move(x1, y1);
    button(false);
    frame();
  }
  // Reads the view back from the toolkit's memory and takes it as present, so the tests draw a
  // frame before they ask.
  ae::View view() { return *ae::load_view(davud_ui::docking::kit_context(app.core).memory(), kEdited); }
  // Turns a window x into a session sample as the editor does, with 12 as the left edge, and holds
  // it within the clip, since selections and fades end at its borders.
  std::int64_t sample_at(float x) { return ae::clamp_to(ae::sample_at(view(), 12.0F, x), {kStart, kStart + kLength}); }

  davud_ui::testing::NullFrames frames;
  davud_ui::testing::FakeWindow window;
};

TEST_F(Frames, TheDefaultViewFitsTheClipAndAMidiClipClosesSilently) {
  frame();
  const ae::View first = view();
  // The area is 1176 points wide and 10 stay free on each side: 48,000 samples over 1156 points
  // are about 41.5 a point, and the left edge lies 415 samples before the clip.
  EXPECT_DOUBLE_EQ(first.samples_per_point, static_cast<double>(kLength) / (1176.0 - 20.0));
  EXPECT_EQ(first.left_sample, kStart - ae::saturating_trunc(10.0 * first.samples_per_point));
  ae::open(app.core, editor_fixture::kNotes);
  // Opening a MIDI clip is accepted at first; it is the next drawn frame that clears the open
  // clip.
  frame();
  EXPECT_FALSE(app.state.audio_editor_clip);
}

TEST_F(Frames, DraggingSelectsOnTheClipsTrack) {
  frame();
  // The pointer also moves 20 points down, which must not affect the selection.
  drag(300.0F, 400.0F, 600.0F, 420.0F);
  const auto& edit = app.engine.session().edit;
  EXPECT_EQ(edit.selection.start, sample_at(300.0F));
  EXPECT_EQ(edit.selection.end, sample_at(600.0F));
  EXPECT_EQ(edit.selected_tracks, std::vector<davud_model::TrackId>{track(0)});
  EXPECT_FALSE(view().anchor) << "released";
  // Then Delete through the editor's keys cuts exactly that.
  const auto length = sample_at(600.0F) - sample_at(300.0F);
  // The key is given to the editor directly, without a frame. The clip must become shorter by
  // exactly the selected samples.
  EXPECT_TRUE(ae::take_key(app.core, davud_ui::frame::audio_editor_host(app), davud_ui::shortcuts::Key::Delete, {}));
  EXPECT_EQ(clip(kEdited)->length, kLength - length);
  EXPECT_EQ(app.engine.undo_list().back().label.empty(), false);
}

TEST_F(Frames, CtrlWheelZoomsAroundThePointerAndAPlainWheelScrolls) {
  frame();
  move(600.0F, 400.0F);
  const ae::View before = view();
  // Noted before the zoom, as the sample under the pointer is the point that has to stay in place.
  const auto under = ae::sample_at(before, 12.0F, 600.0F);
  frame([&] {
    frames.io().AddKeyEvent(ImGuiMod_Ctrl, true);
    frames.io().AddMouseWheelEvent(0.0F, 1.0F);
  });
  // Ctrl is released in a separate frame, otherwise the next wheel step would zoom again instead
  // of scrolling.
  frame([&] { frames.io().AddKeyEvent(ImGuiMod_Ctrl, false); });
  const ae::View zoomed = view();
  // One wheel step up multiplies the samples a point by exp(-0.16), about 0.85, so fewer samples
  // fill the same width.
  EXPECT_NEAR(zoomed.samples_per_point, before.samples_per_point * std::exp(-0.16), 1e-9);
  // One sample of play is allowed because the left edge is stored as a whole sample.
  EXPECT_NEAR(static_cast<double>(ae::sample_at(zoomed, 12.0F, 600.0F)), static_cast<double>(under), 1.0);
  frame([&] { frames.io().AddMouseWheelEvent(0.0F, -1.0F); });
  // A step down moves the view 40 points to the right, converted to samples at the present zoom;
  // the zoom itself stays.
  EXPECT_EQ(view().left_sample, zoomed.left_sample + ae::saturating_trunc(40.0 * zoomed.samples_per_point));
  EXPECT_DOUBLE_EQ(view().samples_per_point, zoomed.samples_per_point);
}

TEST_F(Frames, DraggingFadeInIntoTheWaveformPrintsTheShapedFade) {
  frame();
  // The Fade In key lies at (12, 81)-(128, 111); the waveform's middle is y 442.
  move(60.0F, 96.0F);
  button(true);
  move(200.0F, 300.0F);
  move(400.0F, 342.0F);
  // The button is still held: the shape lives in the toolkit's memory as a preview, and the
  // release turns it into a command and removes it.
  const auto shape = davud_ui::docking::kit_context(app.core).memory().get<ae::FadeShape>(ae::fade_shape_id(true));
  ASSERT_TRUE(shape) << "previewed while dragging";
  EXPECT_EQ(shape->start, kStart);
  EXPECT_EQ(shape->end, sample_at(400.0F));
  // The bend is the height above the middle over half the area's height: 442 - 342 = 100 points of
  // 320. A higher pointer gives a rounder, faster rise.
  EXPECT_NEAR(shape->bend, 100.0F / 320.0F, 1e-5);
  button(false);
  frame();
  EXPECT_EQ(app.status, "Fade In applied");
  const auto& last = app.engine.journal().entries().back();
  EXPECT_EQ(last.id, "clip.edit_audio");
  // The range printed is the one previewed, from the clip's start to the sample under the pointer
  // at the release.
  EXPECT_EQ((*last.params)["op"], "fade_in");
  EXPECT_EQ((*last.params)["start"], kStart);
  EXPECT_EQ((*last.params)["end"], sample_at(400.0F));
  EXPECT_FALSE(davud_ui::docking::kit_context(app.core).memory().get<ae::FadeShape>(ae::fade_shape_id(true)));
}

TEST_F(Frames, TheVolumeFaderPrintsItsGainOnRelease) {
  frame();
  // The volume key is centred at (600, 96); the fader opens below it.
  move(600.0F, 96.0F);
  button(true);
  button(false);
  frame();
  auto& memory = davud_ui::docking::kit_context(app.core).memory();
  // A click on the key opens the fader and leaves it open; the flag is kept in the toolkit's
  // memory and survives the release.
  ASSERT_TRUE(memory.get<bool>(ae::volume_open_id()).value_or(false));
  // The fader's area starts at (563, 117) with 6 and 8 points inside: its cap
  // rests at 0 dB in the middle of the 174-point fader.
  const float cap_y = 117.0F + 8.0F + 87.0F;
  move(600.0F, cap_y);
  button(true);
  move(600.0F, cap_y - 10.0F);
  move(600.0F, cap_y - 35.0F);
  button(false);
  frame();
  EXPECT_EQ(app.status, "Volume +12.0 dB");
  const auto& last = app.engine.journal().entries().back();
  EXPECT_EQ((*last.params)["op"], "gain");
  EXPECT_NEAR((*last.params)["db"].get<double>(), 12.0, 1e-4);
  // After the print the fader goes back to 0 dB, so the next drag starts from rest. The fallback
  // of 1 makes a missing value fail.
  EXPECT_EQ(memory.get<float>(ae::volume_db_id()).value_or(1.0F), 0.0F);
  // Escape closes the fader and the editor in the same frame.
  frame([&] { frames.io().AddKeyEvent(ImGuiKey_Escape, true); });
  frame([&] { frames.io().AddKeyEvent(ImGuiKey_Escape, false); });
  EXPECT_FALSE(memory.get<bool>(ae::volume_open_id()).value_or(true));
  EXPECT_FALSE(app.state.audio_editor_clip);
}

TEST_F(Frames, TheCutNoticeCountsDownForItsClipOnly) {
  // NaN stands for a notice that has not been shown yet; the first frame puts the time of showing
  // in its place, and the countdown runs from there.
  app.state.cut_notice = std::pair{kEdited.value, std::nan("")};
  frame();
  ASSERT_TRUE(app.state.cut_notice);
  EXPECT_FALSE(std::isnan(app.state.cut_notice->second));
  // The editor must ask for another frame by itself, or the count would stand still while there is
  // no input.
  EXPECT_TRUE(window.next_frame_after.has_value());
  // Moving the stored time back replaces waiting: after six seconds the notice is over and the
  // next frame removes it.
  app.state.cut_notice->second -= 6.0;  // shown six seconds ago
  frame();
  EXPECT_FALSE(app.state.cut_notice);
  app.state.cut_notice = std::pair{editor_fixture::kNeighbour.value, std::nan("")};
  frame();
  EXPECT_FALSE(app.state.cut_notice) << "a notice for another clip is dropped";
}

}  // namespace drawing_test
