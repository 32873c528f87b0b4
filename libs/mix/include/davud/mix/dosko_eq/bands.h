#pragma once
// The three bands of the DoskoEq: each band is an analog network of fixed
// inductors, capacitors and resistors around a boost/cut potentiometer. This
// gives the network's transfer function for a potentiometer position, turns a
// requested gain into a position, and designs the digital cascade that the
// bank runs, with a few shelving sections whose gains follow the band gain.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "davud/mix/dosko_eq/design.h"

namespace davud_mix::dosko_eq::bands {

// The circuit of one band: LF (peak or shelf, four steps), MF (normal or high
// Q, six steps) or HF (8 or 16 kHz, shelf or peak).
struct Topology {
  enum class Kind : std::uint8_t { Lf, Mf, Hf };
  Kind kind = Kind::Lf;
  bool first = false;   // Lf: peak; Mf: hi_q; Hf: k16
  bool second = false;  // Hf: peak
  std::uint8_t step = 0;

  static Topology lf(bool peak, std::uint8_t step) noexcept { return {Kind::Lf, peak, false, step}; }
  static Topology mf(bool hi_q, std::uint8_t step) noexcept { return {Kind::Mf, hi_q, false, step}; }
  static Topology hf(bool k16, bool peak) noexcept { return {Kind::Hf, k16, peak, 0}; }

  friend bool operator==(const Topology& a, const Topology& b) noexcept {
    if (a.kind != b.kind || a.first != b.first) return false;
    return a.kind == Kind::Hf ? a.second == b.second : a.step == b.step;
  }
};

// An analog rational function in the normalised variable x = s / scale.
struct Rat {
  design::Poly num;
  design::Poly den;
  double scale = 1.0;

  // The level in dB at f_hz, never below -300.
  static double db(const Rat& rat, double f_hz) noexcept;
};

// The network of a band at potentiometer position a (0 full boost, 1 full
// cut) and normalised gain b (-1..1, only its size and sign matter). The step
// must lie inside the band's table.
Rat net(const Topology& topology, double a, double b) noexcept;
// The LF network with the peak or the shelf component record.
Rat low_net(bool peak, std::size_t step, double a, double b) noexcept;
// The potentiometer position at which the band is flat.
double flat_position(const Topology& topology) noexcept;
// The frequency at which a band's gain is defined.
double reference_hz(const Topology& topology) noexcept;

// The shelving, low-pass and bell shapes appended after a band's network,
// whose gains follow the band gain: first-order shapes (A s + B) / (s + p)
// are converted by the first-order matched design, the bell by `matched` at
// its centre.
struct Extra {
  design::Analog analog;
  double match_w = 0.0;
  bool first_order = true;
};
struct Extras {
  std::array<Extra, 3> items{};
  std::size_t count = 0;
};
Extras extras(const Topology& topology, double gain_db) noexcept;
design::Section digital(const Extra& extra, double fs) noexcept;

struct Band {
  struct Cache {
    Topology topology;
    double flat = 0.0;
    double flat_db = 0.0;
    double max_boost_db = 0.0;
    double max_cut_db = 0.0;
    double ref_hz = 0.0;
  };

  Topology topology;
  std::optional<Cache> cache;
  // The roots of the last design, the starting points of the next search.
  std::array<design::Cx, design::kMaxDegree> zeros{};
  std::array<design::Cx, design::kMaxDegree> poles{};
  std::size_t zero_count = 0;
  std::size_t pole_count = 0;

  void forget_roots() noexcept { zero_count = pole_count = 0; }
  // Designs the band for a gain in dB (limited to -15..15) at `rate`;
  // gains under 1.5e-5 dB give an empty cascade.
  static void design(Band& band, design::Cascade& cascade, double gain_db, double rate) noexcept;
};

}  // namespace davud_mix::dosko_eq::bands
