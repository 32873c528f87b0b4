// The Zenk6 master with its EQ swept, and the band designs behind the sweep,
// held bit for bit to what they gave before the designs were made cheaper:
// a design that moves by one bit moves the sound, and a redesign that is
// skipped must leave nothing different behind (the root finder starts from
// the last design's roots, so even the order of designs counts).
//
// The recorded figures are FNV-1a hashes of every coefficient and every
// output sample; a changed hash prints the new one.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "davud/mix/console.h"
#include "davud/mix/dosko_eq/bands.h"

namespace davud_mix_test {
namespace dosko_pin {

using davud_mix::dosko_eq::bands::Band;
using davud_mix::dosko_eq::bands::Topology;
using davud_mix::dosko_eq::design::Cascade;

struct Hash {
  std::uint64_t value = 0xcbf29ce484222325ULL;
  void add(std::uint64_t x) {
    for (int k = 0; k < 8; ++k) {
      value = (value ^ (x & 0xFFU)) * 0x100000001b3ULL;
      x >>= 8;
    }
  }
  void add(double x) { add(std::bit_cast<std::uint64_t>(x)); }
  void add(float x) { add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(x))); }
};

// Every band shape, designed along a gain sweep up and back down (each
// design starting from the roots of the one before), at two internal rates.
struct DesignCase {
  const char* name;
  std::vector<Topology> topologies;
  std::uint64_t hash;
};

TEST(DoskoPin, BandDesignsAlongASweepKeepTheirBits) {
  std::vector<Topology> lf, mf, hf;
  for (std::uint8_t step = 0; step < 4; ++step) {
    lf.push_back(Topology::lf(false, step));
    lf.push_back(Topology::lf(true, step));
  }
  for (std::uint8_t step = 0; step < 6; ++step) {
    mf.push_back(Topology::mf(false, step));
    mf.push_back(Topology::mf(true, step));
  }
  for (const bool k16 : {false, true}) {
    hf.push_back(Topology::hf(k16, false));
    hf.push_back(Topology::hf(k16, true));
  }
  const std::vector<DesignCase> cases = {
      {"LF", lf, 0xb0c2e9de0363ed04ULL},
      {"MF", mf, 0x086ea01fc724b0cbULL},
      {"HF", hf, 0x509f7de38974238dULL},
  };
  for (const DesignCase& c : cases) {
    Hash h;
    for (const double rate : {192000.0, 176400.0}) {
      for (const Topology& t : c.topologies) {
        Band band;
        band.topology = t;
        Cascade cascade;
        // Up from full cut to full boost and back, with the tiny gains that
        // give an empty cascade on the way.
        std::vector<double> gains;
        for (int i = 0; i <= 24; ++i) gains.push_back(-15.0 + 1.25 * i + 0.0173 * (i % 5));
        gains.push_back(1e-5);
        for (int i = 24; i >= 0; --i) gains.push_back(-15.0 + 1.25 * i - 0.0311 * (i % 3));
        for (const double gain : gains) {
          Band::design(band, cascade, gain, rate);
          h.add(static_cast<std::uint64_t>(cascade.count));
          for (std::size_t k = 0; k < cascade.count; ++k) {
            const auto& s = cascade.sections[k];
            for (const double v : {s.b0, s.b1, s.b2, s.a1, s.a2}) h.add(v);
          }
        }
      }
    }
    EXPECT_EQ(h.value, c.hash) << c.name << ": 0x" << std::hex << h.value;
  }
}

// The master strip's whole Zenk6 channel over two seconds while its three
// EQ gains sweep (the way a hand on the knobs or automation moves them),
// at the two host rates that give different oversampling.
TEST(DoskoPin, TheSweptMasterKeepsItsBits) {
  struct Case {
    const char* name;
    float rate;
    std::uint64_t hash;
  };
  const Case cases[] = {{"48 kHz", 48000.0F, 0x866977469e70e6b8ULL}, {"44.1 kHz", 44100.0F, 0xa491c7517c60e6f3ULL}};
  for (const Case& c : cases) {
    constexpr std::size_t kBlock = 512;
    const auto frames = static_cast<std::size_t>(2.0F * c.rate);
    davud_mix::console::ChannelDsp dsp;
    dsp.set_rate(c.rate);
    std::vector<std::vector<float>> work(2, std::vector<float>(kBlock));
    std::vector<std::span<float>> views(work.begin(), work.end());
    std::uint32_t noise = 12345;
    Hash h;
    for (std::size_t at = 0; at + kBlock <= frames; at += kBlock) {
      davud_model::console::Channel s;
      s.desk = davud_model::console::Desk::Zenk6;
      auto& z = s.zenk6;
      z.eq = true;
      z.comp = true;
      z.sheen = davud_model::console::Sheen::Low;
      const float phase = static_cast<float>(at) / static_cast<float>(frames);
      z.lf_db = -15.0F + 30.0F * phase;
      z.mf_db = 15.0F - 30.0F * phase;
      z.hf_db = 15.0F * std::sin(6.283F * phase);
      // A shape change half way, which crossfades between two designs.
      z.mf_freq = at * 2 < frames ? 2 : 4;
      for (std::size_t i = 0; i < kBlock; ++i) {
        noise = noise * 1664525U + 1013904223U;
        const float n = (static_cast<float>(noise >> 8) / 16777216.0F - 0.5F) * 0.1F;
        const auto k = static_cast<double>(at + i);
        work[0][i] = 0.4F * static_cast<float>(std::sin(0.0131 * k)) + n;
        work[1][i] = 0.3F * static_cast<float>(std::sin(0.0573 * k)) - n;
      }
      dsp.process(views, 2, kBlock, s);
      dsp.finish(views, 2, kBlock, s);
      for (const auto& channel : work) {
        for (const float v : channel) h.add(v);
      }
    }
    EXPECT_EQ(h.value, c.hash) << c.name << ": 0x" << std::hex << h.value;
  }
}

}  // namespace dosko_pin
}  // namespace davud_mix_test
