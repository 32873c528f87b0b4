// The editor and its controls, built on a real processor without a screen:
// layout and scaling, frames per value, readouts and typed entry, lamps,
// preset box, meters and the snapshot file.

#include "art.h"
#include "controls.h"
#include "editor.h"
#include "processor.h"
#include "processor_fixture.h"
#include "skin.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vek_editor_test_detail {

using namespace vek_testing;
using vek::VEKEditor;
using vek::VEKProcessor;

// Counts are compared with `before` because the shared set may already hold decoded frames if
// something else keeps it alive. Three distinct existing frames raise the count by three; the
// repeated request and the three failed lookups add nothing.
TEST(Art, FrameNamesAndLookups) {
  // The index is padded to at least two digits, so 7 becomes 07 while 100 keeps its three.
  EXPECT_EQ(vek::Art::entry_name("hpfFreq", 7), "hpfFreq/07.png");
  EXPECT_EQ(vek::Art::entry_name("ratio", 1), "ratio/01.png");
  EXPECT_EQ(vek::Art::entry_name("hpfFreq", 100), "hpfFreq/100.png");
  const std::shared_ptr<vek::Art> art = vek::Art::shared();
  EXPECT_EQ(art->background.getWidth(), 2400);
  EXPECT_EQ(art->background.getHeight(), 800);
  EXPECT_EQ(static_cast<int>(art->layout["width"]), 2400);
  ASSERT_NE(art->typeface, nullptr);
  EXPECT_EQ(art->typeface->getName(), "Poppins");

  const std::size_t before = art->decoded_count();
  const juce::Image frame = art->frame("hpfFreq", 7);
  ASSERT_TRUE(frame.isValid());
  EXPECT_EQ(frame.getWidth(), 162);
  EXPECT_EQ(frame.getHeight(), 166);
  EXPECT_EQ(art->decoded_count(), before + 1);
  art->frame("hpfFreq", 7);
  EXPECT_EQ(art->decoded_count(), before + 1) << "a frame is decoded once";
  EXPECT_TRUE(art->frame("ratio", 1).isValid());
  EXPECT_EQ(art->frame("pilotInput", 0).getWidth(), 48);
  EXPECT_FALSE(art->frame("hpfFreq", 100).isValid());
  EXPECT_FALSE(art->frame("HPFFREQ", 7).isValid()) << "names match with case";
  EXPECT_FALSE(art->frame("nothing", 0).isValid());
  EXPECT_EQ(art->decoded_count(), before + 3) << "missing entries are not cached";
}

// The weak pointer watches the set without keeping it alive. It expires at the end of the block
// only if nothing else in the process holds the set, so an `Art` pointer kept across tests would
// make this one fail.
TEST(Art, OneSetWhileAnyUserLives) {
  std::weak_ptr<vek::Art> seen;
  {
    auto a = vek::Art::shared();
    auto b = vek::Art::shared();
    EXPECT_EQ(a, b);
    seen = a;
  }
  EXPECT_TRUE(seen.expired()) << "the set goes with its last user";
  // A count of zero shows that the set was built anew and not handed back with frames already
  // decoded.
  auto fresh = vek::Art::shared();
  EXPECT_EQ(fresh->decoded_count(), 0u);
}

// Frames run from 0 to 60 and the nearest one is chosen: 0.991 * 60 = 59.46 gives 59, and 0.125 *
// 60 = 7.5 gives 8. Proportions outside 0..1 stop at the end frames, and NaN must land on frame 0
// so that it never becomes an array index.
TEST(Controls, KnobFrameIndex) {
  struct Case {
    double proportion;
    int frame;
  };
  for (const Case c : {Case{0.5, 30}, Case{0.0, 0}, Case{1.0, 60}, Case{0.991, 59}, Case{0.125, 8}, Case{-0.2, 0},
                       Case{1.5, 60}, Case{std::nan(""), 0}})
    EXPECT_EQ(vek::knob_frame_index(c.proportion), c.frame) << c.proportion;
}

TEST(Controls, Tooltips) {
  EXPECT_EQ(vek::tooltip_for("inputTrim"), "Input Trim. Drag vertically; Shift for fine adjustment; double-click to reset.");
  EXPECT_EQ(vek::tooltip_for("hpfOn"),
            "Input High Pass Enabled. Drag vertically; Shift for fine adjustment; double-click to reset.");
  EXPECT_EQ(vek::tooltip_for("ratio"), "Select the compression ratio: 2:1 or 5:1.");
  EXPECT_EQ(vek::tooltip_for("bypass"), "Latency-aligned bypass of the full processor.");
  EXPECT_EQ(vek::tooltip_for("pilotInput"), "");
}

class EditorTest : public ::testing::Test {
 protected:
  // Declared before the editor so that it is destroyed after it: members go in reverse order, and
  // the editor works on this processor.
  VEKProcessor processor;
  std::unique_ptr<VEKEditor> editor{static_cast<VEKEditor*>(processor.createEditor())};

  // The id must name a control of the requested type, because the result of the cast is
  // dereferenced directly.
  vek::Rotary& knob(const char* id) { return *dynamic_cast<vek::Rotary*>(editor->control(id)); }
  vek::Key& key(const char* id) { return *dynamic_cast<vek::Key*>(editor->control(id)); }
  // Finds the readout through its link to the knob, so the test doesn't depend on child order or
  // names. A missing readout throws, which the test framework reports as a failure of the running
  // test.
  vek::Readout& readout(const char* id) {
    for (juce::Component* child : editor->getChildren())
      if (auto* r = dynamic_cast<vek::Readout*>(child); r != nullptr && r->knob == &knob(id)) return *r;
    throw std::runtime_error("no readout");
  }
  // Looks at direct children only and returns the first match, or null if there is none.
  juce::Component* find_named(const juce::String& name) {
    for (juce::Component* child : editor->getChildren())
      if (child->getName() == name) return child;
    return nullptr;
  }
};

// The editor opens at 0.6 of the 2400 by 800 artwork. Scaled bounds grow outwards to whole pixels:
// x 204 * 0.6 = 122.4 goes down to 122 and the right edge 366 * 0.6 = 219.6 goes up to 220, which
// gives width 98. In the same way 163.8 and 263.4 become 163 and 264, so the height is 101.
TEST_F(EditorTest, LaysOutAtScale) {
  EXPECT_EQ(editor->getWidth(), 1440);
  EXPECT_EQ(editor->getHeight(), 480);
  EXPECT_EQ(knob("hpfFreq").getBounds(), juce::Rectangle<int>(122, 163, 98, 101));
  EXPECT_NEAR(readout("hpfFreq").getFont().getHeight(), 23.1f, 1e-3f);
  EXPECT_EQ(vek::scaled_rect({204, 273, 162, 166}, 0.6f), juce::Rectangle<int>(122, 163, 98, 101));
  EXPECT_EQ(readout("inputTrim").getName(), "Input Trim value");
  EXPECT_NE(find_named("inputTrim unit"), nullptr);
  EXPECT_NE(find_named("Factory preset"), nullptr);
  // A successful cast adds one, so each child is counted by its type. Together these make the 30
  // controls that the snapshot test expects its checker to report.
  int knobs = 0, keys = 0;
  for (juce::Component* child : editor->getChildren()) {
    knobs += dynamic_cast<vek::Rotary*>(child) != nullptr;
    keys += dynamic_cast<vek::Key*>(child) != nullptr;
  }
  EXPECT_EQ(knobs, 17);
  EXPECT_EQ(keys, 13);
}

// The first request is too large but has the right shape, so the exact result is known. The second
// is both too narrow and 2:1; only the limits and the ratio are checked there, with a tolerance
// because whole pixels can't always give exactly 3:1.
TEST_F(EditorTest, SizeStaysThreeToOneWithinLimits) {
  editor->setBoundsConstrained({0, 0, 3000, 1000});
  EXPECT_EQ(editor->getBounds().getWidth(), 2400);
  EXPECT_EQ(editor->getBounds().getHeight(), 800);
  editor->setBoundsConstrained({0, 0, 1000, 500});
  const int w = editor->getWidth(), h = editor->getHeight();
  EXPECT_GE(w, 1200);
  EXPECT_LE(w, 2400);
  EXPECT_NEAR(static_cast<double>(w) / h, 3.0, 0.01);
}

// Anything but an array of exactly four numbers gives an empty rectangle at the origin, including
// a void value such as a missing layout entry.
TEST(RectOf, OnlyFourNumbers) {
  EXPECT_EQ(vek::rect_of(juce::JSON::parse("[1, 2, 3, 4]")), juce::Rectangle<float>(1, 2, 3, 4));
  EXPECT_TRUE(vek::rect_of(juce::JSON::parse("[1, 2, 3]")).isEmpty());
  EXPECT_TRUE(vek::rect_of(juce::JSON::parse("[1, 2, 3, 4, 5]")).isEmpty());
  EXPECT_TRUE(vek::rect_of(juce::var()).isEmpty());
  EXPECT_EQ(vek::rect_of(juce::var()).getPosition(), juce::Point<float>());
}

TEST_F(EditorTest, ReadoutsShowValuesInTheirOwnForm) {
  struct Case {
    const char* id;
    float value;
    const char* text;
    const char* unit;
  };
  // The form depends on the parameter: trims carry a plus sign but the threshold doesn't, 11000 Hz
  // reads as 11.0 kHz, and density puts the percent sign in the text and leaves the unit label
  // empty. A tiny negative trim must round to "0.0" without a minus sign.
  const Case cases[] = {
      {"inputTrim", 1.5f, "+1.5", "dB"},  {"inputTrim", 0.0f, "0.0", "dB"},   {"inputTrim", -0.8f, "-0.8", "dB"},
      {"threshold", 12.0f, "12.0", "dBu"}, {"highFreq", 11000.0f, "11.0", "kHz"}, {"lowFreq", 110.0f, "110", "Hz"},
      {"release", 400.0f, "400", "ms"},   {"density", 0.35f, "35%", ""},       {"outputTrim", -0.000001f, "0.0", "dB"},
      {"hpfFreq", 25.3f, "25.3", "Hz"},
  };
  for (const Case& c : cases) {
    // The synchronous notification runs the listeners before the call returns, so the readout can
    // be checked at once without a message loop.
    knob(c.id).setValue(c.value, juce::sendNotificationSync);
    EXPECT_EQ(readout(c.id).getText(), c.text) << c.id << " " << c.value;
    EXPECT_EQ(dynamic_cast<juce::Label*>(find_named(juce::String(c.id) + " unit"))->getText(), c.unit) << c.id;
  }
}

TEST_F(EditorTest, TypedEntries) {
  struct Case {
    const char* id;
    float start;
    const char* typed;
    float expected;
  };
  // A bare number is taken in the displayed unit: "12.5" means 12.5 kHz for `highFreq`, and "0.4"
  // means 0.4 % for `width`, stored as 0.004. A matching unit may be typed in any case, as in
  // "khz". Text that isn't a number, or a wrong unit such as dBu on a dB trim, leaves the value
  // alone. "1e3" parses as 1000 and ends at 800.
  const Case cases[] = {
      {"highFreq", 11000.0f, "12.5", 12500.0f},    {"highFreq", 11000.0f, "12.5 khz", 12500.0f},
      {"highFreq", 11000.0f, "12500 hz", 12500.0f}, {"width", 0.0f, "40", 0.4f},
      {"width", 0.0f, "40 %", 0.4f},                 {"width", 0.0f, "0.4", 0.004f},
      {"inputTrim", 0.0f, "-3", -3.0f},               {"inputTrim", 1.0f, "3 dbu", 1.0f},
      {"inputTrim", 1.0f, "abc", 1.0f},               {"widthHpf", 150.0f, "1e3", 800.0f},
      {"threshold", 12.0f, "4 dBu", 4.0f},
  };
  for (const Case& c : cases) {
    vek::Rotary& k = knob(c.id);
    k.setValue(c.start, juce::sendNotificationSync);
    const juce::String shown_before = readout(c.id).getText();
    readout(c.id).setText(c.typed, juce::sendNotificationSync);
    EXPECT_NEAR(processor.parameter_value(c.id), c.expected, 1e-4) << c.id << " '" << c.typed << "'";
    // Equal start and expected values mark the rejected entries. For those the readout must also
    // return to its earlier text and not keep showing what was typed.
    if (juce::approximatelyEqual(c.expected, c.start)) {
      EXPECT_EQ(readout(c.id).getText(), shown_before) << c.typed;
    }
  }
}

// Zero gain sits on the middle frame, 30, and 9 dB on the last, 60. Double-click must return to
// the parameter's default, not to the value last set.
TEST_F(EditorTest, KnobsShowTheFrameOfTheirValue) {
  vek::Rotary& k = knob("lowGain");
  k.setValue(0.0, juce::sendNotificationSync);
  EXPECT_EQ(vek::knob_frame_index(k.valueToProportionOfLength(k.getValue())), 30);
  k.setValue(9.0, juce::sendNotificationSync);
  EXPECT_EQ(vek::knob_frame_index(k.valueToProportionOfLength(k.getValue())), 60);
  EXPECT_DOUBLE_EQ(k.getDoubleClickReturnValue(), 0.0);
  EXPECT_DOUBLE_EQ(knob("highFreq").getDoubleClickReturnValue(), 11000.0);
}

// Lamps are refreshed by `tick`, so every change needs a tick before it is checked. One section
// switch darkens its own lamp only, while bypass darkens all five.
TEST_F(EditorTest, LampsFollowSwitchesAndBypass) {
  auto lit = [&](const char* id) { return key(id).getToggleState(); };
  editor->tick();
  EXPECT_TRUE(lit("pilotInput"));
  EXPECT_TRUE(lit("pilotTone"));
  set_param(processor, "widthOn", 0.0f);
  editor->tick();
  EXPECT_FALSE(lit("pilotField"));
  EXPECT_TRUE(lit("pilotFlux"));
  set_param(processor, "bypass", 1.0f);
  editor->tick();
  for (const char* id : {"pilotInput", "pilotTone", "pilotOpto", "pilotField", "pilotFlux"}) EXPECT_FALSE(lit(id)) << id;
  // The parameter is switched off again first, so the dark lamp that follows can only come from
  // the host's own bypass flag.
  set_param(processor, "bypass", 0.0f);
  processor.meters.host_bypassed = true;
  editor->tick();
  EXPECT_FALSE(lit("pilotInput"));
  // Both start as true so that a false result must have been written by the call.
  bool clicks = true, child_clicks = true;
  key("pilotInput").getInterceptsMouseClicks(clicks, child_clicks);
  EXPECT_FALSE(clicks);
  EXPECT_FALSE(key("pilotInput").getWantsKeyboardFocus());
  EXPECT_EQ(key("pilotInput").getTooltip(), "");
}

TEST_F(EditorTest, RatioKeyWritesTheParameter) {
  vek::Key& ratio = key("ratio");
  // The click is posted as a message and not carried out at once, so the dispatch loop has to run
  // before the parameter is read.
  ratio.triggerClick();
  juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  EXPECT_FLOAT_EQ(processor.parameter_value("ratio"), 1.0f);
  ratio.triggerClick();
  juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  EXPECT_FLOAT_EQ(processor.parameter_value("ratio"), 0.0f);
  // The opposite direction: a change made on the parameter reaches the key at the next tick.
  set_param(processor, "ratio", 1.0f);
  editor->tick();
  EXPECT_TRUE(ratio.getToggleState());
}

TEST_F(EditorTest, PresetBoxFollowsThePresetState) {
  editor->tick();
  EXPECT_EQ(editor->preset_text(), "Neutral Foundation");
  processor.apply_factory_preset(1);
  editor->tick();
  EXPECT_EQ(editor->preset_text(), "Mix - Quiet Glue");
  // Moving one control away from the preset's values keeps the name and adds a star.
  knob("release").setValue(800.0, juce::sendNotificationSync);
  editor->tick();
  EXPECT_EQ(editor->preset_text(), "Mix - Quiet Glue *");
  // The old editor is destroyed before the next is created, so two never exist on one processor.
  // The new one opens on an edited preset and shows an empty box, not the starred name.
  editor.reset();
  EXPECT_TRUE(processor.fresh);
  editor.reset(static_cast<VEKEditor*>(processor.createEditor()));
  editor->tick();
  EXPECT_EQ(editor->preset_text(), "");
  processor.current_preset = 20;  // no factory preset: the box is left alone
  editor->tick();
  EXPECT_EQ(editor->preset_text(), "");
}

// A peak shows at once and then falls by 0.88 per tick, about 1.11 dB. After 44 falling ticks the
// level is 0.88^44, or -48.9 dB; one tick fewer would leave it at -47.7 dB, above the limit
// checked here.
TEST_F(EditorTest, MetersFallByTheTickFactor) {
  processor.meters.output_peak_left = 1.0f;
  editor->tick();
  EXPECT_FLOAT_EQ(editor->meter_level(0), 1.0f);
  processor.meters.output_peak_left = 0.0f;
  editor->tick();
  EXPECT_FLOAT_EQ(editor->meter_level(0), 0.88f);
  for (int i = 0; i < 43; ++i) editor->tick();
  EXPECT_LT(20.0 * std::log10(editor->meter_level(0)), -48.0) << "empty after 44 ticks";
}

TEST_F(EditorTest, SnapshotFromTheEnvironment) {
  // The nested folders don't exist yet, so writing the snapshot has to create them.
  const std::string folder = scratch("snapshots/not/yet");
  const std::string path = folder + "/vek.png";
  ::setenv("VEK_SNAPSHOT", path.c_str(), 1);
  // The picture is written on the fifteenth tick, not before: fourteen ticks leave no file and one
  // more produces it.
  for (int i = 0; i < 14; ++i) editor->tick();
  EXPECT_FALSE(juce::File(path).exists());
  editor->tick();
  ::unsetenv("VEK_SNAPSHOT");
  ASSERT_TRUE(juce::File(path).existsAsFile());
  const juce::Image picture = juce::ImageFileFormat::loadFrom(juce::File(path));
  // The picture has the full artwork size although the editor itself is 1440 by 480.
  EXPECT_EQ(picture.getWidth(), 2400);
  EXPECT_EQ(picture.getHeight(), 800);
  // A path that can't be created must be reported as false.
  EXPECT_FALSE(editor->write_snapshot(juce::File("/proc/no/such/place.png")));
}

}  // namespace vek_editor_test_detail
using namespace vek_editor_test_detail;

namespace vek_editor_test_detail {

// The snapshot as an independent reader sees it: every knob and key shows the
// frame of its value, bypassed tones of peak 1.0 and 0.5 light the meters, and
// every lamp is dark while bypassed.
TEST(EditorSnapshot, PilFindsEveryControlsFrame) {
  ASSERT_TRUE(have_python_module("PIL")) << "python3-pil is needed (scripts/setup)";
  VEKProcessor processor;
  processor.apply_factory_preset(13);
  // Values away from the preset's own, so that a control stuck on its preset or default frame
  // would be noticed.
  const std::pair<const char*, float> moved[] = {{"hpfFreq", 60.0f}, {"inputTrim", -7.5f}, {"lowFreq", 200.0f},
                                                 {"highGain", 4.0f},  {"release", 1200.0f}, {"width", 0.66f},
                                                 {"ratio", 1.0f},     {"hpfOn", 1.0f},     {"outputTrim", 9.0f}};
  for (const auto& [id, value] : moved) set_param(processor, id, value);
  set_param(processor, "bypass", 1.0f);
  processor.prepareToPlay(48000.0, 512);
  // Constant samples make the peaks exact, and bypass keeps the chain from changing them: 1.0 on
  // the left and 0.5 on the right.
  std::vector<float> left(2048, 1.0f), right(2048, 0.5f);
  run_blocks(processor, left, right, 512);

  std::unique_ptr<VEKEditor> editor(static_cast<VEKEditor*>(processor.createEditor()));
  const std::string path = scratch("pil/vek.png");
  ::setenv("VEK_SNAPSHOT", path.c_str(), 1);
  for (int i = 0; i < 15; ++i) editor->tick();
  ::unsetenv("VEK_SNAPSHOT");
  ASSERT_TRUE(juce::File(path).existsAsFile());

  std::string frames = "{";
  // Builds the JSON object by hand. The string is longer than its opening brace once an entry
  // exists, so only later entries get a comma, as in {"ratio": 1, "hpfOn": 1}.
  auto add = [&frames](const juce::String& id, int index) {
    frames += (frames.size() > 1 ? ", \"" : "\"") + id.toStdString() + "\": " + std::to_string(index);
  };
  for (juce::Component* child : editor->getChildren()) {
    if (auto* knob = dynamic_cast<vek::Rotary*>(child))
      add(knob->param_id, vek::knob_frame_index(knob->valueToProportionOfLength(knob->getValue())));
    else if (auto* key = dynamic_cast<vek::Key*>(child)) {
      if (key->param_id.startsWith("pilot")) {
        EXPECT_FALSE(key->getToggleState()) << key->param_id;
      }
      add(key->param_id, key->getToggleState() ? 1 : 0);
    }
  }
  frames += "}";
  const std::string expected = scratch("pil/expected.json");
  // The meter pair is the expected reading for left and right, 16 for peak 1.0 and 14 for 0.5.
  ASSERT_TRUE(juce::File(expected).replaceWithText("{\"frames\": " + frames + ", \"meters\": [16, 14]}"));
  const std::string art = std::string(VEK_ART_DIR);
  std::string output;
  EXPECT_EQ(run(python + " " + source("plugins/vek/tests/snapshot_check.py") + " " + path + " " + art +
                    "/frames.zip " + art + "/layout.json " + expected,
                &output),
            0)
      << output;
  // An exit code of 0 alone would also pass if the script had looked at too few controls, so the
  // count is checked too.
  EXPECT_NE(output.find("checked 30 controls"), std::string::npos) << output;
}

}  // namespace vek_editor_test_detail

namespace vek_editor_test_detail {

// Lit segments of the gain-reduction meter in a full-size picture of the editor.
int lit_reduction_segments(VEKEditor& editor) {
  // The scale brings the picture to 2400 pixels wide whatever the editor's size, so the rectangle
  // below can use artwork coordinates.
  const juce::Image picture = editor.createComponentSnapshot(editor.getLocalBounds(), true,
                                                             2400.0f / static_cast<float>(editor.getWidth()));
  const juce::Rectangle<float> gr{871.25f, 470.0f, 387.5f, 12.5f};
  int lit = 0;
  for (int k = 0; k < 24; ++k) {
    // Segments are 387.5 / 24 = 16.1 pixels apart and sampled at 0.4 of that step, so the first is
    // read at x = 877. A blue value above 150 counts as lit.
    const float x = gr.getX() + (static_cast<float>(k) + 0.4f) * gr.getWidth() / 24.0f;
    const juce::Colour c = picture.getPixelAt(static_cast<int>(x), static_cast<int>(gr.getCentreY()));
    lit += c.getBlue() > 150 ? 1 : 0;
  }
  return lit;
}

TEST(EditorMeters, GainReductionSegments) {
  VEKProcessor processor;
  std::unique_ptr<VEKEditor> editor(static_cast<VEKEditor*>(processor.createEditor()));
  struct Case {
    float reduction;
    int lit;
  };
  // Each segment covers 0.5 dB and any part of one lights it: 0.5 gives 1, 0.51 gives 2, and 5.2 /
  // 0.5 = 10.4 gives 11. Values past 12 dB stay at all 24.
  for (const Case c : {Case{0.0f, 0}, Case{0.5f, 1}, Case{0.51f, 2}, Case{5.2f, 11}, Case{11.6f, 24}, Case{30.0f, 24}}) {
    processor.meters.gain_reduction = c.reduction;
    editor->tick();
    EXPECT_EQ(lit_reduction_segments(*editor), c.lit) << c.reduction << " dB";
  }
}

TEST(SkinTest, PresetBoxFontAndColours) {
  auto art = vek::Art::shared();
  vek::Skin skin(art->typeface);
  juce::ComboBox box;
  box.setSize(300, 20);
  EXPECT_FLOAT_EQ(skin.getComboBoxFont(box).getHeight(), 12.8f);
  juce::Label label;
  skin.positionComboBoxText(box, label);
  EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(8, 0, 284, 20));
  EXPECT_EQ(skin.findColour(juce::PopupMenu::backgroundColourId), juce::Colour(0xff151c20));
  EXPECT_EQ(skin.findColour(juce::TooltipWindow::textColourId), juce::Colour(0xffe1e8e4));
  // Asking for another name in bold must still return the embedded typeface.
  EXPECT_EQ(skin.getTypefaceForFont(juce::Font("Anything", 30.0f, juce::Font::bold)), art->typeface);
}

}  // namespace vek_editor_test_detail
