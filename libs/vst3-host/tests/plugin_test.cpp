/*
 * Runs the bundle's gain and synth plug-ins through the host's public calls. The fixture registers
 * the bundle and make turns an id into an instance; the signal tests then queue notes, controllers
 * or parameter values and read the effect from the samples that process leaves in a Planar buffer.
 * The synth shows notes as single samples in its left channel and reports transport and gain in
 * its right one.
 */
#include "davud/vst3_host/plugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "alloc_counter.h"
#include "davud/vst3_host/lib.h"
#include "davud/vst3_host/registry.h"
#include "vst3_fixture.h"

namespace vst3_plugin_test {

using namespace vst3_fixture;
using davud_dsp::Taper;
using davud_dsp::Unit;
using davud_vst3_host::plugin::Vst3Plugin;

// SetUp runs before each test, so in one process the same bundle is registered repeatedly, and
// each repeat must succeed as well.
class HostedPlugin : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(davud_vst3_host::registry::register_bundle(test_bundle())); }
  // A failure is recorded with EXPECT and answered with null, because ASSERT cannot be used in a
  // function that returns a value.
  std::unique_ptr<Vst3Plugin> make(const char* id) {
    auto made = davud_vst3_host::registry::instantiate_plugin(id);
    EXPECT_TRUE(made) << made.error().display();
    return made ? std::move(*made) : nullptr;
  }
  // The spans point into the vectors in data, so data must not be resized once built, and a copy's
  // spans would still show the original's samples.
  struct Planar {
    std::vector<std::vector<float>> data;
    std::vector<std::span<float>> spans;
    Planar(std::size_t channels, std::size_t frames, float fill = 0.0f) : data(channels, std::vector<float>(frames, fill)) {
      for (auto& c : data) spans.emplace_back(c);
    }
    davud_dsp::Channels channels() { return spans; }
  };
};

TEST_F(HostedPlugin, DescriptionFollowsTheParameters) {
  const auto* info = davud_vst3_host::plugin_info(kGainId);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "DAVUD Test Gain");
  EXPECT_EQ(info->short_name, "DAVUD Te");
  EXPECT_EQ(info->category, davud_dsp::Category::Dynamics);
  ASSERT_EQ(info->params.size(), 4u);  // hidden and bypass are left out
  const auto& gain = info->params[0];
  EXPECT_EQ(gain.id, "100");
  EXPECT_EQ(gain.unit, Unit::None);
  EXPECT_EQ(gain.max, 2.0f);
  EXPECT_EQ(gain.default_value, 1.0f);
  EXPECT_EQ(gain.taper, Taper::Linear);
  const auto& mode = info->params[1];
  EXPECT_EQ(mode.unit, Unit::Choice);
  // The value is the index of the choice: three names give 0 to 2.
  EXPECT_EQ(mode.max, 2.0f);
  EXPECT_EQ(mode.choices, (std::vector<std::string>{"Soft", "Medium", "Hard"}));
  EXPECT_EQ(info->params[2].unit, Unit::Toggle);
  EXPECT_EQ(info->params[2].default_value, 1.0f);
  const auto& freq = info->params[3];
  EXPECT_EQ(freq.unit, Unit::Hz);
  EXPECT_EQ(freq.taper, Taper::Log);
  EXPECT_NEAR(freq.min, 20.0f, 1e-3f);
  EXPECT_NEAR(freq.max, 20000.0f, 1e-1f);
  EXPECT_EQ(davud_vst3_host::plugin_info(kGainId), info);  // built once
  const auto* synth = davud_vst3_host::plugin_info(kSynthId);
  ASSERT_NE(synth, nullptr);
  EXPECT_TRUE(synth->is_instrument);
}

TEST_F(HostedPlugin, GainParameterScalesTheSignal) {
  auto gain = make(kGainId);
  gain->prepare(48000.0f, 256, 2);
  EXPECT_EQ(gain->latency(), 32u);
  // 300 frames exceed the 256 prepared for, so the call has to be split; frame 299 lies in the
  // second piece.
  Planar audio(2, 300, 0.5f);
  gain->process(audio.channels(), 300);
  EXPECT_FLOAT_EQ(audio.data[0][299], 0.5f);
  EXPECT_TRUE(gain->set_param("100", 0.5f));
  EXPECT_EQ(gain->param("100"), 0.5f);
  EXPECT_FALSE(gain->set_param("999", 1.0f));
  Planar next(2, 64, 0.5f);
  gain->process(next.channels(), 64);
  EXPECT_FLOAT_EQ(next.data[1][10], 0.25f);
  EXPECT_TRUE(gain->set_param("102", 2.5f));  // a switch takes 1
  EXPECT_EQ(gain->param("102"), 1.0f);
  // NaN is accepted but replaced, so it never shows up as the parameter's value.
  EXPECT_TRUE(gain->set_param("100", std::nanf("")));
  EXPECT_EQ(gain->param("100"), 1.0f);  // the default
}

TEST_F(HostedPlugin, NotesArriveAtTheirOffsetsAcrossSubBlocks) {
  auto synth = make(kSynthId);
  synth->prepare(48000.0f, 512, 2);
  // Frame 1500 is offset 476 of the third sub-block (1500 - 1024). The notes are queued out of
  // time order, and the invalid pitch must leave frame 3 silent.
  synth->note_on(1500, 60, 127);
  synth->note_on(3, 200, 127);  // no such pitch
  Planar audio(2, 2000);
  synth->process(audio.channels(), 2000);
  EXPECT_FLOAT_EQ(audio.data[0][1500], 1.0f);  // delivered in the call of 512 frames that starts at 1024
  for (std::size_t i = 0; i < 2000; ++i) {
    if (i != 1500) {
      EXPECT_EQ(audio.data[0][i], 0.0f) << i;
    }
  }
  EXPECT_EQ(synth->pending_notes(), 0u);
  synth->note_on(5000, 61, 127);  // beyond the call: its last frame
  // Split as 512 + 488, so the late note lands at offset 487 of the second piece.
  synth->process(audio.channels(), 1000);
  EXPECT_FLOAT_EQ(audio.data[0][999], 1.0f);
  synth->note_off(4, 60);
  synth->process(audio.channels(), 16);
  EXPECT_FLOAT_EQ(audio.data[0][4], -0.25f);
}

TEST_F(HostedPlugin, MidiControllersTransportAndMonoStrips) {
  auto synth = make(kSynthId);
  synth->prepare(48000.0f, 128, 2);
  synth->midi(0, 0xB2, 7, 64);  // CC 7 on channel 3 drives the gain parameter
  davud_dsp::Transport transport;
  transport.tempo = 90.0;
  transport.quarter_position = 12.5;
  transport.bar_start = 12.0;
  transport.numerator = 3;
  transport.denominator = 8;
  transport.playing = true;
  synth->set_transport(transport);
  Planar audio(2, 64);
  synth->process(audio.channels(), 64);
  // The right channel carries one value per frame: 0 to 5 hold the transport, 7 the gain. The
  // transport values all differ, so two swapped fields would show.
  const auto& report = audio.data[1];
  EXPECT_FLOAT_EQ(report[7], 64.0f / 127.0f);
  EXPECT_FLOAT_EQ(report[0], 90.0f);
  EXPECT_FLOAT_EQ(report[1], 12.5f);
  EXPECT_FLOAT_EQ(report[2], 1.0f);
  EXPECT_FLOAT_EQ(report[3], 3.0f);
  EXPECT_FLOAT_EQ(report[4], 8.0f);
  EXPECT_FLOAT_EQ(report[5], 12.0f);

  synth->prepare(48000.0f, 128, 1);  // the synth plays stereo; a mono strip gets the average
  // Frame 20 lies clear of the frames the report uses, so the right channel adds 0 to the average.
  synth->note_on(20, 64, 127);
  Planar mono(1, 64);
  synth->process(mono.channels(), 64);
  EXPECT_FLOAT_EQ(mono.data[0][20], 0.5f);  // (1 + 0) / 2
}

TEST_F(HostedPlugin, StateRoundTripsThroughTheBlob) {
  auto synth = make(kSynthId);
  ASSERT_TRUE(synth->set_param("100", 1.5f));
  const auto saved = synth->save_state();
  ASSERT_TRUE(saved);
  ASSERT_GE(saved->size(), 12u);
  EXPECT_EQ(std::string(saved->begin(), saved->begin() + 4), "SCV3");
  // The controller half was written after the new value reached the controller.
  const std::uint32_t a = (*saved)[4] | ((*saved)[5] << 8) | ((*saved)[6] << 16) | ((*saved)[7] << 24);
  double controller_gain = 0.0;
  // The header takes 12 bytes, with the length of the first part in bytes 4 to 7, lowest byte
  // first. The controller half starts at 12 + a; its double begins 4 bytes in and ends exactly at
  // the blob's end, so this check must come before the copy.
  ASSERT_EQ(saved->size(), 12u + a + 12u);
  std::memcpy(&controller_gain, saved->data() + 12 + a + 4, sizeof(double));
  // The controller keeps the normalized value: 1.5 / 2 = 0.75.
  EXPECT_DOUBLE_EQ(controller_gain, 0.75);

  auto restored = make(kSynthId);
  EXPECT_TRUE(restored->load_state(*saved));
  EXPECT_EQ(restored->param("100"), 1.5f);
  EXPECT_FALSE(restored->load_state({}));
  {
    ScopedEnv env("DAVUD_TEST_VST3", "refuse-state");
    auto refusing = make(kSynthId);
    EXPECT_FALSE(refusing->load_state(*saved));
    // The refused state leaves the new instance at its default, not at the saved 1.5.
    EXPECT_EQ(refusing->param("100"), 1.0f);
  }
}

TEST_F(HostedPlugin, AFailedPrepareLeavesTheAudioAlone) {
  ScopedEnv env("DAVUD_TEST_VST3", "process-fail");
  auto gain = make(kGainId);
  // A gain of 0 would silence the buffer, so 0.3 coming through shows that the plug-in's output
  // was not used.
  gain->set_param("100", 0.0f);
  Planar audio(2, 64, 0.3f);
  gain->process(audio.channels(), 64);
  EXPECT_FLOAT_EQ(audio.data[0][5], 0.3f);
}

TEST_F(HostedPlugin, ProcessingAllocatesNothing) {
  auto synth = make(kSynthId);
  synth->prepare(48000.0f, 256, 2);
  Planar audio(2, 1000);
  synth->process(audio.channels(), 1000);
  // Counting starts after one full call, so whatever is set up on first use stays out of it.
  davud_testing::AllocationCounter counter;
  for (int round = 0; round < 4; ++round) {
    synth->note_on(10, 60, 100);
    synth->note_off(700, 60);
    synth->midi(5, 0xE0, 127, 127);
    synth->set_param("100", 1.2f);
    synth->process(audio.channels(), 1000);
  }
  synth->reset();
  synth->all_notes_off();
  EXPECT_EQ(counter.allocations(), 0u);
  // Checked apart from allocations: releasing a block taken before the counter existed would show
  // only here.
  EXPECT_EQ(counter.frees(), 0u);
}

TEST_F(HostedPlugin, CreateAnswersOnlyItsOwnIds) {
  EXPECT_FALSE(davud_vst3_host::create("clap:x"));
  EXPECT_FALSE(davud_vst3_host::create("eq_7band"));
  // The prefix and the 32 digits have the right form, but no registered class has this id.
  EXPECT_FALSE(davud_vst3_host::create("vst3:0000000000000000000000000000ABCD"));
  auto made = davud_vst3_host::create(kGainId);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->info().id, kGainId);
}

}  // namespace vst3_plugin_test
