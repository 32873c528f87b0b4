// The separator: segments, cross-fades and normalisation around a stand-in
// model pass, and the real runtime with the stand-in models.

#include <gtest/gtest.h>

#include <cmath>

#include "davud/stems/separator.h"
#include "first_processors.h"

namespace separator_test {

namespace fs = std::filesystem;
using davud_stems::ModelPass;
using davud_stems::StemError;
using davud_stems::worker::Stereo;

// Slow waves, different in each channel. The left one starts at sin(0) = 0, so tests that need a
// nonzero first sample pass an offset.
Stereo ramp(std::size_t n, float offset = 0.0F) {
  Stereo s;
  for (std::size_t i = 0; i < n; ++i) {
    s.left.push_back(offset + 0.5F * std::sin(0.001F * static_cast<float>(i)));
    s.right.push_back(offset + 0.3F * std::cos(0.0007F * static_cast<float>(i)));
  }
  return s;
}

// A model pass that answers the window itself for every stem, keeping the windows it saw.
struct Echo {
  std::vector<Stereo> windows;
  // The returned function holds a pointer to this object, so the Echo must outlive it. Windows
  // pile up over all calls, in the order the passes were made.
  ModelPass pass() {
    return [this](const Stereo& w) -> std::expected<std::vector<Stereo>, StemError> {
      windows.push_back(w);
      return std::vector<Stereo>(4, w);
    };
  }
};

TEST(StemsSeparatorTest, SegmentsAndProgress) {
  struct Case {
    std::size_t n;
    std::vector<float> progress;
    std::vector<std::size_t> centres;  // where each chunk sits in its window
  };
  // A segment is 343'980 samples and the step between chunks 257'985. A chunk sits in the middle
  // of its window, rounded down: (343'980 - 44'100) / 2 = 149'940. Chunks start at every step
  // below the mix length, so one sample past the step makes a second chunk of length 1, at 343'979
  // / 2 = 171'989. A mix exactly one segment long also takes two passes, the second for its last
  // 85'995 samples.
  const Case cases[] = {
      {44'100, {0.0F, 1.0F}, {149'940}},
      {257'985, {0.0F, 1.0F}, {42'997}},
      {343'980, {0.0F, 0.5F, 1.0F}, {0, 128'992}},
      {257'986, {0.0F, 0.5F, 1.0F}, {42'997, 171'989}},
  };
  for (const auto& c : cases) {
    const auto mix = ramp(c.n, 0.1F);
    Echo echo;
    std::vector<float> seen;
    auto stems = davud_stems::separate_with(mix, echo.pass(), [&](float f) { seen.push_back(f); });
    ASSERT_TRUE(stems.has_value()) << c.n;
    // Progress begins with 0 before the first pass and then reports the finished share after each:
    // two chunks give 0, 0.5 and 1.
    EXPECT_EQ(seen, c.progress) << c.n;
    ASSERT_EQ(echo.windows.size(), c.centres.size()) << c.n;
    for (std::size_t j = 0; j < c.centres.size(); ++j) {
      const auto& w = echo.windows[j];
      const std::size_t y = c.centres[j];
      const std::size_t o = j * davud_stems::kSegmentStep;
      // The last chunk is cut off at the end of the mix.
      const std::size_t chunk = std::min(c.n - o, davud_stems::kSegment);
      ASSERT_EQ(w.left.size(), davud_stems::kSegment);
      // Zeros beyond the ends of the mix, the mix's own samples elsewhere.
      if (o < y) {
        // The window begins y samples before the chunk, so for o < y it starts ahead of the mix,
        // and this is the last padded sample before mix sample 0. It must be exactly 0, so the
        // padding is added after the mean is taken off; otherwise it would carry the shifted
        // level.
        EXPECT_EQ(w.left[y - o - 1], 0.0F) << c.n;
      }
      if (o >= y && y > 0) {
        // Here the samples before the chunk belong to the mix and serve the model as context. In
        // the 343'980 case, window index 128'991 holds mix sample 257'984.
        EXPECT_NE(w.left[y - 1], 0.0F) << c.n;
      }
      if (y + chunk < davud_stems::kSegment) {
        // A chunk that leaves room after it has reached the end of the mix, so padding follows
        // directly.
        EXPECT_EQ(w.right[y + chunk], 0.0F) << c.n;
      }
      EXPECT_NE(w.left[y], 0.0F) << c.n;
    }
    // Passing the window through gives the mix back in every stem.
    for (const auto& stem : *stems) {
      ASSERT_EQ(stem.left.size(), c.n);
      // Checking every 997th sample keeps the loop short while still reaching the stretch where
      // two chunks overlap. Sample 0 of a one-segment mix has a cross-fade weight of only
      // 1/171'990, so it comes back whole only because the weighted sum is divided by the sum of
      // the weights.
      for (std::size_t i = 0; i < c.n; i += 997) {
        ASSERT_NEAR(stem.left[i], mix.left[i], 1e-5F) << c.n << " at " << i;
        ASSERT_NEAR(stem.right[i], mix.right[i], 1e-5F) << c.n << " at " << i;
      }
    }
  }
}

TEST(StemsSeparatorTest, EmptyUnevenSilentAndFailingMixes) {
  Echo echo;
  std::vector<float> seen;
  const auto progress = [&](float f) { seen.push_back(f); };
  // The shorter channel sets the length, so a mix with one empty channel has no frames. The answer
  // is still four stems, with no model pass and no progress.
  for (const Stereo& empty : {Stereo{}, Stereo{{0.5F, 0.25F}, {}}}) {
    auto stems = davud_stems::separate_with(empty, echo.pass(), progress);
    ASSERT_TRUE(stems.has_value());
    ASSERT_EQ(stems->size(), 4U);
    for (const auto& s : *stems) EXPECT_TRUE(s.left.empty() && s.right.empty());
  }
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(echo.windows.empty());

  auto uneven = ramp(1000);
  uneven.right.resize(600);
  auto stems = davud_stems::separate_with(uneven, echo.pass(), {});
  ASSERT_TRUE(stems.has_value());
  EXPECT_EQ((*stems)[3].left.size(), 600U);

  // Silence: the deviation is held at 1e-8, so a model answering 1 gives 1e-8.
  const ModelPass ones = [](const Stereo&) -> std::expected<std::vector<Stereo>, StemError> {
    Stereo s{std::vector<float>(davud_stems::kSegment, 1.0F), std::vector<float>(davud_stems::kSegment, 1.0F)};
    return std::vector<Stereo>(4, s);
  };
  // Silence has a deviation of 0, and normalising by that would be 0/0. With the floor the result
  // is 1 * 1e-8 plus a mean of 0.
  const Stereo silent{std::vector<float>(5000, 0.0F), std::vector<float>(5000, 0.0F)};
  auto quiet = davud_stems::separate_with(silent, ones, {});
  ASSERT_TRUE(quiet.has_value());
  EXPECT_FLOAT_EQ((*quiet)[1].left[2500], 1e-8F);

  // A failing pass ends the separation: no more progress, no partial stems.
  seen.clear();
  int passes = 0;
  const ModelPass failing = [&](const Stereo&) -> std::expected<std::vector<Stereo>, StemError> {
    // 600'000 samples need three chunks, starting at 0, 257'985 and 515'970. The second pass
    // fails, so only the opening 0 and the report after the first pass are seen.
    if (++passes == 2) return std::unexpected(StemError{StemError::Kind::ModelUnusable, "broken"});
    return std::vector<Stereo>(4, Stereo{std::vector<float>(davud_stems::kSegment), std::vector<float>(davud_stems::kSegment)});
  };
  auto failed = davud_stems::separate_with(ramp(600'000), failing, progress);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text(), "the separation model could not be used: broken");
  EXPECT_EQ(seen.size(), 2U);
}

TEST(StemsSeparatorTest, WeightsThreadsAndTexts) {
  // The weights form a triangle over the segment: up to 1 at both middle samples, then down again.
  // The ends are 1/171'990 rather than 0, so a sample covered only by the edge of one chunk still
  // has a weight to be divided by.
  const auto w = davud_stems::crossfade_weights();
  ASSERT_EQ(w.size(), davud_stems::kSegment);
  EXPECT_FLOAT_EQ(w[0], 1.0F / 171'990.0F);
  EXPECT_EQ(w[171'989], 1.0F);
  EXPECT_EQ(w[171'990], 1.0F);
  EXPECT_FLOAT_EQ(w.back(), 1.0F / 171'990.0F);

  // Two processors are left free and the count is held between 1 and 12: 3 gives 1, 8 gives 6, 64
  // gives 12. Zero is a case of its own and gives 2.
  const std::pair<unsigned, int> threads[] = {{0, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 6}, {14, 12}, {64, 12}};
  for (const auto& [processors, count] : threads) EXPECT_EQ(davud_stems::intra_op_threads(processors), count) << processors;

  // The session's threads follow the processors the program may run on, as
  // under taskset or a container's processor set.
  for (const auto& [processors, count] : {std::pair<std::size_t, int>{1, 1}, {2, 1}, {4, 2}}) {
    const davud_testing::FirstProcessors first(processors);
    // A row whose processor set could not be held is passed over, not failed.
    if (first.held()) {
      EXPECT_EQ(davud_stems::session_threads(), count) << processors << " processors";
    }
  }

  // The extra parentheses are needed: the preprocessor would take the commas inside the braces as
  // separators between macro arguments.
  EXPECT_EQ((StemError{StemError::Kind::EngineStart, "x"}.text()), "the separation engine could not start: x");
  EXPECT_EQ((StemError{StemError::Kind::ModelUnusable, "y"}.text()), "the separation model could not be used: y");
  EXPECT_EQ((StemError{StemError::Kind::Cancelled, ""}.text()), "cancelled");
}

// With ONNX Runtime and the stand-in models.
class StemsRuntimeTest : public ::testing::Test {
 protected:
  // A missing runtime or model fails these tests instead of skipping them, and the message says
  // what to run.
  void SetUp() override {
    ASSERT_TRUE(DAVUD_HAVE_ORT) << "ONNX Runtime is missing: run scripts/setup";
    ASSERT_TRUE(fs::is_regular_file(runtime_)) << runtime_;
    ASSERT_TRUE(fs::is_regular_file(model_)) << model_ << ": protoc and libonnx-dev make it (scripts/setup)";
  }
  const fs::path runtime_ = DAVUD_ORT_LIBRARY;
  const fs::path model_ = fs::path(DAVUD_STEMS_MODELS) / "tiny_stems.onnx";
  // This model loads without complaint; its fault shows only when a separation looks at the
  // outputs.
  const fs::path bad_model_ = fs::path(DAVUD_STEMS_MODELS) / "tiny_stems_bad.onnx";
};

TEST_F(StemsRuntimeTest, MissingFilesAreNamed) {
  const fs::path nowhere = fs::path(DAVUD_TEST_TMP) / "no such runtime.so";
  struct Case {
    fs::path runtime, model;
    std::string text;
  };
  // A folder in place of the library counts as missing, just as an absent path does. The opening
  // words tell the two files apart: the runtime is an engine failure, the model a model failure.
  const Case cases[] = {
      {nowhere, model_, "the separation engine could not start: " + nowhere.string() + " is missing"},
      {DAVUD_TEST_TMP, model_, "the separation engine could not start: " + std::string(DAVUD_TEST_TMP) + " is missing"},
      {runtime_, nowhere, "the separation model could not be used: " + nowhere.string() + " is missing"},
  };
  for (const auto& c : cases) {
    auto separator = davud_stems::Separator::create(c.runtime, c.model);
    ASSERT_FALSE(separator.has_value());
    EXPECT_EQ(separator.error().text(), c.text);
  }
}

TEST_F(StemsRuntimeTest, StandInModelSeparates) {
  auto separator = davud_stems::Separator::create(runtime_, model_);
  ASSERT_TRUE(separator.has_value()) << separator.error().text();
  const auto mix = ramp(50'000, 0.05F);
  std::vector<float> seen;
  auto stems = separator->separate(mix, [&](float f) { seen.push_back(f); });
  ASSERT_TRUE(stems.has_value()) << stems.error().text();
  EXPECT_EQ(seen, (std::vector<float>{0.0F, 1.0F}));
  ASSERT_EQ(stems->size(), 4U);
  // Each stem is a quarter of the mix around its mean; the mean is added back to every stem.
  double mean = 0.0;
  // One mean serves both channels, taken over the average of left and right.
  for (std::size_t i = 0; i < mix.left.size(); ++i) mean += (mix.left[i] + mix.right[i]) * 0.5;
  mean /= static_cast<double>(mix.left.size());
  for (const auto& stem : *stems) {
    for (std::size_t i = 0; i < mix.left.size(); i += 101) {
      // With a mean of 0.2, a sample of 0.6 gives 0.25 * 0.4 + 0.2 = 0.3 in each stem. The four
      // then add up to 1.2, the sample plus three times the mean, so stems of this model do not
      // sum to the mix.
      ASSERT_NEAR(stem.left[i], 0.25 * (mix.left[i] - mean) + mean, 1e-4) << i;
      ASSERT_NEAR(stem.right[i], 0.25 * (mix.right[i] - mean) + mean, 1e-4) << i;
    }
  }
}

TEST_F(StemsRuntimeTest, WrongOutputSizeIsRefused) {
  // The second separator of the process takes the runtime loaded by the first, whatever path it names.
  ASSERT_TRUE(davud_stems::Separator::create(runtime_, model_).has_value());
  // The model file is passed as the runtime too. That works only because the line above has
  // already loaded the real one, so the order of the two matters.
  auto separator = davud_stems::Separator::create(bad_model_, bad_model_);
  ASSERT_TRUE(separator.has_value()) << separator.error().text();
  auto stems = separator->separate(ramp(1000), {});
  ASSERT_FALSE(stems.has_value());
  EXPECT_EQ(stems.error().text(), "the separation model could not be used: the model's outputs have an unexpected size");
}

}  // namespace separator_test
