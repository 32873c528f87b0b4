/*
 * Pins how a clip's effect values are found in the session's flat table of edit values and how
 * they reach the processors. Lookups go through clip_fx_params, whose result ClipFx::configure
 * takes to make or drop the EQ and compressor and to set the gain that process then applies. Keys
 * have a fixed capacity, so the first test fills one to its last byte.
 */
#include "davud/mix/clip_fx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_fixture.h"

namespace davud_mix::clips {
namespace clip_fx_test_detail {

using Entries = std::vector<std::pair<std::string, float>>;

Entries collect(const std::optional<ClipFxParams>& params) {
  Entries out;
  if (!params) return out;
  for (const auto [key, value] : *params) out.emplace_back(std::string(key), value);
  return out;
}

TEST(ClipKey, HoldsAtMost64Bytes) {
  EXPECT_TRUE(Key::create(std::string(64, 'a')).has_value());
  EXPECT_FALSE(Key::create(std::string(65, 'a')).has_value());
  // Sixty of 64 bytes are taken, so five more are refused whole. The accented letter is two bytes
  // in UTF-8, which makes 62, and "12" fills the key exactly.
  auto key = *Key::create(std::string(60, 'a'));
  EXPECT_FALSE(key.write_str("bcdef"));
  EXPECT_EQ(key.as_str().size(), 60U);  // a failed write changes nothing
  EXPECT_TRUE(key.write_char(U'\u00e9'));
  EXPECT_FALSE(key.write_char(U'\U0001F600'));  // four more bytes do not fit in 2
  EXPECT_TRUE(key.write_u64(12));
  EXPECT_EQ(key.as_str(), std::string(60, 'a') + "\xc3\xa9" + "12");
  EXPECT_FALSE(key.write_u64(1));
}

class ClipFxLookup : public ::testing::Test {
 protected:
  davud_model::session::Session session = davud_model::session::Session::create("s", 48000);
};

TEST_F(ClipFxLookup, FindsOnlyTheClipsOwnValues) {
  // Clip 71 begins with the same digit as clip 7, so matching on "clip_fx.7" without the dot after
  // it would mix their values.
  session.edit.values = {{"clip_fx.7.gain", 3.0},     {"clip_fx.7.eq.low_shelf_gain", 2.0},
                         {"clip_fx.71.gain", -5.0},   {"clip_fx.6.gain", 1.0},
                         {"click.volume_db", -3.0}};
  EXPECT_EQ(collect(clip_fx_params(session, 7)), (Entries{{"eq.low_shelf_gain", 2.0F}, {"gain", 3.0F}}));
  EXPECT_EQ(collect(clip_fx_params(session, 71)), (Entries{{"gain", -5.0F}}));
  EXPECT_FALSE(clip_fx_params(session, 8).has_value());
  session.edit.set_flag("clip_fx.bypass.7", true);
  EXPECT_FALSE(clip_fx_params(session, 7).has_value());
  EXPECT_TRUE(clip_fx_params(session, 71).has_value());
  session.edit.values.clear();
  EXPECT_FALSE(clip_fx_params(session, 71).has_value());
}

TEST_F(ClipFxLookup, ConfigureMakesAndDropsProcessors) {
  session.edit.values = {{"clip_fx.5.eq.low_shelf_gain", 6.0}, {"clip_fx.5.gain", 30.0}};
  ClipFx fx;
  fx.channels = 2;
  fx.configure(*clip_fx_params(session, 5));
  ASSERT_NE(fx.eq, nullptr);
  EXPECT_EQ(fx.comp, nullptr);
  EXPECT_EQ(fx.gain_db, 24.0F);
  EXPECT_EQ(fx.eq->param("low_shelf_gain"), 6.0F);

  // The second configure must drop the EQ, as no eq key is left, and clamp -200 dB to -144, as it
  // clamped 30 to 24 before.
  session.edit.values = {{"clip_fx.5.comp.threshold", -20.0}, {"clip_fx.5.gain", -200.0}, {"clip_fx.5.x", 1.0}};
  fx.configure(*clip_fx_params(session, 5));
  EXPECT_EQ(fx.eq, nullptr);
  ASSERT_NE(fx.comp, nullptr);
  EXPECT_EQ(fx.comp->param("threshold"), -20.0F);
  EXPECT_EQ(fx.gain_db, -144.0F);
}

TEST(ClipFxProcess, GainAppliesAboveTheThreshold) {
  struct Case {
    float gain_db;
    float factor;
  };
  // The factor is 10^(dB/20), so 20 dB gives 10; the floor of -144 dB has to give plain silence.
  for (const Case c : {Case{0.0F, 1.0F}, Case{-144.0F, 0.0F}, Case{20.0F, 10.0F}, Case{-6.0F, 0.501187F},
                       Case{1e-7F, 1.0F}}) {
    ClipFx fx;
    fx.gain_db = c.gain_db;
    std::vector<std::vector<float>> buffers{{1.0F, 2.0F}, {0.5F, 0.5F}};
    davud_mix_test::Views views(buffers);
    fx.process(views.get(), 2, 1);
    EXPECT_NEAR(buffers[0][0], c.factor, 1e-5F) << c.gain_db;
    EXPECT_NEAR(buffers[1][0], 0.5F * c.factor, 1e-5F) << c.gain_db;
    EXPECT_EQ(buffers[0][1], 2.0F);  // beyond `frames`
  }
}

}  // namespace clip_fx_test_detail
}  // namespace davud_mix::clips
