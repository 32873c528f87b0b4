// VEK, the project's own stereo effect, hosted as any other maker's VST3
// plug-in: listed by the probe child and in process, described, processed,
// bypassed, automated, and carried between instances by its state.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "davud/vst3_host/plugin.h"
#include "davud/vst3_host/registry.h"
#include "davud/vst3_host/state_blob.h"
#include "our_host.h"
#include "vst3_fixture.h"

namespace vst3_vek_test {

namespace fs = std::filesystem;
namespace registry = davud_vst3_host::registry;
using davud_dsp::Category;
using davud_dsp::Unit;
using davud_plugin_testing::with_bypass_on;
using davud_vst3_host::plugin::Vst3Plugin;

inline fs::path vek_bundle() { return DAVUD_TEST_VEK_BUNDLE; }

// The plug-in's toolkit connects to the X server of DISPLAY as soon as it is
// loaded, and ends the process when that server goes away; these tests show
// no window, so they run without one (the probe child inherits this). An unset
// DISPLAY is not enough: the toolkit then tries ":0.0", which another test's
// Xvfb may hold for a moment. No server listens on the last display number.
void without_x_server() { ::setenv("DISPLAY", ":65535", 1); }

// "Brsk" and "Vek1" are the last two words of the class id; sessions store it.
constexpr const char* kVekId = "vst3:ABCDEF019182FAEB4272736B56656B31";
constexpr float kRate = 48000.0f;
constexpr std::size_t kBlock = 512;
constexpr std::size_t kSecond = 48000;

struct Stereo {
  std::vector<float> left, right;
  explicit Stereo(std::size_t frames) : left(frames), right(frames) {}
  std::size_t frames() const { return left.size(); }
};

// Two decorrelated channels: a low and a high tone over quiet noise, peak about 0.5.
Stereo program_material(std::size_t frames, unsigned seed) {
  Stereo s(frames);
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
  for (std::size_t i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i) / kRate;
    s.left[i] = 0.3f * std::sin(2.0f * 3.14159265f * 110.0f * t) + 0.1f * std::sin(2.0f * 3.14159265f * 3100.0f * t) +
                noise(random);
    s.right[i] = 0.35f * std::sin(2.0f * 3.14159265f * 170.0f * t + 0.7f) + noise(random);
  }
  return s;
}

// Runs the whole signal through the plug-in in blocks of `block` frames.
Stereo run(Vst3Plugin& plugin, const Stereo& input, std::size_t block = kBlock) {
  Stereo out = input;
  for (std::size_t at = 0; at < out.frames(); at += block) {
    const std::size_t n = std::min(block, out.frames() - at);
    std::span<float> channels[2] = {std::span<float>(out.left.data() + at, n), std::span<float>(out.right.data() + at, n)};
    plugin.process(channels, n);
  }
  return out;
}

float rms(const std::vector<float>& v, std::size_t from) {
  double sum = 0.0;
  for (std::size_t i = from; i < v.size(); ++i) sum += double(v[i]) * v[i];
  return static_cast<float>(std::sqrt(sum / double(v.size() - from)));
}

class HostedVek : public ::testing::Test {
 protected:
  void SetUp() override {
    without_x_server();
    ASSERT_TRUE(fs::exists(vek_bundle() / "Contents/x86_64-linux/VEK.so")) << vek_bundle();
    const auto registered = registry::register_bundle(vek_bundle());
    ASSERT_TRUE(registered) << registered.error().display();
  }
  std::unique_ptr<Vst3Plugin> make() {
    auto made = registry::instantiate_plugin(kVekId);
    EXPECT_TRUE(made) << made.error().display();
    if (!made) return nullptr;
    (*made)->prepare(kRate, kBlock, 2);
    return std::move(*made);
  }
  static std::string id_of(const davud_dsp::PluginInfo& info, std::string_view name) {
    for (const auto& p : info.params) {
      if (p.name == name) return p.id;
    }
    ADD_FAILURE() << "no parameter " << name;
    return {};
  }
};

void expect_vek_class(const std::vector<davud_vst3_host::Vst3Descriptor>& classes) {
  ASSERT_EQ(classes.size(), 1u);  // the controller class is not listed
  const auto& vek = classes.front();
  EXPECT_EQ(vek.id, kVekId);
  EXPECT_EQ(vek.class_id, std::string(kVekId).substr(5));
  EXPECT_EQ(vek.name, "VEK");
  EXPECT_EQ(vek.vendor, "Brask Audio");
  EXPECT_EQ(vek.version, "1.0.4");
  EXPECT_EQ(vek.sdk_version, "VST 3.7.2");
  EXPECT_EQ(vek.sub_categories, (std::vector<std::string>{"Fx", "Dynamics", "Distortion"}));
  EXPECT_EQ(vek.category, Category::Dynamics);  // the first row that matches, not the last word
  EXPECT_FALSE(vek.is_instrument);
  EXPECT_EQ(vek.path, vek_bundle());
}

TEST(VekListing, ProbeChildAndInProcessListTheSameClass) {
  without_x_server();
  const auto here = registry::load_bundle(vek_bundle());
  ASSERT_TRUE(here) << here.error().display();
  expect_vek_class(*here);
  registry::set_prober(vst3_fixture::probe_child());
  const auto child = registry::probe(vek_bundle());
  ASSERT_TRUE(child) << child.error().display();
  expect_vek_class(*child);
  EXPECT_EQ(*child, *here);
}

TEST_F(HostedVek, DescriptionListsTheParametersWithTheirUnitsAndRanges) {
  const auto* info = registry::plugin_info(kVekId);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "VEK");
  EXPECT_EQ(info->category, Category::Dynamics);
  EXPECT_FALSE(info->is_instrument);

  // The wrapper shows normalized values (its plain value is the normalized
  // one), so the ranges show in the texts of the two ends.
  struct Row {
    const char* name;
    Unit unit;
    const char* at_0;
    const char* at_1;
  };
  const Row rows[] = {
      {"Input Trim", Unit::Db, "-12.00 dB", "12.00 dB"},
      {"Input High Pass", Unit::Hz, "15 Hz", "100 Hz"},
      {"Input High Pass Enabled", Unit::Toggle, nullptr, nullptr},
      {"Low Shelf Frequency", Unit::Hz, "30 Hz", "240 Hz"},
      {"Low Shelf Gain", Unit::Db, "-9.00 dB", "9.00 dB"},
      {"High Shelf Frequency", Unit::Hz, "3.00 kHz", "24.00 kHz"},
      {"High Shelf Gain", Unit::Db, "-9.00 dB", "9.00 dB"},
      {"Tone Enabled", Unit::Toggle, nullptr, nullptr},
      {"Compression Threshold", Unit::None, "0.00 dBu", "24.00 dBu"},  // "dBu" is no unit of ours
      {"Detector High Pass", Unit::Hz, "20 Hz", "350 Hz"},
      {"Compression Release", Unit::Ms, "100 ms", "1500 ms"},
      {"Compression Ratio", Unit::Toggle, "2:1", "5:1"},  // two choices: one step
      {"Compression Blend", Unit::Percent, "0.0 %", "100.0 %"},
      {"Compression Makeup", Unit::Db, "0.00 dB", "20.00 dB"},
      {"Opto Dynamics Enabled", Unit::Toggle, nullptr, nullptr},
      {"Field Focus", Unit::Hz, "50 Hz", "800 Hz"},
      {"Field Width", Unit::Percent, "0.0 %", "100.0 %"},
      {"Field Enabled", Unit::Toggle, nullptr, nullptr},
      {"Flux Weight", Unit::Percent, "0.0 %", "100.0 %"},
      {"Flux Sheen", Unit::Percent, "0.0 %", "100.0 %"},
      {"Flux Density", Unit::Percent, "0.0 %", "100.0 %"},
      {"Flux Enabled", Unit::Toggle, nullptr, nullptr},
      {"Flux Edge", Unit::Toggle, nullptr, nullptr},
      {"Output Trim", Unit::Db, "-12.00 dB", "12.00 dB"},
  };
  // The 25th, "Bypass", is the plug-in's bypass: the host keeps it out of the
  // list; JUCE's program parameter may follow the plug-in's own.
  ASSERT_GE(info->params.size(), std::size(rows));
  for (std::size_t i = std::size(rows); i < info->params.size(); ++i) {
    EXPECT_EQ(info->params[i].name, "Program") << i;
    EXPECT_EQ(info->params[i].unit, Unit::Choice);
    EXPECT_EQ(info->params[i].choices.size(), 14u);
  }
  auto raw = registry::instantiate_raw(kVekId);
  ASSERT_TRUE(raw);
  auto& instance = raw->first;
  const auto all = instance.params();
  ASSERT_GE(all.size(), 25u);
  EXPECT_EQ(all[24].title, "Bypass");
  EXPECT_NE(all[24].flags & Steinberg::Vst::ParameterInfo::kIsBypass, 0);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    const auto& p = info->params[i];
    EXPECT_EQ(p.name, row.name) << i;
    EXPECT_EQ(p.unit, row.unit) << row.name;
    EXPECT_EQ(p.min, 0.0f) << row.name;
    EXPECT_EQ(p.max, 1.0f) << row.name;
    EXPECT_EQ(all[i].title, row.name);
    if (row.at_0 != nullptr) {
      EXPECT_EQ(instance.value_text(all[i].id, 0.0), row.at_0) << row.name;
      EXPECT_EQ(instance.value_text(all[i].id, 1.0), row.at_1) << row.name;
    }
  }
  // Parameter ids come from the plug-in's text ids ("outputTrim"); sessions store them.
  EXPECT_EQ(id_of(*info, "Output Trim"), "873633987");
  // Defaults as the host reads them.
  const auto text_at_default = [&](std::size_t i) {
    return instance.value_text(all[i].id, all[i].default_normalized).value_or("?");
  };
  EXPECT_EQ(text_at_default(1), "25 Hz");
  EXPECT_EQ(text_at_default(5), "11.00 kHz");
  EXPECT_EQ(text_at_default(10), "400 ms");
  EXPECT_EQ(info->params[7].default_value, 1.0f);  // tone on
  EXPECT_EQ(info->params[2].default_value, 0.0f);  // input high pass off
}

TEST_F(HostedVek, ProcessesStereoFiniteAndAudible) {
  auto vek = make();
  ASSERT_NE(vek, nullptr);
  EXPECT_GT(vek->latency(), 0u);  // the oversampler's
  EXPECT_EQ(vek->channels(), 2u);
  const Stereo input = program_material(kSecond / 2, 1);
  const Stereo out = run(*vek, input, 300);  // blocks that do not match the prepared size
  for (std::size_t i = 0; i < out.frames(); ++i) {
    ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
  }
  EXPECT_GT(rms(out.left, out.frames() / 2), 0.05f);
  EXPECT_GT(rms(out.right, out.frames() / 2), 0.05f);
}

TEST_F(HostedVek, BypassGivesTheInputDelayedByTheReportedLatency) {
  auto vek = make();
  ASSERT_NE(vek, nullptr);
  // Colour the active path so that a bypass which processed anyway would show.
  ASSERT_TRUE(vek->set_param(id_of(vek->info(), "Low Shelf Gain"), 1.0f));
  const auto saved = vek->save_state();
  ASSERT_TRUE(saved);
  const auto bypassed = with_bypass_on(*saved);
  ASSERT_FALSE(bypassed.empty()) << "no bypass value in the state";
  ASSERT_TRUE(vek->load_state(bypassed));
  vek->prepare(kRate, kBlock, 2);
  const std::size_t latency = vek->latency();
  ASSERT_GT(latency, 0u);
  const Stereo input = program_material(kSecond / 4, 2);
  const Stereo out = run(*vek, input);
  for (std::size_t i = 0; i < out.frames(); ++i) {
    const float left = i < latency ? 0.0f : input.left[i - latency];
    const float right = i < latency ? 0.0f : input.right[i - latency];
    ASSERT_EQ(out.left[i], left) << i;
    ASSERT_EQ(out.right[i], right) << i;
  }
}

TEST_F(HostedVek, ParametersSetThroughTheHostChangeTheSound) {
  auto plain = make();
  ASSERT_NE(plain, nullptr);
  const Stereo input = program_material(kSecond / 2, 3);
  const std::size_t settled = input.frames() / 2;
  struct Case {
    const char* name;
    float value;
    float min_db, max_db;  // the level change against the defaults
  };
  const Case cases[] = {
      {"Output Trim", 0.0f, -12.5f, -11.5f},  // -12 dB at the end of the chain
      {"Output Trim", 1.0f, 11.5f, 12.5f},
      {"Field Width", 1.0f, -6.0f, 6.0f},     // changes the sound, not necessarily the level
      {"Low Shelf Gain", 1.0f, 0.3f, 12.0f},  // the tones are low: louder
  };
  const Stereo reference = run(*plain, input);
  for (const Case& c : cases) {
    auto changed = make();
    ASSERT_NE(changed, nullptr);
    const std::string id = id_of(changed->info(), c.name);
    ASSERT_TRUE(changed->set_param(id, c.value)) << c.name;
    EXPECT_EQ(changed->param(id), c.value) << c.name;
    const Stereo out = run(*changed, input);
    const float db = 20.0f * std::log10(rms(out.left, settled) / rms(reference.left, settled));
    EXPECT_GE(db, c.min_db) << c.name;
    EXPECT_LE(db, c.max_db) << c.name;
    float difference = 0.0f;
    for (std::size_t i = settled; i < out.frames(); ++i) {
      difference = std::max(difference, std::fabs(out.right[i] - reference.right[i]));
    }
    EXPECT_GT(difference, 1e-3f) << c.name;
  }
}

TEST_F(HostedVek, StateMovesToASecondInstance) {
  auto first = make();
  ASSERT_NE(first, nullptr);
  const auto& info = first->info();
  const std::pair<const char*, float> settings[] = {
      {"Low Shelf Gain", 0.8f}, {"Field Width", 0.6f}, {"Compression Ratio", 1.0f},
      {"Flux Density", 0.4f},   {"Output Trim", 0.3f}, {"Tone Enabled", 0.0f},
  };
  for (const auto& [name, value] : settings) ASSERT_TRUE(first->set_param(id_of(info, name), value)) << name;
  const Stereo input = program_material(kSecond / 2, 4);
  run(*first, input);  // the changes reach the plug-in with a block
  const auto saved = first->save_state();
  ASSERT_TRUE(saved);
  ASSERT_GE(saved->size(), 12u);
  EXPECT_EQ(std::string(saved->begin(), saved->begin() + 4), "SCV3");
  const auto parts = davud_vst3_host::read_blob(*saved);
  ASSERT_TRUE(parts);
  const std::string component(parts->component.begin(), parts->component.end());
  EXPECT_NE(component.find("<VEK_STATE"), std::string::npos);

  auto second = make();
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(second->load_state(*saved));
  for (const auto& [name, value] : settings) {
    EXPECT_NEAR(second->param(id_of(info, name)).value_or(-1.0f), value, 1e-3f) << name;
  }
  // From the same start both give the same sound, and it is not the default one.
  first->prepare(kRate, kBlock, 2);
  second->prepare(kRate, kBlock, 2);
  auto fresh = make();
  const Stereo a = run(*first, input);
  const Stereo b = run(*second, input);
  const Stereo d = run(*fresh, input);
  float apart = 0.0f, from_default = 0.0f;
  for (std::size_t i = 0; i < a.frames(); ++i) {
    apart = std::max({apart, std::fabs(a.left[i] - b.left[i]), std::fabs(a.right[i] - b.right[i])});
    from_default = std::max(from_default, std::fabs(a.left[i] - d.left[i]));
  }
  EXPECT_LT(apart, 1e-5f);
  EXPECT_GT(from_default, 1e-2f);
  // The second instance's own state reads back as the first one's.
  const auto again = second->save_state();
  ASSERT_TRUE(again);
  const auto again_parts = davud_vst3_host::read_blob(*again);
  ASSERT_TRUE(again_parts);
  EXPECT_EQ(std::string(again_parts->component.begin(), again_parts->component.end()), component);
}

// The host's side of processing (queues, bus buffers, block cutting) allocates
// nothing. JUCE 7.0.5's VST3 wrapper copies the channel mapping of its input
// bus (a vector) in every process call, so the plug-in's side allocates and
// frees exactly once a call; anything beyond that would be ours.
TEST_F(HostedVek, ProcessingAddsNoAllocationToThePlugInsOwn) {
  auto vek = make();
  ASSERT_NE(vek, nullptr);
  const std::string width = id_of(vek->info(), "Field Width");
  const std::string trim = id_of(vek->info(), "Output Trim");
  const std::string flux = id_of(vek->info(), "Flux Enabled");
  Stereo buffer = program_material(kBlock * 8, 5);
  run(*vek, buffer);
  std::size_t calls = 0;
  davud_testing::AllocationCounter counter;
  for (int round = 0; round < 4; ++round) {
    vek->set_param(width, 0.25f * round);
    vek->set_param(trim, 0.1f * round);
    vek->set_param(flux, round % 2 ? 1.0f : 0.0f);
    for (std::size_t at = 0; at < buffer.frames(); at += kBlock) {
      std::span<float> channels[2] = {std::span<float>(buffer.left.data() + at, kBlock),
                                      std::span<float>(buffer.right.data() + at, kBlock)};
      vek->process(channels, kBlock);
      ++calls;
    }
  }
  // A call twice the prepared size reaches the plug-in as two.
  std::span<float> channels[2] = {std::span<float>(buffer.left.data(), 2 * kBlock),
                                  std::span<float>(buffer.right.data(), 2 * kBlock)};
  vek->process(channels, 2 * kBlock);
  calls += 2;
  EXPECT_LE(counter.allocations(), calls);
  EXPECT_EQ(counter.frees(), counter.allocations());
}

}  // namespace vst3_vek_test
