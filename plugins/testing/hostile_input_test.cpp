// What any host may feed the three plug-ins, through the program's own VST3
// host: one NaN, infinite or absurdly loud input sample, and a saved state
// whose parameter value is no number. Every output sample stays finite, the
// block after the bad one already sounds as an undisturbed render does (VEK
// answers a 1e30 sample as the +36 dBFS peak it holds it at), nothing stays
// behind, and a value that is no number loads as the parameter's default.

#include "davud/vst3_host/lib.h"
#include "davud/vst3_host/registry.h"
#include "davud/vst3_host/state_blob.h"
#include "our_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace hostile_input_test_detail {

namespace pt = davud_plugin_testing;

constexpr double rate = 48000.0;
constexpr std::size_t block = 512;
constexpr std::size_t bad_block = 20;
constexpr std::size_t bad_frame = bad_block * block + 100;
constexpr std::size_t frames = 192 * block;

struct PlugIn {
  const char* name;
  const char* bundle;
  const char* stored_id;    // the parameter whose stored value the state case spoils
  const char* stored_name;  // its name as the host lists it
  bool sample_cases;        // false for a second row that only spoils another value
  // VEK holds a sample beyond +-64 at the limit, so its compressor answers a
  // +36 dBFS peak and lets go over its release; the others silence it.
  bool holds_loud_samples;
};

const PlugIn plug_ins[] = {
    {"VEK", VEK_BUNDLE, "inputTrim", "Input Trim", true, true},
    {"SULM II", SULM_BUNDLE, "gain", "Gain", true, false},
    {"SULM II", SULM_BUNDLE, "air", "Air", false, false},
    {"DRAE", DRAE_BUNDLE, "bite", "Bite", true, false},
};

struct Render {
  pt::Planar audio{2, frames};
  std::size_t non_finite = 0;
  std::size_t latency = 0;
  float stored_value = 0.0f;  // the spoiled parameter as the host reads it after the render
  float stored_default = 0.0f;
};

// The plug-in's own state out of what the host saved, its XML with `id`'s
// value replaced by `value` (kept when null), as a new bare component state
// in the "VC2!" wrapper (length, text, zero byte); empty when the value is missing.
std::vector<std::uint8_t> with_value(const std::vector<std::uint8_t>& saved, const std::string& id,
                                     const char* value) {
  const auto parts = davud_vst3_host::read_blob(saved);
  if (!parts) return {};
  const std::span<const std::uint8_t> state = parts->component;
  if (state.size() < 9 || std::memcmp(state.data(), "VC2!", 4) != 0) return {};
  std::uint32_t length = 0;
  std::memcpy(&length, state.data() + 4, 4);
  if (8u + length > state.size()) return {};
  std::string text(state.begin() + 8, state.begin() + 8 + length);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  const std::string key = "id=\"" + id + "\" value=\"";
  const auto at = text.find(key);
  if (at == std::string::npos) return {};
  const auto end = text.find('"', at + key.size());
  if (value != nullptr) text.replace(at + key.size(), end - at - key.size(), value);
  std::vector<std::uint8_t> out{'V', 'C', '2', '!', 0, 0, 0, 0};
  const auto n = static_cast<std::uint32_t>(text.size() + 1);
  std::memcpy(out.data() + 4, &n, 4);
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
  return out;
}

struct Case {
  const char* name;
  float sample;  // put into both channels at bad_frame; 0 for the state case
  bool spoiled_state;
  bool loud;
};

const Case cases[] = {
    {"NaN sample", std::numeric_limits<float>::quiet_NaN(), false, false},
    {"+inf sample", std::numeric_limits<float>::infinity(), false, false},
    {"-inf sample", -std::numeric_limits<float>::infinity(), false, false},
    {"1e30 sample", 1e30f, false, true},
    {"\"nan\" in the state", 0.0f, true, false},
};

double rms_db(const pt::Planar& a, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (const auto& ch : a.data)
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(ch[i]) * ch[i];
  return 10.0 * std::log10(std::max(sum / static_cast<double>(2 * (to - from)), 1e-30));
}

// The largest difference to the undisturbed render over [from, to), in dB
// below that render's RMS there.
double residual_db(const pt::Planar& a, const pt::Planar& reference, std::size_t from, std::size_t to) {
  double largest = 0.0;
  for (std::size_t ch = 0; ch < 2; ++ch)
    for (std::size_t i = from; i < to; ++i)
      largest = std::max(largest, std::abs(static_cast<double>(a.data[ch][i]) - reference.data[ch][i]));
  return 20.0 * std::log10(std::max(largest, 1e-12)) - rms_db(reference, from, to);
}

// One render of the programme in host blocks: the bad sample (when `sample`
// is set) in both channels at bad_frame, after loading the saved state with
// `stored_id`'s value replaced (when `state_value` is set; "" keeps it).
Render render(const PlugIn& plug_in, const float* sample, const char* state_value) {
  Render out;
  auto made = pt::instantiate_only_class(plug_in.bundle);
  EXPECT_TRUE(made) << made.error();
  if (!made) return out;
  auto& plugin = **made;
  if (state_value != nullptr) {
    const auto saved = plugin.save_state();
    EXPECT_TRUE(saved);
    const auto state = with_value(*saved, plug_in.stored_id, *state_value != 0 ? state_value : nullptr);
    EXPECT_FALSE(state.empty()) << plug_in.name << ": no " << plug_in.stored_id << " in the state";
    EXPECT_TRUE(plugin.load_state(state));
  }
  plugin.prepare(static_cast<float>(rate), block, 2);
  out.audio = pt::programme(2, frames, rate);
  if (sample != nullptr)
    for (auto& ch : out.audio.data) ch[bad_frame] = *sample;
  pt::run(plugin, out.audio, block);
  out.latency = plugin.latency();
  if (state_value != nullptr) {
    const auto found = davud_vst3_host::registry::register_bundle(plug_in.bundle);
    const davud_dsp::PluginInfo* info = found ? davud_vst3_host::plugin_info(found->front().id) : nullptr;
    EXPECT_NE(info, nullptr);
    if (info != nullptr)
      for (const davud_dsp::ParamInfo& p : info->params)
        if (p.name == plug_in.stored_name) {
          out.stored_value = plugin.param(p.id).value_or(-1e9f);
          out.stored_default = p.default_value;
        }
  }
  for (const auto& ch : out.audio.data)
    out.non_finite +=
        static_cast<std::size_t>(std::count_if(ch.begin(), ch.end(), [](float v) { return !std::isfinite(v); }));
  return out;
}

TEST(HostileInput, EveryPlugInStaysFiniteAndRecoversWithinOneBlock) {
  std::printf("%-8s %-10s %-20s %10s %16s %16s %16s\n", "plug-in", "parameter", "case", "non-finite",
              "next block dB", "later blocks dB", "last 0.25 s dB");
  for (const PlugIn& plug_in : plug_ins) {
    const Render undisturbed = render(plug_in, nullptr, nullptr);
    // The state case is judged against the same state loaded unspoiled.
    const Render reloaded = render(plug_in, nullptr, "");
    ASSERT_EQ(undisturbed.non_finite + reloaded.non_finite, 0u) << plug_in.name;
    for (const Case& c : cases) {
      if (!c.spoiled_state && !plug_in.sample_cases) continue;
      SCOPED_TRACE(std::string(plug_in.name) + ", " + c.name);
      const Render got = c.spoiled_state ? render(plug_in, nullptr, "nan") : render(plug_in, &c.sample, nullptr);
      const Render& reference = c.spoiled_state ? reloaded : undisturbed;
      // The state case must give the unspoiled render from the second block
      // on (in DRAE's first block the host's first parameter values arrive at
      // a moment of their own, so no two renders agree there to the last bit);
      // a bad sample comes out `latency` frames later, and the host block
      // after that one is judged.
      const std::size_t next = c.spoiled_state ? block : ((bad_frame + got.latency) / block + 1) * block;
      const double next_block = residual_db(got.audio, reference.audio, next, next + block);
      const double later = residual_db(got.audio, reference.audio, next + block, frames);
      const double last = residual_db(got.audio, reference.audio, frames - 24 * block, frames);
      std::printf("%-8s %-10s %-20s %10zu %16.1f %16.1f %16.1f\n", plug_in.name,
                  c.spoiled_state ? plug_in.stored_id : "", c.name, got.non_finite, next_block, later, last);
      EXPECT_EQ(got.non_finite, 0u);
      if (c.spoiled_state) { EXPECT_EQ(got.stored_value, got.stored_default) << plug_in.stored_name; }
      const double bound = c.spoiled_state ? -200.0 : -20.0;
      if (!(c.loud && plug_in.holds_loud_samples)) {
        EXPECT_LT(next_block, bound) << "the block after the bad one";
        EXPECT_LT(later, bound);
      }
      EXPECT_LT(last, c.spoiled_state ? -200.0 : -40.0) << "nothing stays behind";
    }
  }
}

}  // namespace hostile_input_test_detail
