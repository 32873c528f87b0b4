// The editor on a real processor without a screen: control placement from the
// layout, tooltips, scaling and the stored scale, the value pop-up's texts and
// placement, and the timer taking the meter values.

#include "editor.h"
#include "look.h"
#include "processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace sulm_editor_test {

using tkv::TKVAudioProcessor;
using tkv::TKVEditor;

// The value is given in the parameter's own unit and converted to the 0 to 1 form that
// setValueNotifyingHost expects. The id must name an existing parameter, because the pointer is
// used without a check.
void set_plain(TKVAudioProcessor& p, const char* id, float value) {
  juce::RangedAudioParameter* parameter = p.apvts.getParameter(id);
  parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

TEST(SulmEditor, ControlsSitWhereTheLayoutPutsThem) {
  // Each rectangle is x, y, width, height in panel units at scale 1, where the whole panel is 1780
  // by 330. Buttons are 61 by 31, and knobs 70 by 70 except for gain at 87 by 87.
  const std::map<std::string, juce::Rectangle<int>> expected{
      {"gain", {92, 146, 87, 87}},         {"lineInst", {205, 148, 61, 31}}, {"hpf", {205, 202, 61, 31}},
      {"sReduction", {305, 155, 70, 70}},  {"dsOn", {389, 175, 61, 31}},     {"compression", {495, 155, 70, 70}},
      {"makeup", {597, 155, 70, 70}},      {"limit", {681, 175, 61, 31}},    {"compOn", {737, 175, 61, 31}},
      {"eqOn", {825, 175, 61, 31}},        {"lmfFreq", {903, 155, 70, 70}},  {"lmfGain", {1005, 155, 70, 70}},
      {"mhfFreq", {1107, 155, 70, 70}},    {"mhfGain", {1209, 155, 70, 70}}, {"air", {1307, 155, 70, 70}},
      {"output", {1431, 155, 70, 70}}};
  const tkv::ui::FaceplateLayout& layout = tkv::ui::layout();
  ASSERT_EQ(layout.controls.size(), 16u);
  for (const tkv::ui::ControlSpec& spec : layout.controls) {
    const auto found = expected.find(spec.paramId.toStdString());
    // This has to stop the test on an unknown id, since the next line reads through the iterator.
    ASSERT_NE(found, expected.end()) << spec.paramId;
    EXPECT_EQ(tkv::ui::control_bounds(spec), found->second) << spec.paramId;
  }
  TKVAudioProcessor processor;
  TKVEditor editor(processor);
  EXPECT_EQ(editor.knobs().size(), 10u);
  // Every control, the header bar included, draws with the editor's own look-and-feel.
  EXPECT_NE(dynamic_cast<tkv::ui::TKVLookAndFeel*>(&editor.getLookAndFeel()), nullptr);
  // A knob finds its look-and-feel through its parents, so this also shows that no knob was left
  // outside the editor's component tree or given another one.
  for (const auto& knob : editor.knobs())
    EXPECT_NE(dynamic_cast<tkv::ui::TKVLookAndFeel*>(&knob->getLookAndFeel()), nullptr);
  EXPECT_EQ(editor.buttons().size(), 6u);
  for (const auto& knob : editor.knobs()) {
    // The editor scales its content through a transform, so a knob's own bounds stay in unscaled
    // panel units and can be compared with the table whatever scale the editor opened at.
    EXPECT_EQ(knob->getBounds(), expected.at(knob->spec().paramId.toStdString()));
    EXPECT_EQ(knob->getTooltip(), tkv::ui::tooltipFor(knob->spec().paramId));
    EXPECT_FALSE(knob->getTooltip().isEmpty());
  }
  // An id without a control on the panel gives an empty tooltip, not a placeholder text.
  EXPECT_TRUE(tkv::ui::tooltipFor("bypass").isEmpty());
  EXPECT_EQ(tkv::ui::tooltipFor("compOn"), "Compressor/limiter on");
}

TEST(SulmEditor, ScaleFollowsTheWidthAndIsStored) {
  struct Opening {
    float stored;
    int display;
    float scale;
  };
  // With nothing stored (0), the panel takes 92 % of the display width but never more than scale
  // 1: 1920 * 0.92 / 1780 = 0.99236, while 2560 would give 1.32 and is cut to 1. A display width
  // of 0 also gives 1. A stored scale wins over the display and is held within 0.5 to 1.6, so 2.0
  // becomes 1.6 and 0.3 becomes 0.5.
  for (const Opening o : {Opening{0.0f, 1920, 0.9923596f}, Opening{0.0f, 1280, 0.6615730f},
                          Opening{0.0f, 2560, 1.0f}, Opening{0.0f, 0, 1.0f}, Opening{2.0f, 1920, 1.6f},
                          Opening{0.3f, 1920, 0.5f}})
    EXPECT_NEAR(TKVEditor::initial_scale(o.stored, o.display), o.scale, 1e-6f) << o.stored << " " << o.display;

  TKVAudioProcessor processor;
  processor.ui_scale.store(2.0f);
  TKVEditor editor(processor);
  // The stored 2.0 is limited to 1.6 for the window: 1780 * 1.6 = 2848 and 330 * 1.6 = 528. The
  // stored number itself must stay 2.0, as checked below.
  EXPECT_EQ(editor.getWidth(), 2848);
  EXPECT_EQ(editor.getHeight(), 528);
  EXPECT_FLOAT_EQ(processor.ui_scale.load(), 2.0f) << "opening leaves the stored scale alone";
  {
    // A second processor is needed here because the first already holds a stored scale. If opening
    // wrote the scale it worked out, a later opening on another display would no longer be fitted
    // to that display.
    TKVAudioProcessor fresh;
    const TKVEditor opened(fresh);
    EXPECT_EQ(fresh.ui_scale.load(), 0.0f) << "a fresh state keeps no scale after an editor opened";
  }
  struct Apply {
    float scale;
    int width, height;
  };
  // Heights that end in a half go to the even neighbour: 330 * 1.25 = 412.5 gives 412, and 330 *
  // 0.75 = 247.5 gives 248. The request for 0.1 is raised to 0.5, hence 890 by 165.
  for (const Apply a : {Apply{1.25f, 2225, 412}, Apply{0.75f, 1335, 248}, Apply{0.1f, 890, 165}}) {
    editor.applyScale(a.scale);
    EXPECT_EQ(editor.getWidth(), a.width) << a.scale;
    EXPECT_EQ(editor.getHeight(), a.height) << a.scale;
  }
  // Resizing the window directly, as a host or a dragged corner does, must store the scale as
  // well. It comes from the width alone: 1000 / 1780 = 0.5618, whereas the height would give 185 /
  // 330 = 0.5606, outside the tolerance.
  editor.setSize(1000, 185);
  EXPECT_NEAR(processor.ui_scale.load(), 0.5617977f, 1e-6f);
  EXPECT_NEAR(editor.content().getTransform().mat00, 0.5617977f, 1e-6f);
}

TEST(SulmEditor, GainPopUpNamesTheInputAndItsGain) {
  TKVAudioProcessor processor;
  struct Case {
    bool line_inst, instrument, premium;
    float gain;
    const char* text;
  };
  // The gain parameter keeps one scale for every input, and the text converts it. On the line
  // input 28 reads as 0 dB, 20 below it as -12 and 35 above it as +22, so the two sides have
  // slightly different slopes. The instrument input shows 63 as +35. The microphone input shows 40
  // unchanged, and the premium transformer adds 14 dB, turning 28 into +42.
  for (const Case c : {Case{true, false, false, 8, "LINE -12.0 dB"}, Case{true, false, false, 28, "LINE 0.0 dB"},
                       Case{true, false, false, 63, "LINE +22.0 dB"}, Case{true, true, false, 63, "INST +35.0 dB"},
                       Case{false, false, true, 28, "MIC +42.0 dB"}, Case{false, false, false, 40, "MIC +40.0 dB"}}) {
    // All four parameters are set in every round because the processor is shared, and a switch
    // left over from the previous case would change the prefix or the number.
    set_plain(processor, "lineInst", c.line_inst ? 1.0f : 0.0f);
    set_plain(processor, "instrument", c.instrument ? 1.0f : 0.0f);
    set_plain(processor, "premium", c.premium ? 1.0f : 0.0f);
    set_plain(processor, "gain", c.gain);
    EXPECT_EQ(tkv::ui::popup_value_text(processor.apvts, "gain"), c.text);
  }
  set_plain(processor, "mhfFreq", 3400);
  EXPECT_EQ(tkv::ui::popup_value_text(processor.apvts, "mhfFreq"), "3.40 kHz");
}

TEST(SulmEditor, PopUpOpensAboveEveryKnobAndKeepsItsMinimumWidth) {
  for (const tkv::ui::ControlSpec& spec : tkv::ui::layout().controls) {
    if (spec.kind != tkv::ui::ControlKind::knob) continue;
    const juce::Rectangle<int> knob = tkv::ui::control_bounds(spec);
    // A request for 40 is narrower than the pop-up allows, so the result has the minimum width of
    // 78.
    const juce::Rectangle<int> popup = tkv::ui::popup_bounds(knob, 40);
    EXPECT_EQ(popup.getWidth(), 78) << spec.paramId;
    EXPECT_EQ(popup.getHeight(), 36);
    // The comparison is with the knob's centre, so the pop-up may overlap the upper half of the
    // knob and still pass.
    EXPECT_LT(popup.getBottom(), knob.getCentreY()) << spec.paramId << " opens above";
  }
  // Near the top edge it goes below the knob; near the sides it stays inside.
  EXPECT_GT(tkv::ui::popup_bounds({0, 20, 70, 70}, 100).getY(), 55);
  // This knob would reach from 1760 to 1830, past the panel's right edge, so the pop-up is pushed
  // back until it ends exactly at 1780.
  EXPECT_EQ(tkv::ui::popup_bounds({1760, 155, 70, 70}, 100).getRight(), 1780);
}

TEST(SulmEditor, TimerTakesEachPeakOnce) {
  TKVAudioProcessor processor;
  TKVEditor editor(processor);
  // These stores play the part of the audio side. The values differ from the resting ones checked
  // below, so a timer that only read them without resetting them would fail.
  processor.gain_reduction_db.store(6.0f);
  processor.output_peak_db[0].store(3.0f);
  processor.clipped.store(true);
  // A busy machine may start the timer late: wait for the first tick, at most 5 s.
  for (int i = 0; i < 250 && processor.clipped.load(); ++i) juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  // The timer callback runs on this thread, inside the dispatch loop, so once clipped is seen
  // cleared that tick has finished and the other values can be checked too. The resting value is 0
  // dB for the reduction and -100 for a peak, which lets the next audio block report a new
  // maximum.
  EXPECT_FLOAT_EQ(processor.gain_reduction_db.load(), 0.0f);
  EXPECT_FLOAT_EQ(processor.output_peak_db[0].load(), -100.0f);
  EXPECT_FALSE(processor.clipped.load());
}

}  // namespace sulm_editor_test

namespace sulm_editor_meter_test {

using tkv::ui::LedState;
using tkv::ui::MeterTake;

// Runs the meter from its default state with the same reading at every step, about 60 steps a
// second, until the given time has passed. One second gives 63 steps, long enough for the level to
// stop moving. The right peak defaults to -100 so that the left one decides the result.
LedState settle(float output_dbu, float seconds, int channels = 2, float right_dbu = -100.0f) {
  LedState s;
  MeterTake take;
  take.output_l = output_dbu;
  take.output_r = right_dbu;
  take.channels = channels;
  for (float t = 0.0f; t < seconds; t += 0.016f) s = tkv::ui::advance_meters(s, take, 0.016);
  return s;
}

TEST(SulmMeters, PpmSegmentsForSteadyLevels) {
  struct Case {
    float dbu;
    int lit;
  };
  // The meter level sits 6 dB below the output in dBu: -9 dBu becomes -15, the lowest level that
  // lights a segment, and 18 dBu becomes 12, which lights all ten.
  for (const Case c : {Case{6, 6}, Case{18, 10}, Case{-9, 1}, Case{-10, 0}, Case{0, 4}})
    EXPECT_EQ(settle(c.dbu, 1.0f).ppmLit, c.lit) << c.dbu;
  EXPECT_EQ(settle(-100.0f, 1.0f, 1, 10.0f).ppmLit, 0) << "one channel ignores the second peak";
  // With two channels the louder peak counts, here the right one, although the left is silent.
  EXPECT_EQ(settle(-100.0f, 1.0f, 2, 18.0f).ppmLit, 10);
}

TEST(SulmMeters, RiseFallAndHolds) {
  LedState s;
  s.level = -60.0f;
  MeterTake take;
  take.output_l = 6.0f;
  // An output of 6 dBu aims at level 0, 60 dB above the start. One step of 16 ms covers 1 -
  // exp(-3.2), about 96 % of the way, which is a rise with a time constant of 5 ms.
  const LedState one = tkv::ui::advance_meters(s, take, 0.016);
  EXPECT_NEAR((one.level + 60.0f) / 60.0f, 1.0f - std::exp(-3.2f), 1e-4f);

  LedState at_zero;
  at_zero.level = 0.0f;
  // The loop below looks at ppmLit before its first step, so the count has to match the level from
  // the start.
  at_zero.ppmLit = tkv::ui::ppm_segments(0.0f);
  MeterTake silence;
  LedState falling = at_zero;
  int ticks = 0;
  // The last segment goes out once the level drops below -15. At 13 dB per second that takes 15 /
  // 13 = 1.154 s, so 116 ticks of 10 ms. The limit of 1000 ticks ends the loop if the level never
  // falls.
  while (falling.ppmLit > 0 && ticks < 1000) {
    falling = tkv::ui::advance_meters(falling, silence, 0.01);
    ++ticks;
  }
  EXPECT_NEAR(ticks * 0.01, 1.16, 0.02) << "13 dB per second";

  MeterTake reduction;
  reduction.gain_reduction = 10.0f;
  reduction.clipped = true;
  reduction.de_ess = true;
  reduction.preamp = -24.0f;
  LedState r = tkv::ui::advance_meters(LedState{}, reduction, 0.016);
  // Ten dB of reduction shows in full after a single step, so this meter has no slow rise like the
  // level meter.
  EXPECT_EQ(r.grLit, 6);
  EXPECT_EQ(r.indicators, 2 + 4) << "-24 dBu exactly does not light SIG";
  double t = 0.0;
  // The lamps go out when the reduction falls below 1.25 dB: 8.75 dB in 0.35 s, or 25 dB per
  // second on average. The fine step of 1 ms keeps the measured time within the tolerance.
  while (r.grLit > 0 && t < 2.0) {
    r = tkv::ui::advance_meters(r, silence, 0.001);
    t += 0.001;
  }
  EXPECT_NEAR(t, 0.35, 0.002);
  EXPECT_EQ(r.indicators, 0);
  struct Gr {
    float g;
    int lit;
  };
  // A segment lights at its threshold, not just above it: 1.25 already counts where 1.24 does not.
  for (const Gr c : {Gr{1.24f, 0}, Gr{1.25f, 1}, Gr{14.75f, 10}, Gr{4.25f, 3}})
    EXPECT_EQ(tkv::ui::gr_segments(c.g), c.lit) << c.g;
  EXPECT_EQ(tkv::ui::ppm_segments(-15.0f), 1);
  EXPECT_EQ(tkv::ui::ppm_segments(12.0f), 10);
}

TEST(SulmMeters, SnapshotModeWritesThePanelWithTheFixedMeterPicture) {
  // In a folder that does not exist yet: the snapshot makes it.
  const juce::File folder = juce::File(DAVUD_TEST_TMP).getChildFile("snapshots/new");
  (void)folder.getParentDirectory().deleteRecursively();
  const std::string png = folder.getChildFile("sulm_snapshot.png").getFullPathName().toStdString();
  ::setenv("TKV_SNAPSHOT", png.c_str(), 1);
  ::unsetenv("TKV_SNAPSHOT_PRESET");
  ::unsetenv("TKV_SNAPSHOT_SCALE");
  tkv::TKVAudioProcessor processor;
  {
    // The snapshot path is read while the editor is being constructed, which is why the variable
    // can be cleared straight afterwards. Without a preset variable the constructor loads the
    // vocal preset checked below.
    tkv::TKVEditor editor(processor);
    ::unsetenv("TKV_SNAPSHOT");
    EXPECT_EQ(processor.preset_store.current_name(), "Vocal - Mic Pre Natural");
    // The picture is written from the message loop, so the loop has to run while the editor is
    // alive. The wait ends as soon as the file exists, or after 20 s.
    for (int i = 0; i < 400 && !juce::File(png).existsAsFile(); ++i)
      juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
  }
  ASSERT_TRUE(juce::File(png).existsAsFile());
  // The script's error output is merged into the pipe, so a failure inside Python appears in the
  // assertion message.
  FILE* pipe = popen(("/usr/bin/python3 " + std::string(DAVUD_SOURCE_DIR) +
                      "/plugins/sulm/tests/snapshot_check.py " + png + " 2 1532 96 2>&1")
                         .c_str(),
                     "r");
  ASSERT_NE(pipe, nullptr);
  char out[256] = {};
  const std::size_t n = std::fread(out, 1, sizeof out - 1, pipe);
  // The exit status is checked before the text, so a script that fails is reported with its own
  // output.
  ASSERT_EQ(pclose(pipe), 0) << std::string(out, n);
  EXPECT_EQ(std::string(out, n), "3560x660 ppm=7 gr=3 lamps=5 ordered=True power=True plate=True\n");

  ::setenv("TKV_SNAPSHOT", (png + ".unused").c_str(), 1);
  ::setenv("TKV_SNAPSHOT_PRESET", "abc", 1);
  {
    // A preset value that is not a number selects the default program, replacing the vocal preset
    // that the same processor still held.
    tkv::TKVEditor editor(processor);
    EXPECT_EQ(processor.preset_store.current_name(), "Default");
  }
  ::unsetenv("TKV_SNAPSHOT");
  ::unsetenv("TKV_SNAPSHOT_PRESET");
}

}  // namespace sulm_editor_meter_test

namespace sulm_look_test {

TEST(SulmLook, EmbeddedTypefacesAreBarlowSemiCondensed) {
  struct Face {
    juce::Font font;
    const char* style;
  };
  // Each weight must report its own style, so two helpers that return the same embedded face would
  // be noticed.
  for (const Face& f : {Face{tkv::ui::fonts::medium(12.0f), "Medium"}, Face{tkv::ui::fonts::semiBold(12.0f), "SemiBold"},
                        Face{tkv::ui::fonts::bold(12.0f), "Bold"}}) {
    EXPECT_EQ(f.font.getTypefaceName(), "Barlow Semi Condensed");
    EXPECT_EQ(f.font.getTypefaceStyle(), f.style);
    EXPECT_FLOAT_EQ(f.font.getHeight(), 12.0f);
  }
  // A condensed face: narrower than the same text in the default sans serif.
  EXPECT_LT(tkv::ui::fonts::bold(20.0f).getStringWidthFloat("CHANNEL STRIP"),
            juce::Font(20.0f, juce::Font::bold).getStringWidthFloat("CHANNEL STRIP"));
}

}  // namespace sulm_look_test

namespace sulm_faceplate_test {

TEST(SulmFaceplate, LayoutHoldsSectionsControlsAndKnobScales) {
  const tkv::ui::FaceplateLayout& l = tkv::ui::layout();
  ASSERT_EQ(l.sections.size(), 5u);
  EXPECT_EQ(l.sections[2].title, "COMPRESSOR/LIMITER");
  int knobs = 0, buttons = 0;
  for (const tkv::ui::ControlSpec& spec : l.controls) {
    if (spec.kind == tkv::ui::ControlKind::knob) {
      ++knobs;
      // Eleven points are required here because the loop below divides by 10 and later lines index
      // into the legends.
      ASSERT_EQ(spec.legend.size(), 11u) << spec.paramId;
      // Each tick stands where the knob points at its value: legend point i is normalised i/10.
      tkv::TKVAudioProcessor processor;
      juce::RangedAudioParameter* parameter = processor.apvts.getParameter(spec.paramId);
      for (std::size_t i = 0; i < spec.legend.size(); ++i)
        EXPECT_NEAR(parameter->convertTo0to1(spec.legend[i].value), static_cast<float>(i) / 10.0f, 1e-5f)
            << spec.paramId << " tick " << i;
    } else {
      ++buttons;
      EXPECT_TRUE(spec.legend.empty());
      // The nominal size is 48 even though control_bounds gives a button 61 by 31, so the two must
      // not be mixed up.
      EXPECT_EQ(spec.size, 48.0f);
    }
  }
  EXPECT_EQ(knobs, 10);
  EXPECT_EQ(buttons, 6);
  const auto mhf = std::find_if(l.controls.begin(), l.controls.end(), [](const auto& s) { return s.paramId == "mhfFreq"; });
  ASSERT_NE(mhf, l.controls.end());
  EXPECT_EQ(mhf->legend[2].label, "1k0");
  const auto s_reduction =
      std::find_if(l.controls.begin(), l.controls.end(), [](const auto& s) { return s.paramId == "sReduction"; });
  // A tick may have no label but still needs its entry, or the later points would move to the
  // wrong angles.
  EXPECT_TRUE(s_reduction->legend[8].label.isEmpty());
  EXPECT_EQ(l.controls[11].caption, juce::String(juce::CharPointer_UTF8("\xe2\x80\x93    +")));
}

TEST(SulmFaceplate, PaintsThePanelFace) {
  tkv::ui::Faceplate faceplate;
  faceplate.setBounds(0, 0, 1780, 330);
  // The component is drawn without a window at scale 1, so one pixel is one panel unit.
  const juce::Image image = faceplate.createComponentSnapshot({0, 0, 1780, 330}, true, 1.0f);
  // Inside the body, away from print: the bundled plate texture (about #191819),
  // darker than the gradient used when the plate is missing.
  const juce::Colour body = image.getPixelAt(40, 187);
  EXPECT_GT(body.getRed(), 0x12);
  EXPECT_LT(body.getRed(), 0x20);
  // Outside the body: the near-black background.
  EXPECT_LT(image.getPixelAt(3, 20).getRed(), 0x10);
}

}  // namespace sulm_faceplate_test
