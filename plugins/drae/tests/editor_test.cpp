// The editor page: where every control sits, how the window scales, and what
// a timer tick takes from the processor (meters, note, spectrum history).

#include "editor.h"
#include "processor.h"
#include "screen_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace editor_test_detail {

}  // namespace editor_test_detail
using namespace editor_test_detail;

namespace drae_editor_page_fixture {

// Each test gets a fresh processor. An editor returned by open refers to it, and as a local of the
// test body it is destroyed before the fixture's processor.
struct DraeEditorPage : testing::Test {
  drae::DraeProcessor processor;
  std::unique_ptr<drae::DraeEditor> open(float stored_scale = 1.0f) {
    // The scale has to be stored before the editor is built, since the constructor chooses the
    // window size from it. 0 means that nothing has been stored.
    processor.ui_scale = stored_scale;
    return std::make_unique<drae::DraeEditor>(processor);
  }
};

}  // namespace drae_editor_page_fixture
using drae_editor_page_fixture::DraeEditorPage;

namespace editor_test_detail {

}  // namespace editor_test_detail

TEST(DraeEditorScale, FirstScaleFromTheStoredValueOrTheDisplay) {
  struct Case {
    float stored;
    std::optional<juce::Rectangle<int>> area;
    int width, height;
  };
  // Without a stored value the page takes at most 92 % of the display and never exceeds its full
  // size: 1024 x 0.92 = 942, and the height follows from the same scale. With no display known it
  // opens at 1180 x 580. A stored value wins over the display, as 1.25 on the 800-pixel one shows,
  // but is held between 0.5 and 1.4: 2.0 gives 1652, 0.3 gives 590.
  const std::vector<Case> cases{
      {0.0f, juce::Rectangle<int>(0, 0, 1920, 1040), 1180, 580},
      {0.0f, juce::Rectangle<int>(0, 0, 1024, 600), 942, 463},
      {0.0f, juce::Rectangle<int>(0, 0, 800, 560), 736, 362},
      {0.0f, juce::Rectangle<int>(0, 0, 1280, 680), 1178, 579},
      {0.0f, std::nullopt, 1180, 580},
      {2.0f, std::nullopt, 1652, 812},
      {0.3f, std::nullopt, 590, 290},
      {1.25f, juce::Rectangle<int>(0, 0, 800, 560), 1475, 725},
  };
  for (const auto& c : cases) {
    const float s = drae::ui::initial_scale(c.stored, c.area);
    EXPECT_EQ(juce::roundToInt(1180.0f * s), c.width) << c.stored;
    EXPECT_EQ(juce::roundToInt(580.0f * s), c.height) << c.stored;
  }
}

TEST(DraeEditorPanel, BubbleTextsAndScaleNumbers) {
  struct Case {
    float value;
    const char* text;
  };
  // Halves round to the even number: 60.5 becomes 60 and 61.5 becomes 62.
  for (const auto& c : {Case{60.0f, "60%"}, Case{60.5f, "60%"}, Case{61.5f, "62%"}, Case{0.0f, "0%"}})
    EXPECT_EQ(drae::ui::percent_text(c.value), c.text) << c.value;
  const drae::ui::Knob::Style drae_knob{{500.0f, 300.0f}, 178.0f, 118.0f, 41, false};
  const drae::ui::Knob::Style clean_knob{{146.0f, 232.0f}, 92.0f, 64.0f, 11, false};
  // Position 0.5 points straight up. The label's centre is 134 pixels from the knob's, at (500,
  // 166), and half of the 40 x 16 box taken off gives (480, 158).
  const auto fifty = drae::ui::scale_label_box(drae_knob, 0.5f);
  EXPECT_NEAR(fifty.getX(), 480.0f, 1e-3f);
  EXPECT_NEAR(fifty.getY(), 158.0f, 1e-3f);
  EXPECT_EQ(fifty.getWidth(), 40.0f);
  EXPECT_EQ(fifty.getHeight(), 16.0f);
  // "0" and "100" at -135 and +135 degrees, mirror images about the centre.
  const auto zero = drae::ui::scale_label_box(drae_knob, 0.0f).getCentre();
  const auto hundred = drae::ui::scale_label_box(drae_knob, 1.0f).getCentre();
  EXPECT_NEAR(zero.x, 500.0f - 134.0f * std::sqrt(0.5f), 1e-3f);
  EXPECT_NEAR(zero.y, 300.0f + 134.0f * std::sqrt(0.5f), 1e-3f);
  EXPECT_NEAR(hundred.x, 500.0f + 134.0f * std::sqrt(0.5f), 1e-3f);
  EXPECT_NEAR(hundred.y, zero.y, 1e-3f);
  // The smaller knob has its numbers at 76 pixels, so the distance depends on the style passed in.
  EXPECT_NEAR(drae::ui::scale_label_box(clean_knob, 0.5f).getCentre().getDistanceFrom({146.0f, 232.0f}), 76.0f, 1e-3f);
}

TEST(DraeEditorScreen, NotesAndBandBins) {
  // The middle dot is built from its code point, so the expectation does not depend on how the
  // compiler reads this source file.
  EXPECT_EQ(drae::ui::format_note(41.2f), juce::String("E1 ") + juce::String::charToString(0x00B7) + " 41 Hz");
  EXPECT_EQ(drae::ui::format_note(55.0f), juce::String("A1 ") + juce::String::charToString(0x00B7) + " 55 Hz");
  EXPECT_TRUE(drae::ui::format_note(440.0f).startsWith("A4 "));
  EXPECT_TRUE(drae::ui::format_note(8.18f).startsWith("C-1 ")) << drae::ui::format_note(8.18f);
  EXPECT_TRUE(drae::ui::format_note(7.0f).startsWith("A-1 ")) << drae::ui::format_note(7.0f);
  struct Case {
    int band;
    double rate;
    int lo, hi;
  };
  // Both ends are clamped. Bin 3649 at 48 kHz corresponds to bin 10947 at 16 kHz, past the last
  // usable one, so the top band collapses to 8191. At 1 MHz the lowest band shrinks below one bin
  // and settles on bin 1, which keeps the DC bin 0 out.
  for (const auto& c : {Case{0, 48000.0, 7, 10}, Case{159, 48000.0, 3649, 4598}, Case{159, 16000.0, 8191, 8191},
                        Case{0, 1e6, 1, 1}}) {
    const auto bins = drae::ui::SpectrumAnalyser::band_bins(c.band, c.rate);
    EXPECT_EQ(bins.lo, c.lo) << c.band << " at " << c.rate;
    EXPECT_EQ(bins.hi, c.hi) << c.band << " at " << c.rate;
  }
}

TEST(DraeEditorScreen, SilenceSettlesFromMinus40AndASineShowsInItsBand) {
  drae::ui::SpectrumAnalyser analyser;
  std::array<float, drae::ui::screen_points> spectrum{};
  std::vector<float> samples(drae::ui::SpectrumAnalyser::size, 0.0f);
  analyser.analyse(samples.data(), 48000.0, spectrum);
  // A falling level takes 15 % of the new value per call: 0.15 x -214 - 0.85 x 40 = -66.1. The
  // value handed to the screen is limited separately and stops at -30.
  EXPECT_NEAR(analyser.band_levels()[80], 0.15f * -214.0f + 0.85f * -40.0f, 1e-3f) << "slow fall from -40";
  EXPECT_FLOAT_EQ(spectrum[80], -30.0f);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.5f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0));
  // Levels are smoothed from call to call, so the tone is analysed ten times to let its band climb
  // out of the silence measured before.
  for (int t = 0; t < 10; ++t) analyser.analyse(samples.data(), 48000.0, spectrum);
  int loudest = 0;
  for (int i = 1; i < drae::ui::screen_points; ++i)
    if (analyser.band_levels()[static_cast<std::size_t>(i)] > analyser.band_levels()[static_cast<std::size_t>(loudest)])
      loudest = i;
  // Bands are a third of an octave wide: the loudest one holds 1 kHz.
  const float fc = drae::ui::screen_frequency(loudest);
  // A sixth of an octave either way is a factor of 1.122, so the loudest band's centre has to lie
  // between about 891 and 1122 Hz.
  EXPECT_LE(fc / std::pow(2.0f, 1.0f / 6.0f), 1000.0f);
  EXPECT_GE(fc * std::pow(2.0f, 1.0f / 6.0f), 1000.0f);
  EXPECT_GT(spectrum[static_cast<std::size_t>(loudest)], 0.0f);
}

TEST_F(DraeEditorPage, ControlsSitWhereThePageSays) {
  auto editor = open();
  // The bounds are squares around the knobs' page centres: the first, 244 wide from (378, 178), is
  // centred on (500, 300).
  const std::vector<juce::Rectangle<int>> knobs{{378, 178, 244, 244}, {78, 164, 136, 136}, {288, 110, 52, 52},
                                                {792, 412, 80, 80},   {916, 412, 80, 80},  {1040, 412, 80, 80}};
  // The sizes are asserted, not just expected, because the loop below indexes one list by the
  // other's length.
  ASSERT_EQ(editor->knobs().size(), knobs.size());
  for (std::size_t i = 0; i < knobs.size(); ++i) EXPECT_EQ(editor->knobs()[i]->getBounds(), knobs[i]) << i;
  struct PillCase {
    juce::Rectangle<int> bounds;
    juce::Rectangle<float> area;
  };
  // Component bounds are whole pixels, so each area carries the fraction left over. The five small
  // pills are 68.8 apart: 784 + 4.0 = 788.0, then 853 + 3.8 = 856.8, then 922 + 3.6 = 925.6.
  // Changing a bound without its area would shift the drawn and clickable pill.
  const std::vector<PillCase> pills{
      {{294, 482, 112, 44}, {4.0f, 4.0f, 104.0f, 36.0f}},  {{444, 482, 112, 44}, {4.0f, 4.0f, 104.0f, 36.0f}},
      {{784, 336, 69, 40}, {4.0f, 4.0f, 60.8f, 32.0f}},    {{853, 336, 69, 40}, {3.8f, 4.0f, 60.8f, 32.0f}},
      {{922, 336, 69, 40}, {3.6f, 4.0f, 60.8f, 32.0f}},    {{990, 336, 69, 40}, {4.4f, 4.0f, 60.8f, 32.0f}},
      {{1059, 336, 69, 40}, {4.2f, 4.0f, 60.8f, 32.0f}},
  };
  ASSERT_EQ(editor->pills().size(), pills.size());
  for (std::size_t i = 0; i < pills.size(); ++i) {
    EXPECT_EQ(editor->pills()[i]->getBounds(), pills[i].bounds) << i;
    const auto area = editor->pills()[i]->area;
    EXPECT_NEAR(area.getX(), pills[i].area.getX(), 1e-3f) << i;
    EXPECT_NEAR(area.getY(), pills[i].area.getY(), 1e-3f) << i;
    EXPECT_NEAR(area.getWidth(), pills[i].area.getWidth(), 1e-3f) << i;
  }
  EXPECT_EQ(editor->fader().getBounds(), juce::Rectangle<int>(668, 116, 72, 356));
  EXPECT_EQ(editor->screen().getBounds(), juce::Rectangle<int>(788, 168, 336, 156));
  // Children in stacking order, later ones on top: the fader last.
  auto& content = editor->content();
  // The 6 and the 7 are the knobs and pills listed above. A component added to the page changes
  // this sum.
  EXPECT_EQ(content.getNumChildComponents(), 1 + 1 + 1 + 1 + 6 + 7 + 1 + 1);
  EXPECT_EQ(content.getChildComponent(content.getNumChildComponents() - 1), &editor->fader());
}

TEST_F(DraeEditorPage, WindowScalesAndStoresTheScale) {
  auto editor = open(1.25f);
  EXPECT_EQ(editor->getWidth(), 1475);
  EXPECT_EQ(editor->getHeight(), 725);
  EXPECT_FLOAT_EQ(processor.ui_scale.load(), 1.25f);
  {
    // A second processor is needed, because the fixture's already holds 1.25. Opening an editor
    // must not store the scale it picked for itself, or a later opening could no longer fit the
    // display.
    drae::DraeProcessor fresh;
    const drae::DraeEditor opened(fresh);
    EXPECT_EQ(fresh.ui_scale.load(), 0.0f) << "a fresh state keeps no scale after an editor opened";
  }
  // 1416 / 1180 and 696 / 580 are both 1.2. Resizing stores that scale and applies it as a
  // transform to the content, whose children keep their page coordinates.
  editor->setSize(1416, 696);
  EXPECT_FLOAT_EQ(processor.ui_scale.load(), 1.2f);
  EXPECT_FLOAT_EQ(editor->content().getTransform().mat00, 1.2f);
  EXPECT_FLOAT_EQ(editor->content().getTransform().mat11, 1.2f);
  editor->apply_scale(1.0f);
  EXPECT_EQ(editor->getBounds().getWidth(), 1180);
  // 1.5 is over the limit and acts as 1.4, so the window becomes 1652 x 812.
  editor->apply_scale(1.5f);
  EXPECT_EQ(editor->getWidth(), 1652);
  EXPECT_EQ(editor->getHeight(), 812);
}

TEST_F(DraeEditorPage, TickFeedsMetersNoteAndHistory) {
  auto editor = open();
  auto& telemetry = processor.engine().telemetry;
  // Stands in for the audio thread: a peak of 1.0 reads as 0 dB and 0.5 as -6.02 dB. The fader
  // shows the 6 dB of reduction at once, while the readout is smoothed and takes a fifth of it per
  // tick, 1.2.
  processor.output_peak_left = 1.0f;
  processor.output_peak_right = 0.5f;
  telemetry.gain_reduction_db = 6.0f;
  telemetry.pitch_hz = 41.2f;
  editor->tick();
  EXPECT_NEAR(editor->fader().level_left_db, 0.0f, 1e-4f);
  EXPECT_NEAR(editor->fader().level_right_db, -6.0206f, 1e-3f);
  EXPECT_FLOAT_EQ(editor->fader().reduction_db, 6.0f);
  EXPECT_NEAR(editor->readouts().reduction_db, 1.2f, 1e-5f);
  EXPECT_EQ(processor.output_peak_left.load(), 0.0f) << "taken by exchange";
  EXPECT_TRUE(editor->screen().note_text.startsWith("E1"));
  EXPECT_TRUE(editor->screen().spectrum_ready);
  // Silence: falls by 1.2 dB, 0.35 dB and a factor 0.8 per tick.
  telemetry.pitch_hz = 0.0f;
  // The peaks and the reduction are not cleared by hand: the first tick took them, so this one
  // finds nothing new and the displays fall. The readout goes from 1.2 to 0.96.
  editor->tick();
  EXPECT_NEAR(editor->fader().level_left_db, -1.2f, 1e-4f);
  EXPECT_NEAR(editor->fader().reduction_db, 5.65f, 1e-4f);
  EXPECT_NEAR(editor->readouts().reduction_db, 0.96f, 1e-5f);
  // The note stays until the tick count reaches a multiple of 30.
  int ticks = 1;
  // The limit of 40 ends the loop if the note never clears; the check on ticks below then fails.
  while (!editor->screen().note_text.isEmpty() && ticks < 40) {
    editor->tick();
    ++ticks;
  }
  EXPECT_EQ(editor->tick_count() % 30, 0);
  EXPECT_LE(ticks, 30);
  // More than the history holds: everything is read.
  const int waiting = 20000;
  int s1, n1, s2, n2;
  // The free space in a ring may wrap round its end, so it comes as two ranges, either of which
  // can be empty. Their sum can also be less than was asked for, which is why n1 + n2 is reported
  // as written and not waiting.
  processor.scope_fifo.prepareToWrite(waiting, s1, n1, s2, n2);
  for (int i = 0; i < n1; ++i) processor.scope_samples[static_cast<std::size_t>(s1 + i)] = 0.25f;
  for (int i = 0; i < n2; ++i) processor.scope_samples[static_cast<std::size_t>(s2 + i)] = 0.25f;
  processor.scope_fifo.finishedWrite(n1 + n2);
  editor->tick();
  EXPECT_EQ(processor.scope_fifo.getNumReady(), 0);
}

TEST_F(DraeEditorPage, SnapshotOfThePage) {
  auto editor = open(1.0f);
  editor->tick();
  const juce::Image page = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
  const juce::File file = juce::File(DAVUD_TEST_TMP).getChildFile("drae_editor.png");
  {
    juce::FileOutputStream out(file);
    // JUCE opens an existing file for appending, so an image left by an earlier run has to be cut
    // off first.
    out.setPosition(0);
    out.truncate();
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(page, out));
  }
  // The stream's block has ended by now, so the file is complete and closed before the script
  // opens it. The script's exit status decides the test.
  const std::string command = std::string(DAVUD_SYSTEM_PYTHON) + " " DAVUD_SOURCE_DIR
                              "/plugins/drae/tests/editor_check.py '" + file.getFullPathName().toStdString() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command << " (needs python3-pil)";
}
