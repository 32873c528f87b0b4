// The worker side: the lines it says for each job, how it ends itself when
// the program is gone, the self-test's verdicts, and the whole chain through
// a worker process with the stand-in models.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <regex>
#include <thread>

#include "davud/stems/worker/worker.h"

// POSIX leaves this declaration to the program; posix_spawn gets it below so the child runs with
// this process's environment.
extern char** environ;

namespace worker_test {

namespace fs = std::filesystem;
namespace sw = davud_stems::worker;

const fs::path kRuntime = DAVUD_ORT_LIBRARY;
const fs::path kModel = fs::path(DAVUD_STEMS_MODELS) / "tiny_stems.onnx";
const fs::path kBadModel = fs::path(DAVUD_STEMS_MODELS) / "tiny_stems_bad.onnx";
const fs::path kWorker = DAVUD_STEMS_TEST_WORKER;

// The lines `work` says for the given arguments.
std::vector<std::string> lines_of(const std::vector<std::string>& args) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  std::string text;
  // Drains the pipe while `work` runs on the calling thread. Without a concurrent reader, output
  // larger than the pipe's capacity would block the writer forever.
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  });
  {
    sw::Voice voice(fds[1]);
    sw::work(args, voice);
  }
  ::close(fds[1]);
  // The join has to follow the close of the write end: read returns 0 only once no write end is
  // open. After it, `text` belongs to this thread alone.
  reader.join();
  ::close(fds[0]);
  std::vector<std::string> lines;
  // Only text ended by a line break counts, so an unfinished last line is dropped. For "P 0
  // load\nD\n" the first break is at 8, the next search starts at 9, and two lines result.
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

fs::path job_with_mix(const std::string& name, const sw::Stereo& mix) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / name;
  // Clears what an earlier run left, because leftover stem or piece files would distort the
  // existence checks made after a job.
  fs::remove_all(dir);
  fs::create_directories(dir);
  EXPECT_TRUE(sw::write_stereo(dir / "mix.raw", mix));
  return dir;
}

sw::Stereo short_mix() {
  sw::Stereo mix;
  for (int i = 0; i < 30'000; ++i) {
    mix.left.push_back(0.3F * std::sin(0.01F * static_cast<float>(i)));
    mix.right.push_back(0.2F * std::sin(0.013F * static_cast<float>(i)));
  }
  return mix;
}

void need_runtime() {
  // ASSERT_ macros return from the function they stand in, which therefore has to return void.
  ASSERT_TRUE(DAVUD_HAVE_ORT) << "ONNX Runtime is missing: run scripts/setup";
  ASSERT_TRUE(fs::is_regular_file(kModel)) << kModel;
}

TEST(StemsWorkerTest, RefusedJobsSayOneErrorLine) {
  const fs::path empty = fs::path(DAVUD_TEST_TMP) / "empty job";
  fs::create_directories(empty);
  const fs::path broken = fs::path(DAVUD_TEST_TMP) / "line\nbreak";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  };
  // Only the last case uses this job: its mix is readable, so the run gets past the load line and
  // fails on the runtime path instead.
  const auto job = job_with_mix("worker job", short_mix());
  const Case cases[] = {
      {{"a", "b", "c"}, {"E wrong arguments"}},
      {{"a", "b", "c", "d", "e"}, {"E wrong arguments"}},
      // No mix: nothing but the error, not even the load line.
      {{empty.string(), kRuntime.string(), kModel.string(), "0"},
       {"E " + (empty / "mix.raw").string() + ": No such file or directory"}},
      // Line breaks in the text become spaces.
      {{job.string(), broken.string(), kModel.string(), "0"},
       {"P 0 load", "E the separation engine could not start: " + (fs::path(DAVUD_TEST_TMP) / "line break").string() + " is missing"}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_of(c.args), c.lines);
}

TEST(StemsWorkerTest, SeparatesAJobWithAndWithoutPieces) {
  need_runtime();
  // Only the exact text "1" asks for pieces; "yes" is expected to behave like "0".
  for (const std::string flag : {"1", "0", "yes"}) {
    const auto job = job_with_mix("worker job " + flag, short_mix());
    const auto lines = lines_of({job.string(), kRuntime.string(), kModel.string(), flag});
    std::vector<std::string> expected{"P 0 load", "P 0.0000 separate", "P 1.0000 separate"};
    // The drums line belongs between the end of separation and the write line, and the comparison
    // is sensitive to that order.
    if (flag == "1") expected.push_back("P 1 drums");
    expected.insert(expected.end(), {"P 1 write", "D"});
    EXPECT_EQ(lines, expected) << flag;
    for (std::size_t i = 0; i < 4; ++i) {
      const auto stem = sw::read_stereo(job / sw::stem_file(i));
      ASSERT_TRUE(stem.has_value()) << stem.error();
      EXPECT_EQ(stem->left.size(), 30'000U);
      EXPECT_EQ(fs::exists(job / sw::piece_file(i)), flag == "1") << flag;
    }
  }
}

TEST(StemsWorkerTest, EndsItselfWhenTheProgramIsGone) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // The child must not keep its copy of the read end. With it open the pipe would still have a
  // reader, and closing ours below would not look to the worker like a vanished program.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string program = kWorker.string();
  std::string flag = "--stems-worker";
  std::string only = "one argument";
  char* argv[] = {program.data(), flag.data(), only.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  char buffer[64] = {};
  const ssize_t got = ::read(fds[0], buffer, sizeof buffer - 1);
  // A failed read gives -1, which would become a huge length as size_t; clamping to 0 makes it an
  // empty string and an ordinary mismatch.
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0))), "E wrong arguments\n");
  ::close(fds[0]);
  // The two seconds run from the moment the last read end is gone, so process start-up is not
  // counted.
  const auto closed = std::chrono::steady_clock::now();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(2));
  // A plain exit, whatever its code, fails here: the worker has to die by signal, and by SIGKILL
  // in particular.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(StemsWorkerTest, SelfTestVerdicts) {
  // With 400 frames of 1.0, each missing frame adds the same error to both channels, so the
  // relative error is sqrt(missing / 400). 49 gives 0.35, and 50 gives about 0.3536, which is
  // refused although it also prints as 35%.
  const std::size_t n = 400;
  const sw::Stereo mix{std::vector<float>(n, 1.0F), std::vector<float>(n, 1.0F)};
  const sw::Stereo silent{std::vector<float>(n, 0.0F), std::vector<float>(n, 0.0F)};
  // Stem 0 equals the mix except in `missing` frames of each channel, where the stems add up to 0.
  auto stems_off_by = [&](std::size_t missing) {
    sw::Separated s{std::vector<sw::Stereo>(4, silent), std::vector<sw::Stereo>(4, silent)};
    s.stems[0] = mix;
    for (std::size_t i = 0; i < missing; ++i) s.stems[0].left[i] = s.stems[0].right[i] = 0.0F;
    return s;
  };
  // Each variant below spoils one thing in an otherwise good result. Here one channel of one piece
  // has 399 samples, so lengths must be checked per channel and for pieces as well as stems.
  auto cut = stems_off_by(0);
  cut.pieces[2].right.pop_back();
  auto nan = stems_off_by(0);
  nan.stems[3].left[7] = std::numeric_limits<float>::quiet_NaN();
  auto infinite = stems_off_by(0);
  infinite.pieces[0].right[9] = std::numeric_limits<float>::infinity();
  auto three = stems_off_by(0);
  three.stems.pop_back();
  // Pieces are optional for a job, but the self-test verdict requires them: an empty list counts
  // as a wrong number.
  auto no_pieces = stems_off_by(0);
  no_pieces.pieces.clear();
  const std::string bad = "the engine returned a stem that is cut short or not a number";
  struct Case {
    sw::Separated result;
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {stems_off_by(0), "stems self-test: ok (0.0 s of audio in 2.5 s, stems add up to the mix within 0.0%)", true},
      // sqrt(49 / 400) is 0.35 exactly: still good.
      {stems_off_by(49), "stems self-test: ok (0.0 s of audio in 2.5 s, stems add up to the mix within 35.0%)", true},
      {stems_off_by(50), "the stems do not add up to the mix (off by 35%)", false},
      {cut, bad, false},
      {nan, bad, false},
      {infinite, bad, false},
      {three, "the engine returned the wrong number of stems", false},
      {no_pieces, "the engine returned the wrong number of stems", false},
  };
  for (const auto& c : cases) {
    const auto verdict = sw::judge(mix, c.result, 2.5F);
    EXPECT_EQ(verdict.has_value(), c.ok) << c.text;
    // An expected holds either the text or the error, so the right side is picked before reading
    // it.
    EXPECT_EQ(verdict.has_value() ? *verdict : verdict.error(), c.text);
  }
}

TEST(StemsWorkerTest, TestMixIsTheDocumentedSignal) {
  const auto mix = sw::test_mix();
  // At 44,100 Hz this is 10.4 s, the duration the self-test line reports below.
  ASSERT_EQ(mix.left.size(), 458'640U);
  ASSERT_EQ(mix.right.size(), 458'640U);
  // Frame 0: every sine is 0 and the burst is at full height with the first noise value.
  std::uint32_t s = 625'341'585U;
  // One xorshift step on 32 bits; unsigned shifts discard the overflow, and the order of the three
  // shifts determines the value.
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  // Scales the 32-bit value to the range -1 to 1 (0 gives -1, 2^31 gives 0), then to a quarter of
  // full height.
  const float hit = 0.25F * ((2.0F * static_cast<float>(s)) * 0x1p-32F - 1.0F);
  EXPECT_FLOAT_EQ(mix.left[0], hit);
  EXPECT_FLOAT_EQ(mix.right[0], 0.9F * hit);
  float peak = 0.0F;
  for (float v : mix.left) peak = std::max(peak, std::abs(v));
  // The burst alone reaches at most 0.25, so a peak above 0.4 shows that the sines are present
  // too; staying under 1.0 keeps the mix within full scale.
  EXPECT_GT(peak, 0.4F);
  EXPECT_LT(peak, 1.0F);
}

TEST(StemsWorkerTest, SelfTestThroughAWorkerProcess) {
  need_runtime();
  const auto ok = sw::selftest(kWorker, kRuntime, kModel);
  ASSERT_TRUE(ok.has_value()) << ok.error();
  // The elapsed time varies from run to run, so it is matched by pattern. The audio length is
  // fixed, and the mismatch has to stay below 1%.
  EXPECT_TRUE(std::regex_match(*ok, std::regex(R"(stems self-test: ok \(10\.4 s of audio in \d+\.\d s, stems add up to the mix within 0\.\d%\))")))
      << *ok;
  struct Case {
    fs::path runtime, model;
    std::string starts;
  };
  const Case cases[] = {
      {kRuntime, kBadModel, "the separation model could not be used: the model's outputs have an unexpected size"},
      // A file that is not a library at all.
      {kModel, kModel, "the separation engine could not start: " + kModel.string() + " could not be loaded: "},
      {kRuntime, "/nowhere/stems.onnx", "the separation model could not be used: /nowhere/stems.onnx is missing"},
  };
  for (const auto& c : cases) {
    const auto failed = sw::selftest(kWorker, c.runtime, c.model);
    ASSERT_FALSE(failed.has_value()) << c.starts;
    // Only the beginning is compared, since the library loader's own wording may follow it. substr
    // shortens the count for a shorter message, which then simply fails to match.
    EXPECT_EQ(failed.error().substr(0, c.starts.size()), c.starts);
  }
}

}  // namespace worker_test
