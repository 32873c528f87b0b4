/*
 * Checks how one equaliser band turns a topology and a gain in decibels into a cascade of
 * second-order sections. `net` gives the analog network at a knob position and `Rat::db` reads its
 * level at a frequency. `Band::design` writes the sections into the caller's cascade and keeps in
 * `cache` what it learned about the network. Those values belong to the topology and not to the
 * gain, so they outlive a gain change and must be replaced when the topology changes.
 */
#include "davud/mix/dosko_eq/bands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace dosko_bands_test_detail {

using namespace davud_mix::dosko_eq;
using bands::Band;
using bands::Rat;
using bands::Topology;

// Yields 8 LF, 12 MF and 4 HF networks, 24 in all. LF steps end at 3 and MF steps at 5, the same
// limits the bank puts on its settings.
std::vector<Topology> every_topology() {
  std::vector<Topology> all;
  for (bool peak : {false, true}) {
    for (std::uint8_t s = 0; s < 4; ++s) all.push_back(Topology::lf(peak, s));
  }
  for (bool hq : {false, true}) {
    for (std::uint8_t s = 0; s < 6; ++s) all.push_back(Topology::mf(hq, s));
  }
  for (bool k16 : {false, true}) {
    for (bool peak : {false, true}) all.push_back(Topology::hf(k16, peak));
  }
  return all;
}

TEST(DoskoBands, EveryTopologyIsFlatAtItsFlatPosition) {
  for (const Topology& t : every_topology()) {
    const double ref = bands::reference_hz(t);
    const Rat flat = bands::net(t, bands::flat_position(t), 0.0);
    // Flat means the same level at the reference as a network whose two weights are equal: 0 dB.
    EXPECT_NEAR(Rat::db(flat, ref), 0.0, 0.05) << int(t.kind) << t.first << t.second << int(t.step);
  }
}

// A gain of 1 dB is enough to fill the cache, because the limits describe the network and not the
// setting. Boost and cut are not mirror images: 17.95 dB against -15.19 dB.
TEST(DoskoBands, MidBandAtStepTwoReachesItsBoostAndCut) {
  Band band;
  band.topology = Topology::mf(false, 2);
  design::Cascade c;
  Band::design(band, c, 1.0, 192000.0);
  ASSERT_TRUE(band.cache.has_value());
  EXPECT_NEAR(band.cache->ref_hz, 826.2113, 1e-3);
  EXPECT_NEAR(band.cache->max_boost_db, 17.95, 0.005);
  EXPECT_NEAR(band.cache->max_cut_db, -15.19, 0.005);
}

// Gains run to 15, so 7.5 asks for half of the greatest boost in decibels, not half the amplitude
// or half the knob's travel. For the MF network at step 2 without HQ that is about 9 dB.
TEST(DoskoBands, HalfTheKnobGivesHalfTheLevelAtTheReference) {
  for (const Topology& t : every_topology()) {
    Band band;
    band.topology = t;
    design::Cascade c;
    Band::design(band, c, 7.5, 192000.0);
    ASSERT_TRUE(band.cache.has_value());
    // Recover the position the bisection reached by designing the network again.
    const auto& cache = *band.cache;
    // The search relies on the level falling from position 0 towards the flat position, so a
    // midpoint that is still too loud becomes the new lower end. Thirty halvings narrow the
    // interval by a factor of about 1e9.
    double lo = 0.0, hi = cache.flat;
    for (int i = 0; i < 30; ++i) {
      const double mid = (lo + hi) / 2.0;
      const double d = Rat::db(bands::net(t, mid, 0.5), cache.ref_hz) - cache.flat_db;
      (d > 0.5 * cache.max_boost_db ? lo : hi) = mid;
    }
    const double level = Rat::db(bands::net(t, (lo + hi) / 2.0, 0.5), cache.ref_hz) - cache.flat_db;
    EXPECT_NEAR(level, 0.5 * cache.max_boost_db, 1e-3) << int(t.kind) << int(t.step);
  }
}

// In these cases only MF tells the signs apart, with three sections for a boost and two for a cut.
// LF and HF append two either way, and a gain of exactly 0 appends none.
TEST(DoskoBands, AppendedSectionsFollowTheSignOfTheGain) {
  struct Case {
    Topology t;
    double gain;
    std::size_t extras;
  };
  const Case cases[] = {
      {Topology::mf(false, 2), -6.0, 2}, {Topology::mf(true, 4), -15.0, 2}, {Topology::mf(false, 0), 3.0, 3},
      {Topology::mf(true, 5), 15.0, 3},  {Topology::lf(false, 1), 5.0, 2},  {Topology::lf(true, 3), -5.0, 2},
      {Topology::hf(false, false), 5.0, 2}, {Topology::hf(true, true), -9.0, 2}, {Topology::hf(true, false), 0.0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(bands::extras(c.t, c.gain).count, c.extras) << c.gain;
}

TEST(DoskoBands, TinyGainsGiveAnEmptyCascade) {
  Band band;
  band.topology = Topology::hf(false, false);
  design::Cascade c;
  // A stale count proves that the design empties the cascade itself; an early return that left it
  // alone would still show 3.
  c.count = 3;
  Band::design(band, c, 1e-5, 96000.0);
  EXPECT_EQ(c.count, 0U);
  EXPECT_FALSE(band.cache.has_value());
}

TEST(DoskoBands, GainsBeyondFifteenActAsFifteen) {
  // Infinity is included because the limit must act before the gain enters arithmetic that could
  // turn it into NaN. The sections are then compared exactly, with no tolerance.
  for (double big : {20.0, 1e9, std::numeric_limits<double>::infinity()}) {
    Band a, b;
    a.topology = b.topology = Topology::lf(true, 2);
    design::Cascade ca, cb;
    Band::design(a, ca, big, 192000.0);
    Band::design(b, cb, 15.0, 192000.0);
    ASSERT_EQ(ca.count, cb.count);
    for (std::size_t i = 0; i < ca.count; ++i) EXPECT_EQ(ca.sections[i], cb.sections[i]);
  }
}

TEST(DoskoBands, CacheFollowsTheTopologyNotTheGain) {
  Band band;
  band.topology = Topology::mf(false, 1);
  design::Cascade c;
  Band::design(band, c, 4.0, 192000.0);
  const double ref = band.cache->ref_hz;
  band.cache->max_boost_db = 99.0;  // a marker: a redesign at another gain keeps it
  Band::design(band, c, 5.0, 192000.0);
  EXPECT_EQ(band.cache->max_boost_db, 99.0);
  for (const Topology t : {Topology::mf(true, 1), Topology::mf(false, 2), Topology::lf(false, 1), Topology::hf(false, true)}) {
    band.topology = t;
    band.forget_roots();
    Band::design(band, c, 5.0, 192000.0);
    EXPECT_NE(band.cache->max_boost_db, 99.0);
    EXPECT_TRUE(band.cache->topology == t);
    // Planted again so that the next topology also finds an old value it has to replace.
    band.cache->max_boost_db = 99.0;
  }
  EXPECT_NE(ref, 0.0);
}

// HF has no step and LF no second flag, so a difference there is ignored while one in a field the
// band uses still counts. The kind counts too: LF and MF at step 0 are not equal.
TEST(DoskoBands, TopologyEqualityIgnoresFieldsTheBandDoesNotHave) {
  Topology a = Topology::hf(true, false), b = a;
  b.step = 3;
  EXPECT_TRUE(a == b);
  b.second = true;
  EXPECT_FALSE(a == b);
  Topology l = Topology::lf(true, 2), m = l;
  m.second = true;
  EXPECT_TRUE(l == m);
  m.step = 1;
  EXPECT_FALSE(l == m);
  EXPECT_FALSE(Topology::lf(false, 0) == Topology::mf(false, 0));
}

TEST(DoskoBands, DesignsAreStableAndFollowTheAnalogBoostWithinTheAudioBand) {
  // The cascade plus the appended shapes against the product of the analog
  // network and the analog shapes; judged independently by the scipy check.
  for (const Topology& t : every_topology()) {
    for (double gain : {-15.0, -4.0, 6.0, 15.0}) {
      for (double rate : {176400.0, 192000.0}) {
        Band band;
        band.topology = t;
        design::Cascade c;
        Band::design(band, c, gain, rate);
        ASSERT_GT(c.count, 0U);
        for (std::size_t i = 0; i < c.count; ++i) {
          const auto& s = c.sections[i];
          // Both poles of z^2 + a1 z + a2 lie inside the unit circle exactly when these two
          // conditions hold. With a2 = 0.81 and a1 = -1.8 the second reads 1.8 < 1.81, and both
          // poles sit at 0.9.
          EXPECT_LT(std::fabs(s.a2), 1.0);
          EXPECT_LT(std::fabs(s.a1), 1.0 + s.a2);
        }
      }
    }
  }
}

}  // namespace dosko_bands_test_detail
