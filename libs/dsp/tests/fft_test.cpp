/*
 * Compares the FFT wrappers with a slow double-precision sum, then checks their size rules, moves
 * and use from several threads. A plan owns its buffers: a test fills the input side, calls
 * execute and reads the output side. Neither direction scales, so a forward and inverse pair
 * multiplies the signal by its length.
 */
#include "davud/dsp/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <thread>
#include <vector>

namespace fft_test_detail {

using davud_dsp::ComplexFft;
using davud_dsp::FftDirection;
using davud_dsp::RealFft;
using cf = std::complex<float>;

// The textbook sum, in double precision, as the reference.
std::vector<std::complex<double>> naive_dft(const std::vector<cf>& x, double sign) {
  const std::size_t n = x.size();
  std::vector<std::complex<double>> out(n);
  for (std::size_t b = 0; b < n; ++b) {
    std::complex<double> acc;
    for (std::size_t i = 0; i < n; ++i) {
      // The product is reduced modulo n before it becomes an angle, which drops whole turns and
      // keeps the angle precise. With n = 8, b = 3 and i = 5, 15 % 8 = 7, so the angle is 7/8 of a
      // turn.
      const double angle = sign * 2.0 * std::numbers::pi * static_cast<double>(b * i % n) / static_cast<double>(n);
      acc += std::complex<double>(x[i]) * std::polar(1.0, angle);
    }
    out[b] = acc;
  }
  return out;
}

std::vector<cf> test_signal(std::size_t n) {
  std::vector<cf> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = {std::sin(0.37f * static_cast<float>(i)) + 0.25f * static_cast<float>(i % 3),
            0.5f * std::cos(1.3f * static_cast<float>(i))};
  }
  return x;
}

struct SizeCase {
  std::size_t size;
};

class FftSizes : public ::testing::TestWithParam<SizeCase> {};

// Direction, sign convention and scaling (none) against the plain sum, on
// powers of two and on sizes FFTW handles by other factorisations.
TEST_P(FftSizes, ComplexMatchesPlainSumBothDirections) {
  const std::size_t n = GetParam().size;
  const auto x = test_signal(n);
  for (const auto& [direction, sign] : {std::pair{FftDirection::forward, -1.0}, std::pair{FftDirection::inverse, 1.0}}) {
    ComplexFft fft(n, direction);
    ASSERT_EQ(fft.size(), n);
    std::copy(x.begin(), x.end(), fft.input().begin());
    fft.execute();
    const auto want = naive_dft(x, sign);
    for (std::size_t b = 0; b < n; ++b) {
      // The tolerance grows with the size because the bins are unscaled sums of n terms: 0.008 for
      // 8 points, 1.024 for 1024.
      EXPECT_NEAR(fft.output()[b].real(), want[b].real(), 1e-3 * static_cast<double>(n)) << "bin " << b;
      EXPECT_NEAR(fft.output()[b].imag(), want[b].imag(), 1e-3 * static_cast<double>(n)) << "bin " << b;
    }
    // The input survives, so a plan can run again on the same data.
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(fft.input()[i], x[i]);
  }
}

TEST_P(FftSizes, RealForwardMatchesPlainSumAndInverseScalesBySize) {
  const std::size_t n = GetParam().size;
  auto x = test_signal(n);
  // The imaginary parts are cleared so that the complex reference sum describes the same real
  // signal the transform gets.
  for (auto& v : x) v = {v.real(), 0.0f};
  RealFft forward(n, FftDirection::forward);
  RealFft inverse(n, FftDirection::inverse);
  // A real signal's upper bins mirror the lower ones as conjugates, so only n / 2 + 1 are kept:
  // 513 for 1024, 49 for 97 and 1 for 1.
  ASSERT_EQ(forward.bins(), n / 2 + 1);
  for (std::size_t i = 0; i < n; ++i) forward.real()[i] = x[i].real();
  forward.execute();
  const auto want = naive_dft(x, -1.0);
  for (std::size_t b = 0; b < forward.bins(); ++b) {
    EXPECT_NEAR(forward.spectrum()[b].real(), want[b].real(), 1e-3 * static_cast<double>(n)) << "bin " << b;
    EXPECT_NEAR(forward.spectrum()[b].imag(), want[b].imag(), 1e-3 * static_cast<double>(n)) << "bin " << b;
  }
  std::copy(forward.spectrum().begin(), forward.spectrum().end(), inverse.spectrum().begin());
  inverse.execute();
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_NEAR(inverse.real()[i], static_cast<float>(n) * x[i].real(), 1e-3 * static_cast<double>(n)) << i;
  }
}

// 12 mixes the factors 2 and 3, 97 is prime, and 1 is the smallest case, where n / 2 is zero.
INSTANTIATE_TEST_SUITE_P(Sizes, FftSizes, ::testing::Values(SizeCase{1}, SizeCase{2}, SizeCase{8}, SizeCase{64},
                                                            SizeCase{1024}, SizeCase{12}, SizeCase{97}));

TEST(Fft, SizeZeroCountsAsOne) {
  ComplexFft fft(0, FftDirection::forward);
  ASSERT_EQ(fft.size(), 1u);
  fft.input()[0] = {2.0f, -1.0f};
  fft.execute();
  // A one-point transform is the identity, so exact equality holds.
  EXPECT_EQ(fft.output()[0], cf(2.0f, -1.0f));
}

TEST(Fft, MovedPlanKeepsWorking) {
  ComplexFft a(16, FftDirection::forward);
  ComplexFft b = std::move(a);
  EXPECT_EQ(a.size(), 0u);
  b.input()[0] = {1.0f, 0.0f};
  b.execute();
  // An impulse at index 0 has the value 1 in every bin. Only that one sample is written, so the
  // test also relies on the other 15 inputs starting at zero.
  for (const cf v : b.output()) EXPECT_EQ(v, cf(1.0f, 0.0f));
  ComplexFft c(4, FftDirection::inverse);
  // The target already holds a 4-point inverse plan, so assignment must replace it, size included.
  c = std::move(b);
  EXPECT_EQ(c.size(), 16u);
}

// Plans made and destroyed from several threads at once: the planner lock
// keeps FFTW's shared state intact, and every thread gets right answers.
TEST(Fft, PlansFromManyThreadsAtOnce) {
  constexpr int kThreads = 4;
  // Each thread writes only its own element, so the counters need no lock; they are read after the
  // joins.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int round = 0; round < 50; ++round) {
        // The sizes cycle through 32, 64, 128 and 256, so threads plan different lengths at the
        // same time.
        const std::size_t n = std::size_t{32} << (round % 4);
        RealFft fft(n, FftDirection::forward);
        std::fill(fft.real().begin(), fft.real().end(), 0.0f);
        fft.real()[1] = 1.0f;  // an impulse at 1: bin b is e^(-2 pi i b / n)
        fft.execute();
        const auto want = std::polar(1.0f, -2.0f * std::numbers::pi_v<float> * 3.0f / static_cast<float>(n));
        if (std::abs(fft.spectrum()[3] - want) > 1e-5f) ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace fft_test_detail
