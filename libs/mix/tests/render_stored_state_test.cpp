// An offline render starts a hosted plug-in at the values the session holds
// for it, even when its stored state was written before they changed: VEK,
// the project's own effect, glides to a new value over some milliseconds, so
// a render that set the values only with its first audio would begin with
// what the stale state sounds like.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "clip_fixture.h"
#include "davud/mix/track_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/vst3_host/registry.h"
#include "host_formats.h"
#include "session_fixture.h"

namespace davud_mix_render_state_test {

using namespace davud_mix_test;

// "Brsk" and "Vek1" end the class id that sessions store.
constexpr const char* kVekId = "vst3:ABCDEF019182FAEB4272736B56656B31";
// The output trim, -12 to 12 dB, as the plug-in shows it to hosts: 0 to 1.
constexpr const char* kOutputTrim = "873633987";
constexpr float kMinus12 = 0.0F;
constexpr float kZeroDb = 0.5F;
constexpr std::int64_t kLength = 24000;

// VEK's state after its output trim was set to `trim`.
std::vector<std::uint8_t> vek_state(float trim) {
  auto made = davud_vst3_host::registry::instantiate_plugin(kVekId);
  EXPECT_TRUE(made) << made.error().display();
  if (!made) return {};
  (*made)->prepare(48000.0F, 512, 2);
  EXPECT_TRUE((*made)->set_param(kOutputTrim, trim));
  std::vector<std::vector<float>> silence(2, std::vector<float>(512, 0.0F));
  Views views(silence);
  (*made)->process(views.get(), 512);
  const auto state = (*made)->save_state();
  EXPECT_TRUE(state);
  return state.value_or(std::vector<std::uint8_t>{});
}

// A half-second 1 kHz tone through VEK whose stored state was saved with
// `state_trim` and whose session value of the output trim is -12 dB.
model::session::Session session_with(float state_trim) {
  SessionFixture f;
  const std::size_t t = f.add(TrackKind::Audio);
  std::vector<float> tone(kLength);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.25F * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 48000.0));
  add_source(f.session, 7, {tone, tone});
  f.at(t).clipsets[0].clips.push_back(
      model::clip::Clip::audio(model::ClipId{70}, "tone", model::SourceId{7}, 0, 0, kLength));
  auto insert = model::mixer::Insert::create(kVekId);
  insert.params[kOutputTrim] = kMinus12;
  insert.set_state_bytes(vek_state(state_trim));
  f.at(t).mixer.inserts[0] = insert;
  return f.session;
}

double rms(const std::vector<float>& v, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]) * v[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(RenderStoredState, ARenderStartsAtTheSessionsValuesNotAtAStaleState) {
  // No X server for the plug-in's toolkit: these renders show no window.
  ::setenv("DISPLAY", ":65535", 1);
  const std::filesystem::path bundle = DAVUD_TEST_VEK_BUNDLE;
  ASSERT_TRUE(std::filesystem::exists(bundle / "Contents/x86_64-linux/VEK.so")) << bundle;
  const auto registered = davud_vst3_host::registry::register_bundle(bundle);
  ASSERT_TRUE(registered) << registered.error().display();
  const davud_testing::HostFormats formats;

  // The state saved at the session's value, and one saved at 0 dB before the value changed.
  const auto agreeing = davud_mix::offline::render_range(session_with(kMinus12), 0, kLength, 512);
  const auto stale = davud_mix::offline::render_range(session_with(kZeroDb), 0, kLength, 512);
  ASSERT_EQ(agreeing.size(), 2U);
  ASSERT_EQ(stale.size(), 2U);
  const double heard = rms(agreeing[0], 4800, 9600);
  ASSERT_GT(heard, 0.02) << "the tone must come through";
  ASSERT_NE(vek_state(kZeroDb), vek_state(kMinus12)) << "the states must differ";
  // Window by window over the first 20 ms and after: the same level.
  for (std::size_t from = 0; from < 9600; from += 240) {
    for (std::size_t c = 0; c < 2; ++c) {
      const double want = rms(agreeing[c], from, from + 240);
      const double got = rms(stale[c], from, from + 240);
      EXPECT_NEAR(got, want, 0.01 * heard + 1e-6) << "channel " << c << " at sample " << from;
    }
  }
}

}  // namespace davud_mix_render_state_test
