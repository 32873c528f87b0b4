// The editor's controls: what a drag, a click, a double-click and a wheel step
// write to the bound parameter, the tick ring's rules, and the fader's meters.

#include "controls.h"
#include "processor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace controls_test_detail {

}  // namespace controls_test_detail
using namespace controls_test_detail;

namespace drae_controls_fixture {

// Gives every test its own processor, so parameter values written by one test never reach the
// next. The helpers work in the parameter's own units (per cent, dB, choice index), while the
// controls and the host work in the normalised 0 to 1 range.
struct DraeControls : testing::Test {
  drae::DraeProcessor processor;
  // The id has to name an existing parameter, because the pointer that comes back is dereferenced
  // without a check.
  juce::RangedAudioParameter& param(const char* id) { return *processor.parameters.getParameter(id); }
  // setValueNotifyingHost takes a normalised value, so the plain one is converted first. The write
  // goes through the host path and therefore also reaches the listeners, including a knob bound to
  // the same parameter.
  void set_plain(const char* id, float plain) {
    auto& p = param(id);
    p.setValueNotifyingHost(p.convertTo0to1(plain));
  }
  float plain(const char* id) { return param(id).convertFrom0to1(param(id).getValue()); }
};

}  // namespace drae_controls_fixture
using drae_controls_fixture::DraeControls;

namespace controls_test_detail {

// Counts the values the host hears of one parameter.
struct ChangeCounter : juce::AudioProcessorParameter::Listener {
  // Listeners are called during the write itself, so a test can read the count straight after the
  // action. The parameter keeps a bare pointer to the listener, and the processor outlives a local
  // counter: remove the listener before the counter goes out of scope.
  int changes = 0;
  void parameterValueChanged(int, float) override { ++changes; }
  void parameterGestureChanged(int, bool) override {}
};

// The centre is in page coordinates, and 41 is the number of ticks in the ring. Tests that check
// hits must choose bounds that put this centre at a known local point.
const drae::ui::Knob::Style plain_knob{{500.0f, 300.0f}, 178.0f, 118.0f, 41, false};

}  // namespace controls_test_detail

// A long tick falls on each fifth index from 0, so both ends of the ring are long: 41 ticks give
// nine long ones, 11 ticks give three.
TEST(DraeControlsTicks, LongTicksFollowTheRingSize) {
  std::vector<int> long41, long11;
  for (int i = 0; i < 41; ++i)
    if (drae::ui::is_long_tick(i, 41)) long41.push_back(i);
  for (int i = 0; i < 11; ++i)
    if (drae::ui::is_long_tick(i, 11)) long11.push_back(i);
  EXPECT_EQ(long41, (std::vector<int>{0, 5, 10, 15, 20, 25, 30, 35, 40}));
  EXPECT_EQ(long11, (std::vector<int>{0, 5, 10}));
}

TEST(DraeControlsTicks, LitTicksForUnipolarAndBipolarKnobs) {
  struct Case {
    float position;
    bool bipolar;
    std::vector<int> lit;
  };
  // A unipolar knob stays dark up to and including 0.002, so a value that is practically zero
  // lights nothing, while 0.0021 already lights tick 0. A bipolar knob at rest still shows its
  // middle tick.
  const std::vector<Case> cases{
      {0.0f, false, {}},           {0.002f, false, {}},         {0.0021f, false, {0}},
      {0.5f, false, {0, 1, 2, 3, 4, 5}}, {1.0f, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {0.5f, true, {5}},           {0.75f, true, {5, 6, 7}},    {0.0f, true, {0, 1, 2, 3, 4, 5}},
      {0.3f, true, {3, 4, 5}},
  };
  for (const auto& c : cases) {
    std::vector<int> lit;
    for (int i = 0; i < 11; ++i)
      if (drae::ui::is_lit_tick(i, 11, c.position, c.bipolar)) lit.push_back(i);
    EXPECT_EQ(lit, c.lit) << c.position << (c.bipolar ? " bipolar" : "");
  }
}

TEST_F(DraeControls, KnobDragsUpwardsAndAThirdAsMuchSideways) {
  struct Case {
    int dx, dy;
    bool fine;
    float expected;
  };
  // Up is negative y. 260 pixels cover the full range, or 1200 with fine set, and sideways
  // movement counts 0.3 of its pixels: 100 to the right gives 30 / 260 = 0.115. Movement past an
  // end is clamped, as with -100 sideways from 0 or 1000 pixels up.
  const std::vector<Case> cases{
      {0, -260, false, 1.0f},         {0, -130, false, 0.5f},   {0, -260, true, 260.0f / 1200.0f},
      {100, 0, false, 30.0f / 260.0f}, {-100, 0, false, 0.0f},   {0, -1000, false, 1.0f},
  };
  drae::ui::Knob knob(param("drae"), &processor.undo_manager, plain_knob, nullptr);
  for (const auto& c : cases) {
    // Starting from 0 makes the expected value equal to the distance moved, and it undoes the
    // previous case, since one knob serves the whole table.
    set_plain("drae", 0.0f);
    EXPECT_FLOAT_EQ(knob.position(), 0.0f);
    knob.begin_drag();
    knob.drag_by(c.dx, c.dy, c.fine);
    knob.end_drag();
    // The parameter rounds to its 0.1 % step.
    EXPECT_NEAR(param("drae").getValue(), c.expected, 0.0011f) << c.dx << "," << c.dy << (c.fine ? " fine" : "");
    EXPECT_FLOAT_EQ(knob.position(), param("drae").getValue()) << "the knob follows the parameter";
  }
}

TEST_F(DraeControls, KnobDragContinuesFromWhereItStarted) {
  drae::ui::Knob knob(param("drae"), &processor.undo_manager, plain_knob, nullptr);
  // The drag adds to the value held at begin_drag: 26 of 260 pixels is 10 %, so 50 becomes 60. Had
  // it continued from the 90 written in between, the result would be 100.
  set_plain("drae", 50.0f);
  knob.begin_drag();
  set_plain("drae", 90.0f);  // automation meanwhile
  knob.drag_by(0, -26, false);
  knob.end_drag();
  EXPECT_NEAR(plain("drae"), 60.0f, 0.05f);
}

// Covers the steps that need no drag. The parameter "drae" has its default at 60 %, and the fader
// resets to 0 dB.
TEST_F(DraeControls, DoubleClickAndWheel) {
  drae::ui::Knob knob(param("drae"), &processor.undo_manager, plain_knob, nullptr);
  set_plain("drae", 10.0f);
  knob.reset_to_default();
  EXPECT_NEAR(plain("drae"), 60.0f, 1e-3f);
  // A second reset changes nothing the host hears.
  ChangeCounter counter;
  param("drae").addListener(&counter);
  knob.reset_to_default();
  // The value already equals the default, so the reset must not send a notification that a host
  // could record as an edit.
  EXPECT_EQ(counter.changes, 0);
  param("drae").removeListener(&counter);

  struct Case {
    float from, delta, expected;
  };
  // One wheel step moves the knob by 0.06 of the range. The last two cases would land at 1.04 and
  // -0.04 and are held at the ends.
  for (const Case& c : {Case{0.5f, 1.0f, 0.56f}, Case{0.5f, -1.0f, 0.44f}, Case{0.98f, 1.0f, 1.0f},
                        Case{0.02f, -1.0f, 0.0f}}) {
    param("drae").setValueNotifyingHost(c.from);
    knob.wheel_by(c.delta);
    EXPECT_NEAR(param("drae").getValue(), c.expected, 0.0011f) << c.from << " " << c.delta;
  }

  drae::ui::Fader fader(param("output"), &processor.undo_manager);
  set_plain("output", -10.0f);
  fader.reset_to_unity();
  EXPECT_NEAR(plain("output"), 0.0f, 1e-3f);
  // The fader's wheel step is smaller, 0.04 of the range, with the same clamping at both ends.
  for (const Case& c : {Case{0.5f, 1.0f, 0.54f}, Case{0.5f, -1.0f, 0.46f}, Case{0.99f, 1.0f, 1.0f},
                        Case{0.01f, -1.0f, 0.0f}}) {
    param("output").setValueNotifyingHost(c.from);
    fader.wheel_by(c.delta);
    EXPECT_NEAR(param("output").getValue(), c.expected, 0.0005f) << c.from << " " << c.delta;
  }
}

// The fader takes absolute y positions in begin_drag and drag_to, where the knob takes offsets.
// From 300 to -24 is 324 pixels, the full range; to 138 is 162 pixels, half of it. With fine set
// the same 324 pixels are a fifth of 1620, so 0.2. Dragging down from 0 stays at 0.
TEST_F(DraeControls, FaderDragCovers324PixelsOrFiveTimesThatWithShift) {
  drae::ui::Fader fader(param("output"), &processor.undo_manager);
  struct Case {
    float from_y, to_y;
    bool fine;
    float expected;
  };
  for (const Case& c : {Case{300.0f, -24.0f, false, 1.0f}, Case{300.0f, 138.0f, false, 0.5f},
                        Case{300.0f, -24.0f, true, 0.2f}, Case{0.0f, 50.0f, false, 0.0f}}) {
    param("output").setValueNotifyingHost(0.0f);
    fader.begin_drag(c.from_y);
    fader.drag_to(c.to_y, c.fine);
    fader.end_drag();
    EXPECT_NEAR(param("output").getValue(), c.expected, 0.0005f) << c.from_y << " -> " << c.to_y;
  }
}

TEST_F(DraeControls, KnobWithoutRingAnswersWithinItsBody) {
  drae::ui::Knob knob(param("punch"), &processor.undo_manager, {{314.0f, 136.0f}, 40.0f, 0.0f, 0, false}, nullptr);
  // The style's centre (314, 136) less the origin (264, 86) gives the local centre.
  knob.setBounds(264, 86, 100, 100);  // centre at (50, 50) inside
  EXPECT_TRUE(knob.hitTest(50, 50));
  EXPECT_TRUE(knob.hitTest(50 + 26, 50));
  EXPECT_FALSE(knob.hitTest(50 + 27, 50));
  // The corner lies inside the component's rectangle but about 71 pixels from the centre, so the
  // hit area is the round knob and clicks in the corners can pass to what lies beneath.
  EXPECT_FALSE(knob.hitTest(0, 0));
  drae::ui::Knob ringed(param("drae"), &processor.undo_manager, plain_knob, nullptr);
  // Here the page centre (500, 300) falls on local (140, 140), and the hit radius ends between 120
  // and 121 pixels.
  ringed.setBounds(360, 160, 280, 280);
  EXPECT_TRUE(ringed.hitTest(140 + 120, 140)) << "the ring reaches further than the body";
  EXPECT_FALSE(ringed.hitTest(140 + 121, 140));
}

TEST_F(DraeControls, PillsClickOnlyInsideTheirAreaAndUndragged) {
  // A choice pill writes its own value, here 4, when clicked, and counts as on while the parameter
  // holds that value.
  drae::ui::Pill choice(param("character"), &processor.undo_manager, "WARM", drae::ui::Pill::Kind::choice, 4, false);
  choice.setBounds(0, 0, 108, 40);
  choice.area = {4.0f, 4.0f, 100.0f, 32.0f};
  set_plain("character", 1.0f);
  EXPECT_FALSE(choice.is_on());
  choice.click_at({2.0f, 20.0f}, false);  // in the margin
  choice.click_at({104.0f, 20.0f}, false);  // the right edge is outside
  choice.click_at({50.0f, 20.0f}, true);  // dragged
  // One check covers the three clicks above: had any of them been taken, the value would now be 4.
  EXPECT_FLOAT_EQ(plain("character"), 1.0f);
  choice.click_at({4.0f, 4.0f}, false);  // the top-left corner is inside
  EXPECT_FLOAT_EQ(plain("character"), 4.0f);
  EXPECT_TRUE(choice.is_on());
  ChangeCounter counter;
  param("character").addListener(&counter);
  choice.click_at({50.0f, 20.0f}, false);  // already selected
  EXPECT_EQ(counter.changes, 0);
  param("character").removeListener(&counter);

  // A toggle pill flips the parameter between 0 and 1 at each click. Hits are tested against the
  // area field, so no bounds are set here.
  drae::ui::Pill bypass(param("bypass"), &processor.undo_manager, "BYPASS", drae::ui::Pill::Kind::toggle, 0, true);
  bypass.area = {4.0f, 4.0f, 100.0f, 32.0f};
  EXPECT_FALSE(bypass.is_on());
  bypass.click_at({50.0f, 20.0f}, false);
  EXPECT_TRUE(bypass.is_on());
  EXPECT_FLOAT_EQ(plain("bypass"), 1.0f);
  bypass.click_at({50.0f, 20.0f}, false);
  EXPECT_FLOAT_EQ(plain("bypass"), 0.0f);

  drae::ui::ListenButton listen(param("listen"), &processor.undo_manager);
  // The argument tells whether the mouse was dragged, and a dragged click is ignored.
  listen.click(true);
  EXPECT_FALSE(listen.is_on());
  listen.click(false);
  EXPECT_TRUE(listen.is_on());
  EXPECT_FLOAT_EQ(plain("listen"), 1.0f);
}

TEST_F(DraeControls, FaderMetersFillFromTheirEnds) {
  drae::ui::Fader fader(param("output"), &processor.undo_manager);
  fader.setBounds(668, 116, 72, 356);
  const auto render = [&] {
    // The image starts out fully transparent, so a pixel the fader does not paint reads back as
    // transparent black, which the table calls none. Painting straight into an image needs no
    // window.
    juce::Image image(juce::Image::ARGB, 72, 356, true);
    juce::Graphics g(image);
    fader.paint(g);
    return image;
  };
  // Pixel centres inside a segment: left meter x 709.5, reduction bar x 678.
  const int left_x = 41, reduction_x = 10;
  // Page y positions less the fader's top edge at 116, giving rows 21, 284 and 319 of the image.
  const int near_top = 137 - 116, lower = 400 - 116, reduction_low = 435 - 116;
  struct Case {
    float level_db, reduction_db;
    juce::Colour top, low, reduction;
  };
  const juce::Colour none = juce::Colours::transparentBlack;
  const juce::Colour orange(0xFFFF6A24), red(0xFFFF4A2A);
  // The level meter is still dark at -48 dB and full at +6 dB; 12 dB looks the same as 6, so the
  // level is clamped. The reduction bar reaches its sampled low pixel at 20 dB, and 30 dB changes
  // nothing there.
  const std::vector<Case> cases{
      {-90.0f, 0.0f, none, none, none},
      {-48.0f, 0.0f, none, none, none},
      {6.0f, 20.0f, red, orange, orange},
      {12.0f, 30.0f, red, orange, orange},
  };
  for (const auto& c : cases) {
    fader.level_left_db = c.level_db;
    fader.reduction_db = c.reduction_db;
    const juce::Image image = render();
    SCOPED_TRACE(testing::Message() << c.level_db << " dB, reduction " << c.reduction_db);
    EXPECT_EQ(image.getPixelAt(left_x, near_top), c.top);
    EXPECT_EQ(image.getPixelAt(left_x, lower), c.low);
    EXPECT_EQ(image.getPixelAt(reduction_x, reduction_low), c.reduction);
  }
  // Red only in the top 14 % of the travel: -1.6 dB reaches just under it.
  fader.level_left_db = -2.0f;
  const juce::Image image = render();
  // On a travel from -48 to +6 dB, -2 dB stands at 46 / 54 = 0.852, below the 0.86 where red
  // begins. The whole column is scanned so that a red pixel at any height fails.
  for (int y = 0; y < 356; ++y) EXPECT_NE(image.getPixelAt(left_x, y), red) << y;
}
