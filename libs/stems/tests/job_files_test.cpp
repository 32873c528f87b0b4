// The job folder, the raw stereo files and the reading of the worker's
// progress lines: the contract between the program and its stems worker.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "davud/stems/worker/job_files.h"

namespace job_files_test {

namespace fs = std::filesystem;
namespace sw = davud_stems::worker;
using Kind = sw::Line::Kind;

// Makes the folder if it is absent but does not empty it, so files from an earlier run are still
// there. The tests in this file overwrite their files by name and are not disturbed by that.
fs::path scratch(const std::string& name) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / name;
  fs::create_directories(dir);
  return dir;
}

// The stream is a temporary: it is destroyed, and so flushed and closed, at the end of the
// statement, and the next line can read the file. An existing file is truncated first.
void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The eight-byte frame count that opens a raw file, lowest byte first. Shifting fixes the order
// whatever the machine: header(3) is a byte of 3 and seven zero bytes.
std::string header(std::uint64_t n) {
  std::string out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  return out;
}

// Pins the layout byte by byte as well as the round trip; a writer and a reader that shared the
// same mistake would pass the round trip alone.
TEST(StemsRawFileTest, RoundTripAndLayout) {
  const auto dir = scratch("raw");
  const sw::Stereo audio{{1.0F, -0.5F, 0.25F}, {0.0F, 2.0F, -1.0F}};
  ASSERT_TRUE(sw::write_stereo(dir / "a.raw", audio).has_value());
  // The header counts frames, not samples: 8 bytes, then 3 frames of two 4-byte floats, 32 bytes
  // in all.
  EXPECT_EQ(fs::file_size(dir / "a.raw"), 8U + 8U * 3U);
  std::ifstream in(dir / "a.raw", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.substr(0, 8), header(3));
  // The explicit length is needed because the literal begins with zero bytes, where a plain C
  // string would end.
  EXPECT_EQ(bytes.substr(8, 4), std::string("\x00\x00\x80\x3f", 4));  // 1.0f, little-endian
  // Offset 20 is 8 for the header plus 3 left samples of 4 bytes. With interleaved channels the
  // second right sample, 2.0, would sit here instead.
  EXPECT_EQ(bytes.substr(20, 4), std::string("\x00\x00\x00\x00", 4));  // right channel after every left sample
  const auto back = sw::read_stereo(dir / "a.raw");
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, audio);

  // No audio is still a valid file: a bare header with a count of 0. A file of no bytes at all is
  // refused, as the test of damaged files shows.
  ASSERT_TRUE(sw::write_stereo(dir / "empty.raw", sw::Stereo{}).has_value());
  EXPECT_EQ(fs::file_size(dir / "empty.raw"), 8U);
  const auto empty = sw::read_stereo(dir / "empty.raw");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->left.empty() && empty->right.empty());
}

// numpy reads our file with its own little-endian dtypes and writes one back
// (left doubled, right reversed) that we read.
TEST(StemsRawFileTest, NumpyReadsAndWritesTheSameFormat) {
  // Without numpy the test fails rather than being skipped, so the format check cannot drop out
  // unnoticed.
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null"), 0) << "python3-numpy judges this test";
  const auto dir = scratch("raw numpy");
  const fs::path script = fs::path(DAVUD_SOURCE_DIR) / "libs/stems/tests/numpy_check.py";
  // The lengths cover a bare header, a single frame and a count above 65'535, which 16 bits could
  // not hold.
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{70'001}}) {
    sw::Stereo audio;
    for (std::size_t i = 0; i < n; ++i) {
      audio.left.push_back(static_cast<float>(i) * 0.001F - 3.0F);
      audio.right.push_back(1.0F / static_cast<float>(i + 1));
    }
    ASSERT_TRUE(sw::write_stereo(dir / "ours.raw", audio).has_value());
    // The quotes keep each path one argument: the scratch folder "raw numpy" has a space in its
    // name.
    const std::string command = "/usr/bin/python3 '" + script.string() + "' raw '" + (dir / "ours.raw").string() + "' '" +
                                (dir / "theirs.raw").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto back = sw::read_stereo(dir / "theirs.raw");
    ASSERT_TRUE(back.has_value()) << back.error();
    ASSERT_EQ(back->left.size(), n);
    ASSERT_EQ(back->right.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      // Exact comparison is right here: doubling a float changes only its exponent, and reversing
      // changes no value. Treating each channel differently also exposes swapped channels.
      ASSERT_EQ(back->left[i], audio.left[i] * 2.0F) << i;
      ASSERT_EQ(back->right[i], audio.right[n - 1 - i]) << i;
    }
  }
}

TEST(StemsRawFileTest, DamagedFilesAreRefused) {
  const auto dir = scratch("damaged");
  const std::string sample(4, '\0');
  struct Case {
    const char* name;
    std::string bytes;
  };
  // A count of 2 asks for 16 bytes of samples, so 15 and 17 miss by one on either side. For the
  // huge count, 2^61 frames of 8 bytes come to 2^64, which wraps to 0 in 64 bits: a plain size sum
  // would accept the bare header and then try to read that many frames.
  const Case cases[] = {
      {"zero", ""},
      {"seven", std::string(7, '\0')},
      {"one short", header(2) + std::string(15, '\0')},
      {"one long", header(2) + std::string(17, '\0')},
      {"huge", header(std::uint64_t{1} << 61)},
      {"huge with data", header(std::uint64_t{1} << 61) + std::string(8, '\0')},
  };
  for (const auto& c : cases) {
    const auto path = dir / (std::string(c.name) + ".raw");
    write_bytes(path, c.bytes);
    const auto read = sw::read_stereo(path);
    ASSERT_FALSE(read.has_value()) << c.name;
    EXPECT_EQ(read.error(), path.string() + " is not a stem the worker wrote") << c.name;
  }
  // Channels of unequal length make a file the reader refuses.
  ASSERT_TRUE(sw::write_stereo(dir / "uneven.raw", sw::Stereo{{1.0F, 2.0F}, {1.0F}}).has_value());
  // Writing unequal channels reports success, so the mismatch comes to light only on reading.
  // Callers have to keep both channels the same length.
  EXPECT_FALSE(sw::read_stereo(dir / "uneven.raw").has_value());
  const auto missing = sw::read_stereo(dir / "missing.raw");
  ASSERT_FALSE(missing.has_value());
  // A file that cannot be opened gives the system's reason, which keeps it apart from one with the
  // wrong contents.
  EXPECT_EQ(missing.error(), (dir / "missing.raw").string() + ": No such file or directory");
}

TEST(StemsJobFolderTest, NamesAreDistinctAndCounted) {
  const auto parent = scratch("jobs");
  const auto first = sw::job_folder_in(parent);
  const auto second = sw::job_folder_in(parent);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(fs::is_directory(*first));
  const std::string name = first->filename().string();
  // The process id keeps programs running at the same time apart; the counter after it separates
  // the jobs of one program.
  const std::string prefix = "davud-stems-" + std::to_string(::getpid()) + "-";
  EXPECT_TRUE(name.starts_with(prefix)) << name;
  // The counter is the last number and grows by one a call.
  const auto counter = [](const fs::path& p) { return std::stoul(p.filename().string().substr(p.filename().string().rfind('-') + 1)); };
  EXPECT_EQ(counter(*second), counter(*first) + 1);
  // The temporary folder is shared: the job's folder is the user's alone.
  struct stat info {};
  // lstat describes the entry itself, so a symbolic link to a folder would fail the check below.
  ASSERT_EQ(::lstat(first->c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700U);
  EXPECT_EQ(info.st_uid, ::geteuid());
  // Nothing can be created beneath a regular file; the failure comes back as an error value.
  write_bytes(parent / "file", "x");
  EXPECT_FALSE(sw::job_folder_in(parent / "file").has_value());
  const auto temp = sw::job_folder();
  ASSERT_TRUE(temp.has_value());
  EXPECT_EQ(temp->parent_path(), fs::temp_directory_path());
  // This folder lies in the system's temporary folder, outside the test scratch, so the test has
  // to remove it itself.
  fs::remove_all(*temp);
}

TEST(StemsFileNamesTest, Indices) {
  EXPECT_EQ(sw::stem_file(0), "stem0.raw");
  EXPECT_EQ(sw::stem_file(3), "stem3.raw");
  EXPECT_EQ(sw::piece_file(2), "piece2.raw");
  // Each stage must survive the trip to its word and back, or a progress line would name a stage
  // the reader does not know.
  for (const auto stage : {sw::Stage::Load, sw::Stage::Separate, sw::Stage::Drums, sw::Stage::Write})
    EXPECT_EQ(sw::stage_of(sw::word(stage)), stage);
  EXPECT_EQ(sw::word(sw::Stage::Separate), "separate");
  // Matching is by exact case, and an unknown word gives an empty result instead of a default
  // stage.
  EXPECT_FALSE(sw::stage_of("Load").has_value());
}

TEST(StemsProgressLineTest, Lines) {
  struct Case {
    const char* text;
    Kind kind;
    float fraction;
    sw::Stage stage;
    const char* message;
  };
  // Fractions are forgiving: 7 becomes 1, -2 becomes 0, and unreadable or empty text becomes 0.
  // The stage is strict: all the text after the fraction must be a known word, so "separate now"
  // drops the line. The leading letter must stand alone, which is why "Done" and "Error happened"
  // are ignored. A blank failure message turns into "unknown error"; any other keeps its spaces.
  const Case cases[] = {
      {"P 0 load", Kind::Progress, 0.0F, sw::Stage::Load, ""},
      {"P 0.2500 separate", Kind::Progress, 0.25F, sw::Stage::Separate, ""},
      {"P 1 drums", Kind::Progress, 1.0F, sw::Stage::Drums, ""},
      {"P 1 write", Kind::Progress, 1.0F, sw::Stage::Write, ""},
      {"P 7 separate", Kind::Progress, 1.0F, sw::Stage::Separate, ""},
      {"P -2 separate", Kind::Progress, 0.0F, sw::Stage::Separate, ""},
      {"P abc separate", Kind::Progress, 0.0F, sw::Stage::Separate, ""},
      {"P  separate", Kind::Progress, 0.0F, sw::Stage::Separate, ""},
      {"P 0.5 separate now", Kind::Ignored, 0.0F, sw::Stage::Load, ""},
      {"P 0.5 Separate", Kind::Ignored, 0.0F, sw::Stage::Load, ""},
      {"P 0.5", Kind::Ignored, 0.0F, sw::Stage::Load, ""},
      {"P", Kind::Ignored, 0.0F, sw::Stage::Load, ""},
      {"PX 0.5 separate", Kind::Ignored, 0.0F, sw::Stage::Load, ""},
      {"D", Kind::Done, 0.0F, sw::Stage::Load, ""},
      {"D trailing words", Kind::Done, 0.0F, sw::Stage::Load, ""},
      {"Done", Kind::Ignored, 0.0F, sw::Stage::Load, ""},
      {"H", Kind::Ignored, 0.0F, sw::Stage::Load, ""},
      {"", Kind::Ignored, 0.0F, sw::Stage::Load, ""},
      {"E", Kind::Failed, 0.0F, sw::Stage::Load, "unknown error"},
      {"E ", Kind::Failed, 0.0F, sw::Stage::Load, "unknown error"},
      {"E   ", Kind::Failed, 0.0F, sw::Stage::Load, "unknown error"},
      {"E model  missing ", Kind::Failed, 0.0F, sw::Stage::Load, "model  missing "},
      {"Error happened", Kind::Ignored, 0.0F, sw::Stage::Load, ""},
  };
  for (const auto& c : cases) {
    const auto line = sw::Line::read(c.text);
    EXPECT_EQ(line.kind, c.kind) << c.text;
    // Fraction and stage matter only for progress lines; in the other rows they are fillers. The
    // message is compared for every kind, so only a failure may set it.
    if (c.kind == Kind::Progress) {
      EXPECT_FLOAT_EQ(line.fraction, c.fraction) << c.text;
      EXPECT_EQ(line.stage, c.stage) << c.text;
    }
    EXPECT_EQ(line.message, c.message) << c.text;
  }
}

}  // namespace job_files_test
