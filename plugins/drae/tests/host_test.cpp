// DRAE as JUCE's own VST3 hosting sees it: one type in its bundle, named and
// versioned, its parameters and programs, latency by rate, layouts, and its
// state carried between instances.

#include "juce_host_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <tuple>

namespace drae_host_test_detail {

using davud_juce_testing::pump_messages;

// Loads the built bundle through JUCE's plug-in hosting and checks only what a host can read: the
// type description, parameter texts, programs, latency, layouts and saved state. The base fixture
// supplies the scanned types and make(), which creates a new instance. Parameters are addressed by
// position, so 0 is Drae, 2 is Punch and 6 is Character throughout. Where a change may reach the
// host through the message loop, the tests pump messages before reading. The window test works
// without the fixture, running an outside program and judging its screenshot.
class DraeHost : public davud_juce_testing::OneTypeHost {
 protected:
  DraeHost() : OneTypeHost(DRAE_BUNDLE) {}
};

TEST_F(DraeHost, TypeIdentity) {
  const auto& type = types.front();
  EXPECT_EQ(type.name, "DRAE");
  EXPECT_EQ(type.manufacturerName, "Brask Audio");
  EXPECT_EQ(type.version, "1.0.3");
  EXPECT_EQ(type.category, "Fx|Dynamics|EQ|Restoration");
  EXPECT_FALSE(type.isInstrument);
  EXPECT_EQ(type.numInputChannels, 2);
  EXPECT_EQ(type.numOutputChannels, 2);
  // The typeface's licence travels with the bundle.
  EXPECT_TRUE(juce::File(DRAE_BUNDLE).getChildFile("Contents/Resources/Inter-OFL.txt").existsAsFile());
}

TEST_F(DraeHost, ParametersProgramsAndTexts) {
  auto instance = make();
  ASSERT_NE(instance, nullptr);
  const auto& params = instance->getParameters();
  struct Row {
    const char* name;
    const char* label;
    const char* at_default;
    const char* at_0;
    const char* at_1;
  };
  // The position in this table is the parameter's index in the host, so a new or moved parameter
  // shifts the rows after it. The last two texts are the ends of the normalized range: Output
  // reads -24.0 dB at 0 and +12.0 dB at 1.
  const Row rows[] = {
      {"Drae", "%", "60 %", "0 %", "100 %"},
      {"Clean", "%", "50 %", "0 %", "100 %"},
      {"Punch", "%", "50 %", "0 %", "100 %"},
      {"Tone", "%", "60 %", "0 %", "100 %"},
      {"Low", "dB", "0.0 dB", "-6.0 dB", "+6.0 dB"},
      {"Bite", "dB", "0.0 dB", "-6.0 dB", "+6.0 dB"},
      {"Character", "", "Modern", "Deep", "Vintage"},
      {"Output", "dB", "0.0 dB", "-24.0 dB", "+12.0 dB"},
      {"Listen Noise", "", "Off", "Off", "Noise only"},
      {"Auto", "", "Learning", "Locked", "Learning"},
      {"Bypass", "", "On", "On", "Bypassed"},
  };
  // More than eleven is allowed, because JUCE's wrapper can add a parameter for the programs; the
  // last loop insists that anything extra is just that.
  ASSERT_GE(params.size(), static_cast<int>(std::size(rows)));
  for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
    const Row& row = rows[i];
    auto* p = params[i];
    EXPECT_EQ(p->getName(100), row.name) << i;
    EXPECT_EQ(p->getLabel(), row.label) << row.name;
    EXPECT_EQ(p->getText(p->getValue(), 64), row.at_default) << row.name;
    EXPECT_EQ(p->getText(0.0f, 64), row.at_0) << row.name;
    EXPECT_EQ(p->getText(1.0f, 64), row.at_1) << row.name;
  }
  for (int i = static_cast<int>(std::size(rows)); i < params.size(); ++i)
    EXPECT_EQ(params[i]->getName(100), "Program") << i;
  EXPECT_EQ(instance->getNumPrograms(), 19);
  EXPECT_EQ(instance->getProgramName(0), "Default");
  // Programs count from 0, so 18 is the last of the 19.
  EXPECT_EQ(instance->getProgramName(18), "Max Drae");
}

TEST_F(DraeHost, LatencyByRateAndLayouts) {
  struct Case {
    double rate;
    int latency;
  };
  // Latency does not scale with the rate: twice 583 would be 1166, yet 96 kHz gives 1143. Each
  // rate therefore needs its own number.
  for (const Case& c : {Case{44100, 579}, Case{48000, 583}, Case{96000, 1143}, Case{192000, 2263}}) {
    auto instance = make(c.rate, 512);
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(c.rate, 512);
    // Gives a latency change announced through the message loop time to arrive before the value is
    // read.
    pump_messages(30);
    EXPECT_EQ(instance->getLatencySamples(), c.latency) << c.rate;
    instance->releaseResources();
  }
  auto instance = make();
  ASSERT_NE(instance, nullptr);
  // The helper returns a description of the layouts that went wrong, so an empty string is a pass.
  EXPECT_EQ(davud_juce_testing::wrong_layouts(*instance, false), "");
}

// A program chosen by the host: the plug-in tells the host that the program
// changed, and the host reads every parameter again and shows the preset's values.
TEST_F(DraeHost, ProgramChangeShowsThePresetsValuesInTheHost) {
  auto a = make();
  ASSERT_NE(a, nullptr);
  // Program 11 differs from the defaults in both values read below, Vintage against Modern and 70
  // % against 60 %, so an ignored program change cannot pass.
  a->setCurrentProgram(11);
  settle(*a);
  EXPECT_EQ(a->getParameters()[6]->getText(a->getParameters()[6]->getValue(), 64), "Vintage");
  EXPECT_EQ(a->getParameters()[0]->getText(a->getParameters()[0]->getValue(), 64), "70 %");
  const ProgramView view = view_after_program(11);
  EXPECT_EQ(view.stale, "");
  // Without this an empty stale list would prove little, since it would also be empty if the
  // program had moved no parameter.
  EXPECT_GT(view.moved, 1);
}

TEST_F(DraeHost, StateMovesBetweenInstances) {
  auto a = make();
  ASSERT_NE(a, nullptr);
  auto* punch = a->getParameters()[2];
  punch->setValueNotifyingHost(0.8f);
  a->setCurrentProgram(11);
  pump_messages(30);
  juce::MemoryBlock state;
  a->getStateInformation(state);
  // A new instance starts at Modern and 60 %, so the values read from it below can only come from
  // the restored state.
  auto b = make();
  ASSERT_NE(b, nullptr);
  b->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
  pump_messages(30);
  EXPECT_EQ(b->getParameters()[6]->getText(b->getParameters()[6]->getValue(), 64), "Vintage");
  EXPECT_EQ(b->getParameters()[0]->getText(b->getParameters()[0]->getValue(), 64), "70 %");
}

}  // namespace drae_host_test_detail
using namespace drae_host_test_detail;

namespace drae_host_test_detail {

// The editor embedded in a JUCE host window under Xvfb, photographed by xwd.
TEST(DraeHostWindow, EditorOpensInAHostWindow) {
  // A missing tool fails the test instead of skipping it, so a machine without the tools cannot
  // report success.
  if (const auto missing = davud_juce_testing::missing_window_tool()) FAIL() << *missing << " is needed";
  const std::string png = std::string(DAVUD_TEST_TMP) + "/drae_host_window.png";
  auto [output, ok] = davud_juce_testing::photograph_editor_window(DAVUD_JUCE_EDITOR_WINDOW, DRAE_BUNDLE, png, "1600x800");
  ASSERT_TRUE(ok) << output;
  // 1600 x 800 screen: the width term gives 1247 / 1180, limited to 1.
  EXPECT_NE(output.find("editor 1180 x 580"), std::string::npos) << output;
  // The page under the title bar: orange lit ticks and lamps show.
  std::tie(output, ok) = davud_juce_testing::command_output(
      std::string("/usr/bin/python3 -c \"") +
      "from PIL import Image\n"
      "im = Image.open('" + png + "').convert('RGB')\n"
      "orange = lambda box: sum(1 for p in im.crop(box).getdata() if p[0] > 200 and 60 < p[1] < 170 and p[2] < 90)\n"
      "print(orange((0, 30, 1180, 610)), orange((1200, 0, 1600, 800)))\n"
      "\"");
  ASSERT_TRUE(ok) << output;
  int inside = 0, outside = 0;
  // Both counts must be parsed. If the script printed something else, outside would keep its 0 and
  // the last check would pass on nothing.
  ASSERT_EQ(std::sscanf(output.c_str(), "%d %d", &inside, &outside), 2) << output;
  // The first box starts at y = 30, under the title bar, and ends at 30 + 580 = 610, which is the
  // whole page.
  EXPECT_GT(inside, 100) << "the editor's lit ticks and lamps should show";
  // The second box starts 20 pixels to the right of the 1180-wide editor. No orange there shows
  // that the first count comes from the page and not from the screen behind it.
  EXPECT_EQ(outside, 0);
}

}  // namespace drae_host_test_detail
