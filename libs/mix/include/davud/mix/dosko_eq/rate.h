#pragma once
// Oversampling by two with polyphase elliptic half-band filters: each stage
// holds one filter for the way up and one for the way down, every filter two
// branches of first-order all-pass sections.

#include <array>
#include <cstddef>

namespace davud_mix::dosko_eq::rate {

// The all-pass coefficients of an elliptic half-band design: k is the
// selectivity (tan^2 of the transition band's lower edge angle), q its
// elliptic nome, `order` the filter order, `count` the coefficients wanted.
// Writes min(count, out.size()) values.
std::size_t coefficients(double k, double q, int order, std::size_t count, std::array<double, 12>& out) noexcept;

class Doubling {
 public:
  // steep: transition band 0.045 (12 coefficients), for the stage next to the
  // host rate; light: 0.24 (4 coefficients), for the stages above it.
  explicit Doubling(bool steep) noexcept;

  // One input sample gives two output samples at twice the rate.
  void up(double x, double& first, double& second) noexcept;
  // Two samples at twice the rate give one.
  double down(double x0, double x1) noexcept;
  void clear() noexcept;

  std::size_t coefficient_count() const noexcept { return count_; }
  double coefficient(std::size_t i) const noexcept { return coeffs_[i]; }

 private:
  struct AllPass {
    double c = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    double run(double x) noexcept {
      const double y = (x - y1) * c + x1;
      x1 = x;
      y1 = y;
      return y;
    }
  };
  struct Branch {
    std::array<AllPass, 6> sections{};
    std::size_t count = 0;
    double run(double x) noexcept {
      for (std::size_t i = 0; i < count; ++i) x = sections[i].run(x);
      return x;
    }
  };
  struct HalfBand {
    Branch a, b;
  };

  std::array<double, 12> coeffs_{};
  std::size_t count_ = 0;
  HalfBand up_;
  HalfBand down_;
};

}  // namespace davud_mix::dosko_eq::rate
