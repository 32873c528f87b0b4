// The editor on a real processor without a screen: control placement from the
// layout, tooltips, scaling and the stored scale, the value pop-up's texts and
// placement, and the timer taking the meter values.

#include "editor.h"
#include "processor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace sulm_editor_test {

using tkv::TKVAudioProcessor;
using tkv::TKVEditor;

void set_plain(TKVAudioProcessor& p, const char* id, float value) {
  juce::RangedAudioParameter* parameter = p.apvts.getParameter(id);
  parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

TEST(SulmEditor, ControlsSitWhereTheLayoutPutsThem) {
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
    ASSERT_NE(found, expected.end()) << spec.paramId;
    EXPECT_EQ(tkv::ui::control_bounds(spec), found->second) << spec.paramId;
  }
  TKVAudioProcessor processor;
  TKVEditor editor(processor);
  EXPECT_EQ(editor.knobs().size(), 10u);
  EXPECT_EQ(editor.buttons().size(), 6u);
  for (const auto& knob : editor.knobs()) {
    EXPECT_EQ(knob->getBounds(), expected.at(knob->spec().paramId.toStdString()));
    EXPECT_EQ(knob->getTooltip(), tkv::ui::tooltipFor(knob->spec().paramId));
    EXPECT_FALSE(knob->getTooltip().isEmpty());
  }
  EXPECT_TRUE(tkv::ui::tooltipFor("bypass").isEmpty());
  EXPECT_EQ(tkv::ui::tooltipFor("compOn"), "Compressor/limiter on");
}

TEST(SulmEditor, ScaleFollowsTheWidthAndIsStored) {
  struct Opening {
    float stored;
    int display;
    float scale;
  };
  for (const Opening o : {Opening{0.0f, 1920, 0.9923596f}, Opening{0.0f, 1280, 0.6615730f},
                          Opening{0.0f, 2560, 1.0f}, Opening{0.0f, 0, 1.0f}, Opening{2.0f, 1920, 1.6f},
                          Opening{0.3f, 1920, 0.5f}})
    EXPECT_NEAR(TKVEditor::initial_scale(o.stored, o.display), o.scale, 1e-6f) << o.stored << " " << o.display;

  TKVAudioProcessor processor;
  processor.ui_scale.store(2.0f);
  TKVEditor editor(processor);
  EXPECT_EQ(editor.getWidth(), 2848);
  EXPECT_EQ(editor.getHeight(), 528);
  EXPECT_FLOAT_EQ(processor.ui_scale.load(), 1.6f);
  struct Apply {
    float scale;
    int width, height;
  };
  for (const Apply a : {Apply{1.25f, 2225, 412}, Apply{0.75f, 1335, 248}, Apply{0.1f, 890, 165}}) {
    editor.applyScale(a.scale);
    EXPECT_EQ(editor.getWidth(), a.width) << a.scale;
    EXPECT_EQ(editor.getHeight(), a.height) << a.scale;
  }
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
  for (const Case c : {Case{true, false, false, 8, "LINE -12.0 dB"}, Case{true, false, false, 28, "LINE 0.0 dB"},
                       Case{true, false, false, 63, "LINE +22.0 dB"}, Case{true, true, false, 63, "INST +35.0 dB"},
                       Case{false, false, true, 28, "MIC +42.0 dB"}, Case{false, false, false, 40, "MIC +40.0 dB"}}) {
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
    const juce::Rectangle<int> popup = tkv::ui::popup_bounds(knob, 40);
    EXPECT_EQ(popup.getWidth(), 78) << spec.paramId;
    EXPECT_EQ(popup.getHeight(), 36);
    EXPECT_LT(popup.getBottom(), knob.getCentreY()) << spec.paramId << " opens above";
  }
  // Near the top edge it goes below the knob; near the sides it stays inside.
  EXPECT_GT(tkv::ui::popup_bounds({0, 20, 70, 70}, 100).getY(), 55);
  EXPECT_EQ(tkv::ui::popup_bounds({1760, 155, 70, 70}, 100).getRight(), 1780);
}

TEST(SulmEditor, TimerTakesEachPeakOnce) {
  TKVAudioProcessor processor;
  TKVEditor editor(processor);
  processor.gain_reduction_db.store(6.0f);
  processor.output_peak_db[0].store(3.0f);
  processor.clipped.store(true);
  juce::MessageManager::getInstance()->runDispatchLoopUntil(60);
  EXPECT_FLOAT_EQ(processor.gain_reduction_db.load(), 0.0f);
  EXPECT_FLOAT_EQ(processor.output_peak_db[0].load(), -100.0f);
  EXPECT_FALSE(processor.clipped.load());
}

}  // namespace sulm_editor_test
