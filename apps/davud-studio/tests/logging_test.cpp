/*
 * Checks the logger from the outside: filter parsing, timestamps and bounded text as plain values,
 * and whole AppLogger runs by reading back the log file and a captured standard error. In the
 * logger tests, records go in through log, attach_dir decides whether a file takes them too, and
 * the lines that come out are compared with expected endings, since the leading time varies.
 * Records from a thread marked with set_audio_thread take another path: they wait inside the
 * logger until report_audio_thread or an ordinary log call writes them out. The last test installs
 * the shared logger and reaches it through free functions and spdlog.
 */
#include "davud/studio/logging.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "alloc_counter.h"
#include "davud/studio/env.h"

namespace davud_studio::logging {
namespace logging_test_detail {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact for size and equality checks. A file that cannot be opened
// yields an empty string, the same as an empty file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A final newline adds no empty entry, so for newline-terminated records the size is the number of
// lines written.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

// Sends standard error to a file while a test runs, so the logger's stderr
// copy can be checked and does not flood the test output.
class LoggerTest : public ::testing::Test {
protected:
  // The folder carries the test's name and is wiped first, so files left by an earlier run cannot
  // be rotated or counted by this one.
  void SetUp() override {
    dir_ = fs::path(DAVUD_TEST_TMP) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The duplicate must be taken before dup2 replaces descriptor 2, because it is the only way
    // back to the original stream.
    saved_stderr_ = ::dup(STDERR_FILENO);
    const int fd = ::open((dir_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  // Puts the real standard error back even after a failed ASSERT, so that later tests do not keep
  // writing into this test's file.
  void TearDown() override {
    ::dup2(saved_stderr_, STDERR_FILENO);
    ::close(saved_stderr_);
  }
  // Opens the capture file separately, so it can be read while the redirection is still in place.
  std::string stderr_text() const { return read_file(dir_ / "stderr.txt"); }

  fs::path dir_;
  int saved_stderr_ = -1;
};

TEST(LogFilter, ParsesDirectivesAndDefault) {
  struct Case {
    std::string_view text;
    Level default_level;
    std::vector<std::pair<std::string, Level>> directives;
    // The most verbose level that the default or a directive lets through: for "warn,davud*=info"
    // it is Info, although the default is Warn.
    Level max_level;
  };
  // A bare level sets the default, and the last one wins; a bare name that is no level becomes a
  // directive at Trace. Blank parts, a missing target and an unknown level are skipped, so
  // "davud_mix=trace, ,=info,x=loud" leaves one directive and the default stays at Error. Letter
  // case and surrounding spaces do not matter.
  const Case cases[] = {
      {"warn,davud*=info", Level::Warn, {{"davud*", Level::Info}}, Level::Info},
      {"debug", Level::Debug, {}, Level::Debug},
      {"davud_mix=trace, ,=info,x=loud", Level::Error, {{"davud_mix", Level::Trace}}, Level::Trace},
      {"davud_engine", Level::Error, {{"davud_engine", Level::Trace}}, Level::Trace},
      {"INFO,warn", Level::Warn, {}, Level::Warn},
      {" a = Debug ", Level::Error, {{"a", Level::Debug}}, Level::Debug},
      {"off", Level::Off, {}, Level::Off},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const Filter f = Filter::parse(c.text);
    EXPECT_EQ(f.default_level, c.default_level);
    EXPECT_EQ(f.directives, c.directives);
    EXPECT_EQ(f.max_level(), c.max_level);
  }
}

// Without a star, a pattern covers the exact target and whatever follows it after "::", so neither
// "davud_mixer" nor a single colon matches. With a star it is a plain prefix test.
TEST(LogFilter, PicksTheLongestMatchingPattern) {
  EXPECT_TRUE(matches("davud_mix", "davud_mix"));
  EXPECT_TRUE(matches("davud_mix", "davud_mix::strip"));
  EXPECT_FALSE(matches("davud_mix", "davud_mixer"));
  EXPECT_FALSE(matches("davud_mix", "davud_mix:"));
  EXPECT_TRUE(matches("*", "anything"));
  EXPECT_TRUE(matches("davud*", "davud_studio::control_server"));

  const Filter f = Filter::parse("warn,davud*=info,davud_mix=debug");
  // Both davud* and davud_mix match this target, and the longer one gives Debug. "davud_mixer" is
  // matched only by davud* and gets Info, while "other" matches nothing and falls back to Warn.
  EXPECT_EQ(f.level_for("davud_mix::strip"), Level::Debug);
  EXPECT_EQ(f.level_for("davud_mixer"), Level::Info);
  EXPECT_EQ(f.level_for("other"), Level::Warn);
  const Filter tie = Filter::parse("abc*=info,abcd=trace,abcd*=error");
  EXPECT_EQ(tie.level_for("abcd"), Level::Error);  // equal length: the later wins

  AppLogger logger(Filter::parse("warn,davud*=info"));
  EXPECT_TRUE(logger.enabled(Level::Info, "davud_engine"));
  EXPECT_TRUE(logger.enabled(Level::Warn, "somebody"));
  EXPECT_FALSE(logger.enabled(Level::Info, "somebody"));
  EXPECT_FALSE(logger.enabled(Level::Debug, "davud_engine"));
}

TEST(LogFormat, TimestampsAreUtcWithMilliseconds) {
  // The argument counts 100 ns ticks, and this value is the count that falls on the start of 1970.
  const std::uint64_t epoch = 116'444'736'000'000'000ULL;
  EXPECT_EQ(timestamp(epoch), "1970-01-01T00:00:00.000Z");
  // A count before 1970 is held at that start; a plain unsigned subtraction would wrap round to a
  // huge time.
  EXPECT_EQ(timestamp(0), "1970-01-01T00:00:00.000Z");
  // 2025-03-04T09:15:02.481 and 9,999 more 100 ns ticks: cut, not rounded.
  const std::uint64_t t = epoch + 1'741'079'702ULL * 10'000'000ULL + 4'819'999ULL;
  EXPECT_EQ(timestamp(t), "2025-03-04T09:15:02.481Z");
}

TEST(LogFormat, BoundedCutsAtCharacterBoundaries) {
  Bounded<96> b;
  b.write_str(std::string(91, 'a'));
  b.write_str("d\u00e9f");  // 4 bytes, fits whole: 95 used
  EXPECT_FALSE(b.cut);
  b.write_char(U'\u00e9');  // 2 bytes, 1 room: not written
  EXPECT_TRUE(b.cut);
  // A refused character does not close the buffer: the one-byte x still takes the last free place,
  // making 96.
  b.write_char(U'x');
  EXPECT_EQ(b.view(), std::string(91, 'a') + "d\u00e9fx");
  // The buffer is now full, so y is dropped and the length stays at the capacity.
  b.write_str("y");
  EXPECT_EQ(b.len, 96u);
}

TEST_F(LoggerTest, AttachRotatesTwoOlderRunsAndKeepsEarlyLines) {
  const fs::path logs = dir_ / "logs";
  fs::create_directories(logs);
  // Each old file holds different text, so the checks can tell which one moved where: the current
  // log becomes .1, .1 becomes .2, and the text of the old .2 is gone.
  std::ofstream(logs / "davud-studio.log") << "run three\n";
  std::ofstream(logs / "davud-studio.1.log") << "run two\n";
  std::ofstream(logs / "davud-studio.2.log") << "run one\n";

  AppLogger logger(Filter::parse("info"));
  // Logged before there is a file, so it has to be held and written by attach_dir. Its trailing
  // newline must not produce an extra blank line.
  logger.log(Level::Info, "davud_studio", "early line\n");
  const auto path = logger.attach_dir(logs);
  ASSERT_TRUE(path.has_value()) << path.error();
  EXPECT_EQ(*path, logs / "davud-studio.log");
  logger.log(Level::Warn, "davud_engine", "later line");

  EXPECT_EQ(read_file(logs / "davud-studio.1.log"), "run three\n");
  EXPECT_EQ(read_file(logs / "davud-studio.2.log"), "run two\n");
  const auto lines = lines_of(read_file(logs / "davud-studio.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(" INFO  [main] davud_studio: early line")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(" WARN  [main] davud_engine: later line")) << lines[1];
  // The first 24 characters are the timestamp, such as 2025-03-04T09:15:02.481Z. The time itself
  // changes, so only the character set and the closing Z at index 23 are checked.
  EXPECT_EQ(lines[0].substr(0, 24).find_first_not_of("0123456789-T:.Z"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0][23], 'Z');
  // Two lines, not three: attaching the file does not repeat the early line on standard error.
  EXPECT_EQ(lines_of(stderr_text()).size(), 2u);
}

TEST_F(LoggerTest, AttachWithoutOlderFilesMakesOnlyTheNewFile) {
  AppLogger logger(Filter::parse("info"));
  // Neither "fresh" nor "logs" exists yet, so attach_dir has to create the whole path.
  ASSERT_TRUE(logger.attach_dir(dir_ / "fresh" / "logs").has_value());
  EXPECT_TRUE(fs::exists(dir_ / "fresh" / "logs" / "davud-studio.log"));
  EXPECT_FALSE(fs::exists(dir_ / "fresh" / "logs" / "davud-studio.1.log"));
}

TEST_F(LoggerTest, AttachFailureGivesUpTheFile) {
  // A regular file where a parent folder is needed makes creating the log folder fail.
  std::ofstream(dir_ / "blocker") << "a file, not a folder";
  AppLogger logger(Filter::parse("info"));
  const auto attached = logger.attach_dir(dir_ / "blocker" / "logs");
  ASSERT_FALSE(attached.has_value());
  EXPECT_TRUE(attached.error().starts_with((dir_ / "blocker" / "logs").string() + ": ")) << attached.error();
  logger.log(Level::Warn, "x", "still on stderr");
  EXPECT_NE(stderr_text().find("still on stderr"), std::string::npos);
}

TEST_F(LoggerTest, CountsEarlyLinesBeyondTheFirst512) {
  AppLogger logger(Filter::parse("info"));
  // Records 0 to 511 fill the 512 places and 512 to 514 are only counted, which gives 512 lines
  // plus one notice. That notice is compared whole because it carries no time or level prefix.
  for (int i = 0; i < 515; ++i) logger.log(Level::Info, "t", "line " + std::to_string(i));
  ASSERT_TRUE(logger.attach_dir(dir_ / "logs").has_value());
  const auto lines = lines_of(read_file(dir_ / "logs" / "davud-studio.log"));
  ASSERT_EQ(lines.size(), 513u);
  EXPECT_TRUE(lines[511].ends_with("line 511"));
  EXPECT_EQ(lines[512], "3 earlier log lines were dropped before the log file was opened");
}

TEST_F(LoggerTest, NoFileKeepsNothing) {
  AppLogger logger(Filter::parse("info"));
  logger.log(Level::Info, "t", "before");
  // Drops the line already held and makes the choice final: the later attach_dir still succeeds,
  // but neither "before" nor "after" reaches a file.
  logger.no_file();
  ASSERT_TRUE(logger.attach_dir(dir_ / "logs").has_value());
  logger.log(Level::Info, "t", "after");
  EXPECT_EQ(read_file(dir_ / "logs" / "davud-studio.log"), "");
}

TEST_F(LoggerTest, StopsTheFileAtSixteenMebibytes) {
  AppLogger logger(Filter::parse("info"));
  ASSERT_TRUE(logger.attach_dir(dir_ / "logs").has_value());
  const std::string big(65'536, 'x');
  // 256 messages of 65,536 bytes alone make 16 MiB, so 260 are sure to pass the limit once
  // prefixes are added.
  for (int i = 0; i < 260; ++i) logger.log(Level::Info, "t", big);
  const std::string file = read_file(dir_ / "logs" / "davud-studio.log");
  // The 100 bytes of slack leave room for the closing notice, which may go past the limit.
  EXPECT_LE(file.size(), log_file_limit + 100);
  EXPECT_TRUE(file.ends_with("log file reached 16777216 bytes; later records go to standard error only\n"));
  // Standard error has no such limit and receives all 260 messages in full.
  EXPECT_GT(stderr_text().size(), 260u * 65'536u);
}

// A record quoting ten megabytes keeps its first 64 KiB, whole characters
// only, and the file records on after it.
TEST_F(LoggerTest, AHugeMessageIsCutAndTheFileRecordsOn) {
  AppLogger logger(Filter::parse("info"));
  ASSERT_TRUE(logger.attach_dir(dir_ / "logs").has_value());
  // The two-byte é starts at the last allowed byte, so the cut steps back to max_message_bytes - 1
  // and the ellipsis is added after that.
  std::string huge(max_message_bytes - 1, 'x');
  huge += "\u00e9";  // the last byte kept would fall inside the é
  huge += std::string(10'000'000, 'y');
  logger.log(Level::Warn, "t", huge);
  logger.log(Level::Warn, "t", std::string(max_message_bytes, 'z'));
  logger.log(Level::Warn, "t", "after");
  const auto lines = lines_of(read_file(dir_ / "logs" / "davud-studio.log"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with("] t: " + std::string(max_message_bytes - 1, 'x') + "\u2026")) << lines[0].substr(0, 200);
  EXPECT_TRUE(lines[1].ends_with("] t: " + std::string(max_message_bytes, 'z'))) << "a message of the limit stays whole";
  EXPECT_TRUE(lines[2].ends_with("] t: after"));
}

TEST_F(LoggerTest, AudioThreadKeepsTheFirstRecordAndCountsTheRest) {
  AppLogger logger(Filter::parse("info"));
  ASSERT_TRUE(logger.attach_dir(dir_ / "logs").has_value());
  const std::string long_message(600, 'a');
  // The é takes bytes 480 and 481, so a 480-byte cut has to stop after 479.
  std::string multibyte(479, 'b');
  multibyte += "\u00e9tail";  // the 480th byte falls inside the é
  std::thread audio([&] {
    set_audio_thread(true);
    // This record takes the one free slot; the next two are only counted, and the Debug one is
    // filtered out before counting, hence "2 more" below.
    logger.log(Level::Warn, "davud_mix", long_message);
    logger.log(Level::Warn, "davud_mix", "second");
    logger.log(Level::Warn, "davud_mix", "third");
    logger.log(Level::Debug, "davud_mix", "filtered out, not counted");
  });
  audio.join();
  // Writes the kept record under [audio] first, then the count under the reporting thread's own
  // name, and empties both.
  logger.report_audio_thread();
  logger.report_audio_thread();  // nothing waiting: nothing written

  std::thread audio2([&] {
    set_audio_thread(true);
    logger.log(Level::Error, "davud_mix", multibyte);
  });
  audio2.join();
  // An ordinary log call writes out the waiting audio record before its own line, so the error
  // comes third and this line fourth.
  logger.log(Level::Info, "davud_studio", "a normal line reports first");

  const auto lines = lines_of(read_file(dir_ / "logs" / "davud-studio.log"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].ends_with(" WARN  [audio] davud_mix: " + std::string(480, 'a') + "\u2026")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(
      " WARN  [main] davud_studio::logging: 2 more log records from the realtime audio thread were not written "
      "(only the first is kept)"))
      << lines[1];
  EXPECT_TRUE(lines[2].ends_with(" ERROR [audio] davud_mix: " + std::string(479, 'b') + "\u2026")) << lines[2];
  EXPECT_TRUE(lines[3].ends_with("a normal line reports first"));
}

TEST_F(LoggerTest, AudioThreadPathNeitherAllocatesNorWaits) {
  AppLogger logger(Filter::parse("info"));
  const std::string message(1000, 'm');  // longer than the slot
  // Starts at 1 so that the zero expected below can only come from the thread's own measurement.
  std::size_t allocations = 1;
  std::thread audio([&] {
    set_audio_thread(true);
    // Created after the thread is marked, so only the log calls are measured: one that fills the
    // slot, 99 that are counted, and one that is filtered out.
    const davud_testing::AllocationCounter counter;
    for (int i = 0; i < 100; ++i) logger.log(Level::Warn, "davud_mix::render", message);
    logger.log(Level::Trace, "davud_mix::render", message);  // filtered out
    allocations = counter.allocations() + counter.frees();
  });
  audio.join();
  EXPECT_EQ(allocations, 0u);

  // While a reporter holds the slot the audio thread does not wait: its
  // record is counted and reported instead.
  std::atomic<bool> done{false};
  std::thread reporter([&] {
    while (!done) logger.report_audio_thread();
  });
  std::thread audio2([&] {
    set_audio_thread(true);
    for (int i = 0; i < 10'000; ++i) logger.log(Level::Warn, "davud_mix", "busy");
  });
  audio2.join();
  // Set only after the audio thread has finished, so the reporter competes for the slot during the
  // whole burst.
  done = true;
  reporter.join();
  // Collects whatever arrived after the reporter's last pass; without it the sum below could fall
  // short.
  logger.report_audio_thread();
  const std::string err = stderr_text();
  EXPECT_NE(err.find("[audio] davud_mix::render: " + std::string(480, 'm') + "\u2026\n"), std::string::npos);
  // Every accepted audio record is either written or counted (a record taken
  // while a report runs may be both counted there and written later).
  std::uint64_t accounted = 0;
  // An [audio] line stands for one record, and a count line adds its number, which starts 23
  // characters in, right after "davud_studio::logging: ". The two threads logged 100 + 10,000
  // accepted records.
  for (const auto& line : lines_of(err)) {
    if (line.find(" [audio] ") != std::string::npos) ++accounted;
    const auto more = line.find("davud_studio::logging: ");
    if (more != std::string::npos) accounted += std::stoull(line.substr(more + 23));
  }
  EXPECT_GE(accounted, 10'100u);
}

TEST_F(LoggerTest, InstalledLoggerServesTheFacadeOnce) {
  // The installed logger is shared by the whole process: a second install returns null and leaves
  // the first in place, so this has to be the first install in the process.
  AppLogger* logger = install(std::nullopt);
  ASSERT_NE(logger, nullptr);
  EXPECT_EQ(install("trace"), nullptr);
  EXPECT_EQ(installed(), logger);
  ASSERT_TRUE(logger->attach_dir(dir_ / "logs").has_value());
  info("somebody_else", "dropped: INFO is only for davud targets");
  // An unknown switch word warns through the facade.
  EXPECT_EQ(switch_::parse("DAVUD_NO_PREFS", "2"), std::nullopt);
  const auto lines = lines_of(read_file(dir_ / "logs" / "davud-studio.log"));
  // A single line also proves that the INFO record from somebody_else was filtered out.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(
      "WARN  [main] davud_studio::switch: DAVUD_NO_PREFS=\"2\" is not 1/on/true/yes or 0/off/false/no; using the "
      "default"))
      << lines[0];

  // The libraries' spdlog records arrive with their own targets and levels.
  spdlog::warn("[davud_engine::autosave] {}", "cannot write the autosave");
  spdlog::info("[davud_playback] {}", "stream started");
  spdlog::debug("[davud_playback] {}", "dropped: DEBUG is above the filter");
  const auto after = lines_of(read_file(dir_ / "logs" / "davud-studio.log"));
  // One earlier line plus two from spdlog. The bracketed start of each message has become the
  // target and is no longer part of the text.
  ASSERT_EQ(after.size(), 3u);
  EXPECT_TRUE(after[1].ends_with("WARN  [main] davud_engine::autosave: cannot write the autosave")) << after[1];
  EXPECT_TRUE(after[2].ends_with("INFO  [main] davud_playback: stream started")) << after[2];
}

}  // namespace logging_test_detail
}  // namespace davud_studio::logging
