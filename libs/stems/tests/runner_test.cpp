// The separation job runner against a stand-in worker script that speaks
// the worker's line protocol: stems read back in order, progress passed on,
// and the failure texts for errors, damaged output, crashes and cancel.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "davud/stems/worker/runner.h"

namespace runner_test {

namespace fs = std::filesystem;
namespace sw = davud_stems::worker;

// Taken from the source tree, so the tree must be present when the tests run, not only when they
// are built.
const fs::path kWorker = fs::path(DAVUD_SOURCE_DIR) / "libs/stems/tests/stand_in_worker.py";

// The two channels differ in every frame, so swapped channels cannot pass.
sw::Stereo mix() { return sw::Stereo{{0.5F, -0.25F, 0.125F, 0.0F}, {0.1F, 0.2F, -0.3F, 0.4F}}; }

// The expected answer for stem i is the mix times i + 1, so a stem read back in the wrong position
// is noticed. Results are compared with ==, so the float products must agree exactly.
sw::Stereo scaled(float k) {
  auto m = mix();
  for (auto& x : m.left) x *= k;
  for (auto& x : m.right) x *= k;
  return m;
}

class StemsRunnerTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so a missing interpreter or script
  // is named directly instead of appearing as a puzzling runner error.
  void SetUp() override {
    ASSERT_EQ(std::system("command -v python3 >/dev/null 2>&1"), 0) << "python3 runs the stand-in worker";
    ASSERT_TRUE(fs::exists(kWorker));
  }
  // The job folder left by run_in, in the test's scratch.
  fs::path job(const std::string& name) {
    // Emptied first: a stem left by an earlier run could otherwise stand in for one the worker did
    // not write. The folder is kept afterwards so that a test can look inside.
    const auto dir = fs::path(DAVUD_TEST_TMP) / ("job " + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  }
  sw::Request request(const std::string& mode, bool pieces = false) {
    return sw::Request{kWorker, mode, "model.onnx", pieces};
  }
  // GoogleTest builds a new fixture for each test, so the flag starts out false every time. The
  // cancelling test uses flags of its own.
  std::atomic<bool> cancel_{false};
};

TEST_F(StemsRunnerTest, StemsInOrderWithProgress) {
  std::vector<std::pair<float, sw::Stage>> seen;
  const auto progress = [&](float f, sw::Stage s) { seen.emplace_back(f, s); };
  const auto folder = job("ok");
  auto result = sw::run_in(folder, request("noise"), mix(), cancel_, progress);
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(result->stems.size(), 4U);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(result->stems[i], scaled(static_cast<float>(i + 1))) << i;
  EXPECT_TRUE(result->pieces.empty());
  // Ignored lines leave no trace; out-of-range and unparsed fractions are clamped or zero.
  const std::vector<std::pair<float, sw::Stage>> expected{
      {0.0F, sw::Stage::Load},      {0.0F, sw::Stage::Separate},  {1.0F, sw::Stage::Separate},
      {0.0F, sw::Stage::Separate},  {0.25F, sw::Stage::Separate}, {0.5F, sw::Stage::Separate},
      {0.75F, sw::Stage::Separate}, {1.0F, sw::Stage::Separate},  {1.0F, sw::Stage::Write}};
  // The whole sequence counts: fractions are passed on as they arrive, even where they fall from 1
  // back to 0. A display that must not run backwards has to see to that itself.
  EXPECT_EQ(seen, expected);
  // run_in leaves its folder and the mix in place; clearing up belongs to run.
  EXPECT_TRUE(fs::exists(folder / "mix.raw"));
}

TEST_F(StemsRunnerTest, PiecesOnlyWhenAsked) {
  // The last argument is an empty progress callback, which run_in has to accept without calling
  // it.
  auto with = sw::run_in(job("pieces"), request("ok", true), mix(), cancel_, {});
  ASSERT_TRUE(with.has_value()) << with.error();
  ASSERT_EQ(with->pieces.size(), 4U);
  EXPECT_EQ(with->pieces[3], scaled(-4.0F));
  // The request decides, not the worker: with the pieces flag unset the list stays empty in this
  // mode too.
  auto without = sw::run_in(job("extra"), request("extra_pieces"), mix(), cancel_, {});
  ASSERT_TRUE(without.has_value()) << without.error();
  EXPECT_TRUE(without->pieces.empty());
}

TEST_F(StemsRunnerTest, FailureTexts) {
  struct Case {
    const char* mode;
    std::string text;
  };
  const auto missing_job = job("missing");
  // A failure line from the worker reaches the user as its bare message. A worker that dies
  // without one gets the longer sentence with its exit code, negative for a signal: -11 is signal
  // 11. The log text, spaces included, follows a colon; with none to show, the colon goes too.
  const Case cases[] = {
      {"error", "the model file is damaged"},
      {"bare", "unknown error"},
      {"crash",
       "the separation engine stopped unexpectedly, exit code -11:   segmentation fault in separator  . The project "
       "was not changed"},
      {"quiet_crash", "the separation engine stopped unexpectedly, exit code 7. The project was not changed"},
      {"not_utf8", "the separation engine stopped unexpectedly, exit code -9. The project was not changed"},
  };
  for (const auto& c : cases) {
    auto result = sw::run_in(job(c.mode), request(c.mode), mix(), cancel_, {});
    ASSERT_FALSE(result.has_value()) << c.mode;
    EXPECT_EQ(result.error(), c.text) << c.mode;
  }
  auto missing = sw::run_in(missing_job, request("missing"), mix(), cancel_, {});
  ASSERT_FALSE(missing.has_value());
  // An unreadable stem gives the file reader's own text, with no engine sentence around it.
  EXPECT_EQ(missing.error(), (missing_job / "stem3.raw").string() + ": No such file or directory");
}

TEST_F(StemsRunnerTest, LongLogLineIsCutTo200Characters) {
  auto result = sw::run_in(job("long"), request("long_log"), mix(), cancel_, {});
  ASSERT_FALSE(result.has_value());
  // The limit counts characters, not bytes: 2 spaces and 198 letters make 200 characters but 398
  // bytes in UTF-8. A cut at 200 bytes would keep only 99 of the letters. The leading spaces count
  // too.
  std::string cut = "  ";
  for (int i = 0; i < 198; ++i) cut += "é";
  EXPECT_EQ(result.error(), "the separation engine stopped unexpectedly, exit code 1: " + cut +
                                ". The project was not changed");
}

TEST_F(StemsRunnerTest, CancelBeforeAndDuring) {
  std::atomic<bool> set{true};
  std::vector<sw::Stage> seen;
  auto before = sw::run_in(job("cancel before"), request("ok"), mix(), set, [&](float, sw::Stage s) { seen.push_back(s); });
  ASSERT_FALSE(before.has_value());
  EXPECT_EQ(before.error(), "cancelled");
  // With the flag already set, no progress at all may be reported.
  EXPECT_TRUE(seen.empty());

  std::atomic<bool> later{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    later = true;
  });
  const auto started = std::chrono::steady_clock::now();
  auto during = sw::run_in(job("cancel during"), request("hang"), mix(), later, {});
  const auto took = std::chrono::steady_clock::now() - started;
  // Joined before any assertion: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the program.
  canceller.join();
  ASSERT_FALSE(during.has_value());
  EXPECT_EQ(during.error(), "cancelled");
  // The 400 ms wait is part of this time, so about 2.6 s remain to notice the flag and stop.
  // Waiting for a hanging worker to finish would break the limit.
  EXPECT_LT(took, std::chrono::seconds(3));
}

TEST_F(StemsRunnerTest, RunRemovesItsFolderAndReportsStartFailures) {
  const auto tmp = fs::temp_directory_path();
  // Counts only folders carrying this process's id, so other programs running jobs at the same
  // time do not change the result.
  auto count_jobs = [&] {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(tmp))
      if (entry.path().filename().string().starts_with("davud-stems-" + std::to_string(::getpid()) + "-")) ++n;
    return n;
  };
  const auto before = count_jobs();
  auto ok = sw::run(request("ok"), mix(), cancel_, {});
  ASSERT_TRUE(ok.has_value()) << ok.error();
  const sw::Request nowhere{"/no/such/worker", "ok", "m", false};
  auto failed = sw::run(nowhere, mix(), cancel_, {});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "the separation engine could not be started (/no/such/worker): No such file or directory");
  // One check covers both calls above: the folder must go after a success and after a failed start
  // alike. Comparing with the earlier count allows for leftovers under the same process id.
  EXPECT_EQ(count_jobs(), before);
  // run_in does not create its folder, so an absent one shows up as a failure to write the mix.
  auto unwritable = sw::run_in(fs::path(DAVUD_TEST_TMP) / "no such job", request("ok"), mix(), cancel_, {});
  ASSERT_FALSE(unwritable.has_value());
  EXPECT_TRUE(unwritable.error().starts_with("could not hand the audio to the separation engine: ")) << unwritable.error();
}

}  // namespace runner_test
