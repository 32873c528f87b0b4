/*
 * Checks how audio samples become waveform geometry, from the pixel grid to peak columns and
 * sample polylines. Peak columns are judged against a Python script that reads the same raw
 * samples sox wrote, over the windows that column_windows reports. The other tests use small
 * inputs worked out by hand. A Grid comes first in each drawing test, since it fixes which columns
 * exist and where centre and half put a level on the screen.
 */
#include "davud/ui/waveform/columns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include <fmt/format.h>

namespace waveform_columns_test {

using namespace davud_ui::waveform;
using davud_ui::waveform::Rect;
using davud_ui::waveform::Grid;
using davud_ui::waveform::Column;
namespace fs = std::filesystem;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Returns what the command printed. A non-zero exit status is recorded as a test failure, but the
// text is still returned and the caller goes on.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  const int status = ::pclose(pipe);
  if (status != 0) ADD_FAILURE() << "failed (" << status << "): " << command;
  return out;
}

// Half a second of a -3 dBFS sweep plus a quieter tone, made by sox as raw
// little-endian float32 at 48 kHz.
class SoxSignal : public ::testing::Test {
 protected:
  // Runs once for the suite, so the signal is made and its peaks are built a single time. The raw
  // file stays in place because the script reads it again for each case.
  static void SetUpTestSuite() {
    path_ = new fs::path(fs::path(DAVUD_TEST_TMP) / "waveform_sweep.f32");
    run(fmt::format("sox -n -r 48000 -c 1 -b 32 -e floating-point -t raw '{}' synth 0.5 sine 300-2000 "
                    "sine 5000 remix 1-2 gain -3 2>&1",
                    path_->string()));
    std::ifstream in(*path_, std::ios::binary);
    samples_ = new std::vector<float>;
    // The bytes of the file are taken over as they lie, so this machine must store floats as
    // little-endian too.
    float value = 0.0F;
    while (in.read(reinterpret_cast<char*>(&value), sizeof value)) samples_->push_back(value);
    // 0.5 s at 48 kHz is 24000 samples. A wrong count leaves this function early, before the peaks
    // are built.
    ASSERT_EQ(samples_->size(), 24'000U) << "sox is needed to make the test signal";
    peaks_ = new davud_audio_io::peaks::Peaks(davud_audio_io::peaks::Peaks::build(*samples_));
  }
  // Pointers that were not set are still null after an early exit, and deleting null does nothing.
  static void TearDownTestSuite() {
    delete path_;
    delete samples_;
    delete peaks_;
  }

  // Static, because the test framework makes a new fixture object for each test and the suite's
  // setup has no object at all.
  static fs::path* path_;
  static std::vector<float>* samples_;
  static davud_audio_io::peaks::Peaks* peaks_;
};
fs::path* SoxSignal::path_ = nullptr;
std::vector<float>* SoxSignal::samples_ = nullptr;
davud_audio_io::peaks::Peaks* SoxSignal::peaks_ = nullptr;

TEST_F(SoxSignal, PeakColumnsAgreeWithNumpyPerColumn) {
  const struct {
    double spp;
    float ppp;
    std::int64_t scroll;
    SpanMap span;
    bool power;
  } cases[] = {
      {100.0, 1.0F, 0, {}, false},
      {37.3, 1.0F, 1'234, {}, false},
      {100.0, 2.0F, 0, {}, false},  // overlapping windows of one point each
      {480.0, 1.5F, 7'000, {}, false},
      {50.0, 1.0F, 0, {4'800.0, 0.0, 1.0}, false},    // the clip starts 96 columns in: absent before
      {20.0, 1.0F, 9'600, {9'000.0, 1'000.0, 2.0}, false},  // stretched twice as long
      {100.0, 1.0F, 0, {}, true},
      {37.3, 2.0F, 555, {}, true},
  };
  const Rect lane{0, 0, 1200, 100};
  for (const auto& c : cases) {
    const auto grid = Grid::make(lane, Rect{0, 0, 1200, 100}, 0.0F, c.spp, c.scroll, c.ppp);
    ASSERT_TRUE(grid);
    const auto columns = peak_columns(*grid, c.span, *peaks_, std::span<const float>(*samples_), ColumnGain{},
                                      PeakStyle{.power = c.power});
    const ColumnWindows w = column_windows(*grid, c.span);
    // Seventeen significant digits carry a double over without loss, so the script works with
    // exactly the windows used here.
    const std::string judged =
        run(fmt::format("{} '{}/waveform/column_judge.py' '{}' {:.17g} {:.17g} {:.17g} {} {}", DAVUD_UI_PYTHON,
                        DAVUD_UI_TEST_SCRIPTS, path_->string(), w.first, w.step, w.widening, columns.size(),
                        c.power ? "rms" : "minmax"));
    std::istringstream lines(judged);
    std::string line;
    // Declared outside the loop because its final value tells below whether the script answered
    // for each column.
    std::size_t k = 0;
    std::size_t present = 0;
    for (; std::getline(lines, line) && k < columns.size(); ++k) {
      // The script prints none for a column without samples, and the column must then be absent,
      // not a flat line at the centre.
      if (line == "none") {
        EXPECT_FALSE(columns[k]) << "column " << k << " spp " << c.spp;
        continue;
      }
      ASSERT_TRUE(columns[k]) << "column " << k << " spp " << c.spp;
      ++present;
      std::istringstream values(line);
      double mn = 0.0;
      double mx = 0.0;
      values >> mn;
      // In rms mode there is one value per line. The power column lies evenly about the centre, so
      // its lower edge is the same value negated.
      if (c.power) {
        mx = mn;
        mn = -mn;
      } else {
        values >> mx;
      }
      // Turns screen positions back into levels. y grows downward, so first, the upper edge,
      // belongs to the maximum and second to the minimum.
      const double shown_max = (grid->centre - columns[k]->first) / grid->half;
      const double shown_min = (grid->centre - columns[k]->second) / grid->half;
      EXPECT_NEAR(shown_max, mx, 2e-4) << "column " << k << " spp " << c.spp;
      EXPECT_NEAR(shown_min, mn, 2e-4) << "column " << k << " spp " << c.spp;
    }
    EXPECT_EQ(k, columns.size()) << "the judge answered fewer columns";
    // Without this a case whose columns were all absent on both sides would pass with nothing
    // compared.
    EXPECT_GT(present, 40U) << "spp " << c.spp;
  }
}

// A Rect holds edges, not sizes: 100 to 300 is 200 points, so 200 columns at one pixel per point.
// In the third row a scroll of 1000 samples at 10 per point moves the start by 100 points, and
// (100 + 100) × 2 gives first index 400. The hairline is a whole number of device pixels: 4/3
// points at 1.5 pixels per point are 2 pixels. An odd hairline is centred in a pixel, hence 35.5;
// an even one lies on an edge, hence 35.
TEST(WaveformGrid, ColumnsLieOnTheDevicePixelGrid) {
  const struct {
    Rect lane;
    Rect clip;
    double spp;
    std::int64_t scroll;
    float ppp;
    double first_index;
    std::uint64_t count;
    float hairline;
    float centre;
  } cases[] = {
      {{100, 10, 300, 60}, {0, 0, 1000, 1000}, 10.0, 0, 1.0F, 100.0, 200, 1.0F, 35.5F},
      {{100, 10, 300, 60}, {150, 0, 250, 1000}, 10.0, 0, 1.0F, 150.0, 100, 1.0F, 35.5F},
      {{100, 10, 300, 60}, {0, 0, 1000, 1000}, 10.0, 1'000, 2.0F, 400.0, 400, 1.0F, 35.0F},
      {{100, 10, 300, 61}, {0, 0, 1000, 1000}, 10.0, 0, 1.5F, 150.0, 300, 4.0F / 3.0F, 0.0F},
  };
  for (const auto& c : cases) {
    const auto grid = Grid::make(c.lane, c.clip, 0.0F, c.spp, c.scroll, c.ppp);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->first_index, c.first_index);
    EXPECT_EQ(grid->count, c.count);
    EXPECT_FLOAT_EQ(grid->hairline, c.hairline);
    // A centre of 0 in the table means that it is not checked.
    if (c.centre != 0.0F) { EXPECT_FLOAT_EQ(grid->centre, c.centre); }
    EXPECT_FLOAT_EQ(grid->half, 0.46F * c.lane.height());
  }
  // The lane ends at 100 and the clip begins at 200, so nothing is visible and there is no grid.
  EXPECT_FALSE(Grid::make({0, 0, 100, 50}, {200, 0, 300, 50}, 0.0F, 10.0, 0, 1.0F));
}

TEST(WaveformGrid, SampleModeUntilAPixelShowsMoreThanOneSample) {
  const struct {
    double spp;
    float ppp;
    double rate;
    bool sample_mode;
  } cases[] = {
      {1.0, 1.0F, 1.0, true},  {1.01, 1.0F, 1.0, false}, {2.0, 2.0F, 1.0, true}, {4.0, 1.0F, 4.0, true},
      {4.0, 1.0F, 0.0, false}, {1.0, 1.0F, -3.0, true},  {1.0, 1.0F, nan, true},  {0.001, 1.0F, 1.0, true},
  };
  // What counts is spp / (ppp × rate), which must not exceed 1: 2 / 2 and 4 / 4 just pass, 1.01
  // does not. A rate of 0, below 0 or NaN acts as 1 in these cases.
  for (const auto& c : cases) {
    const auto grid = Grid::make({0, 0, 100, 50}, {0, 0, 100, 50}, 0.0F, c.spp, 0, c.ppp);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->sample_mode(SpanMap{0.0, 0.0, c.rate}), c.sample_mode) << c.spp << " " << c.rate;
  }
}

TEST(WaveformLevels, LevelFadeAndStyles) {
  const struct {
    float in;
    float out;
  } levels[] = {{0.5F, 0.5F}, {1.5F, 1.0F}, {-7.0F, -1.0F}, {nan, 0.0F}, {std::numeric_limits<float>::infinity(), 0.0F}};
  // Finite levels are held to -1 to 1, but infinity becomes 0 like NaN, not 1.
  for (const auto& l : levels) EXPECT_EQ(level(l.in), l.out) << l.in;

  const struct {
    Fade fade;
    double at;
    float gain;
  } fades[] = {
      {{1000, 2000, 0.0F, true}, 1500.0, 0.5F},   {{1000, 2000, 0.0F, false}, 1000.0, 1.0F},
      {{1000, 2000, 0.0F, false}, 1750.0, 0.25F}, {{1000, 2000, 0.0F, false}, 2000.0, 1.0F},
      {{1000, 2000, 1.0F, true}, 1062.5, 0.5F},   {{1000, 2000, -1.0F, true}, 1500.0, 0.0625F},
      {{1000, 2000, 5.0F, true}, 1062.5, 0.5F},   {{2000, 1000, 0.0F, true}, 1500.0, 1.0F},
      {{1000, 2000, 0.0F, true}, 999.0, 1.0F},
  };
  // The curve bends the fade: at 1 the gain is the fourth root of the position, so 0.0625 gives
  // 0.5, and at -1 the fourth power, so 0.5 gives 0.0625. A curve of 5 acts like 1. Outside the
  // fade the gain is 1, and its end is already outside: a fade-out gives 1 at 2000. A fade whose
  // end lies before its start has no effect.
  for (const auto& f : fades) EXPECT_NEAR(f.fade.gain_at(f.at), f.gain, 1e-6F) << f.at;

  // A silent column, a clipped one, and rectified power bars rising from the band's bottom.
  const std::vector<float> samples = {0.0F, 0.0F, 0.0F, 0.0F, 1.5F, -0.2F, 0.6F, -0.6F};
  const auto peaks = davud_audio_io::peaks::Peaks::build(samples);
  // Two samples per point over 4 points give 4 columns for the 8 samples, so column 2 holds 1.5
  // and -0.2 and column 3 holds 0.6 and -0.6.
  const auto grid = Grid::make({0, 0, 4, 100}, {0, 0, 4, 100}, 0.0F, 2.0, 0, 1.0F);
  ASSERT_TRUE(grid);
  ColumnGain gain;
  const auto normal = peak_columns(*grid, {}, peaks, std::span<const float>(samples), gain, {});
  ASSERT_EQ(normal.size(), 4U);
  // Silence still gives a column, with both edges on the centre.
  EXPECT_EQ(normal[0], (Column{grid->centre, grid->centre}));
  EXPECT_EQ(normal[2]->first, grid->centre - grid->half);  // 1.5 at the band's edge
  gain.waveform_zoom = 0.5F;
  const auto bars =
      peak_columns(*grid, {}, peaks, std::span<const float>(samples), gain, {.power = true, .rectified = true});
  const float bottom = grid->centre + grid->half;
  EXPECT_EQ(bars[0], (Column{bottom, bottom}));
  EXPECT_EQ(bars[3]->second, bottom);
  // The rms of 0.6 and -0.6 is 0.6, and the zoom of 0.5 makes it 0.3. A rectified bar has the
  // whole band of 2 × half to rise in, so it covers 0.3 of that.
  EXPECT_NEAR(bars[3]->first, bottom - 2.0F * grid->half * 0.3F, 1e-4F);
}

TEST(WaveformSamples, PolylineOfTheSamplesInViewWithTheirGain) {
  // 10 samples, one per point from x = 0; the view shows x 2 .. 5.
  std::vector<float> samples(10);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.1F * static_cast<float>(i);
  const auto grid = Grid::make({0, 0, 100, 100}, {2, 0, 5, 100}, 0.0F, 1.0, 0, 1.0F);
  ASSERT_TRUE(grid);
  auto clip = davud_model::clip::Clip::audio(davud_model::ClipId{1}, "c", davud_model::SourceId{1}, 0, 0, 10);
  // The gain of -6.0206 dB set below is a factor of 0.5. The clip is passed on by pointer and must
  // live through the call.
  clip.gain_db = -6.0206F;
  const auto points = sample_points(*grid, {}, std::span<const float>(samples), ColumnGain{.clip = &clip});
  ASSERT_EQ(points.size(), 6U);  // samples 1 .. 6: one before the view, two after
  EXPECT_EQ(points.front().x, 1.0F);
  EXPECT_EQ(points.back().x, 6.0F);
  // The points begin with sample 1, so points[3] is sample 4: 0.4 × 0.5 gives 0.2.
  EXPECT_NEAR(points[3].y, grid->centre - grid->half * 0.2F, 1e-3F);
  // A clip further right: samples shift with the span's start.
  const auto shifted = sample_points(*grid, SpanMap{3.0, 0.0, 1.0}, std::span<const float>(samples), ColumnGain{});
  ASSERT_FALSE(shifted.empty());
  // Sample 0 now lies at x = 3, inside the view, and there is no earlier sample to add before it.
  EXPECT_EQ(shifted.front().x, 3.0F);
  // A clip that starts at x = 500 lies wholly right of the view, which ends at 5, and gives no
  // points.
  EXPECT_TRUE(sample_points(*grid, SpanMap{500.0, 0.0, 1.0}, std::span<const float>(samples), ColumnGain{}).empty());
}

}  // namespace waveform_columns_test
