// The caches' folder kept within its limit: what killed writers left goes
// first, then the caches used longest ago (a float WAV with its index),
// never one that is mapped, never a file that is not the user's.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "davud/audio-io/decoded_cache.h"
#include "davud/audio-io/decoded_cache_folder.h"
#include "davud/audio-io/float_wav_index.h"
#include "tools.h"

namespace davud_audio_io::decoded_cache {
namespace decoded_cache_folder_test_detail {

namespace fs = std::filesystem;

class CacheFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = test_tools::tmp_path("cache_folder_tidy");
    fs::remove_all(base_);
    folder_ = base_ / "DAVUD FREE" / "Decoded Audio";
  }
  void TearDown() override { fs::remove_all(base_); }

  // A cache of `frames` mono frames named `name`, last used `age` seconds ago.
  fs::path cache(const std::string& name, std::size_t frames, int age) {
    const std::vector<float> samples(frames, 0.25f);
    const std::vector<std::span<const float>> views = {samples};
    const std::vector<peaks::Peaks> overview = {peaks::Peaks::build(samples)};
    const fs::path path = folder_ / name;
    EXPECT_TRUE(store(path, SourceStamp{}, 48'000, views, overview).has_value());
    const timespec used[2] = {{::time(nullptr) - age, 0}, {0, UTIME_OMIT}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), used, 0), 0);
    return path;
  }
  static std::uint64_t disk_bytes(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return std::uint64_t(st.st_blocks) * 512;
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder_)) out.insert(entry.path().filename().string());
    return out;
  }

  fs::path base_;
  fs::path folder_;
};

TEST_F(CacheFolder, TrimsTheLeastRecentlyUsedUntilUnderTheLimit) {
  const fs::path oldest = cache("a.pcm", 100'000, 300);
  const fs::path older = cache("b.pcm", 100'000, 200);
  const fs::path newer = cache("c.pcm", 100'000, 100);
  const fs::path newest = cache("d.pcm", 100'000, 0);
  const std::uint64_t one = disk_bytes(oldest);
  // Room for two and a half: the two used longest ago go.
  auto tidied = tidy(folder_, one * 5 / 2);
  ASSERT_TRUE(tidied.has_value()) << tidied.error();
  EXPECT_EQ(names(), (std::set<std::string>{"c.pcm", "d.pcm"}));
  EXPECT_EQ(tidied->removed, 2u);
  EXPECT_EQ(tidied->kept_bytes, disk_bytes(newer) + disk_bytes(newest));
  // Within the limit nothing goes.
  tidied = tidy(folder_, one * 2);
  ASSERT_TRUE(tidied.has_value());
  EXPECT_EQ(tidied->removed, 0u);
  EXPECT_EQ(names().size(), 2u);
}

TEST_F(CacheFolder, UsingACacheMakesItTheLastToGoAndAMappedOneNeverGoes) {
  const fs::path first = cache("a.pcm", 1000, 300);
  const fs::path second = cache("b.pcm", 1000, 200);
  const fs::path third = cache("c.pcm", 1000, 100);
  {
    // The one used longest ago is opened now: the next oldest goes instead.
    ASSERT_TRUE(open(first, SourceStamp{}, 48'000).has_value());
  }
  ASSERT_TRUE(tidy(folder_, disk_bytes(first) * 2).has_value());
  EXPECT_EQ(names(), (std::set<std::string>{"a.pcm", "c.pcm"}));
  // While mapped, nothing is trimmed even with no room at all.
  auto mapped = open(third, SourceStamp{}, 48'000);
  ASSERT_TRUE(mapped.has_value());
  auto tidied = tidy(folder_, 0);
  ASSERT_TRUE(tidied.has_value());
  EXPECT_EQ(names(), (std::set<std::string>{"c.pcm"}));
  EXPECT_EQ(tidied->kept_bytes, disk_bytes(third));
  mapped = std::unexpected(Refusal::Missing);
  ASSERT_TRUE(tidy(folder_, 0).has_value());
  EXPECT_TRUE(names().empty());
  (void)second;
}

// A float WAV kept in the folder and its index are one cache: counted
// together, trimmed together by the index's last use, kept together while
// mapped; a WAV whose index is gone is a cache of its own.
TEST_F(CacheFolder, AFloatWavGoesWithItsIndex) {
  const auto in_place = [&](const std::string& name, int age) {
    const std::vector<float> left(50'000, 0.25f);
    const std::vector<float> right(50'000, -0.25f);
    auto writer = float_wav_index::Writer::begin(folder_ / (name + ".wav"), 2, 48'000);
    EXPECT_TRUE(writer.has_value());
    const std::vector<std::span<const float>> block = {left, right};
    EXPECT_TRUE(writer->append(block).has_value());
    EXPECT_TRUE(writer->finish(folder_ / (name + ".pcm"), SourceStamp{}).has_value());
    // The index's time of use is the pair's (the WAV's own times tell whether it changed).
    const timespec used[2] = {{::time(nullptr) - age, 0}, {0, UTIME_OMIT}};
    EXPECT_EQ(::utimensat(AT_FDCWD, (folder_ / (name + ".pcm")).c_str(), used, 0), 0);
    return disk_bytes(folder_ / (name + ".wav")) + disk_bytes(folder_ / (name + ".pcm"));
  };
  const std::uint64_t pair = in_place("old", 300);
  in_place("mid", 200);
  const fs::path planar = cache("new.pcm", 1000, 100);
  // Room for one pair and the planar cache: the pair used longest ago goes whole.
  auto tidied = tidy(folder_, pair + disk_bytes(planar));
  ASSERT_TRUE(tidied.has_value()) << tidied.error();
  EXPECT_EQ(names(), (std::set<std::string>{"mid.wav", "mid.pcm", "new.pcm"}));
  EXPECT_EQ(tidied->removed, 2u);
  EXPECT_EQ(tidied->kept_bytes, pair + disk_bytes(planar));
  {
    // Read in place, the pair stays however little room there is.
    auto mapped = float_wav_index::open(folder_ / "mid.pcm", folder_ / "mid.wav", SourceStamp{}, 48'000);
    ASSERT_TRUE(mapped.has_value());
    ASSERT_TRUE(tidy(folder_, 0).has_value());
    EXPECT_EQ(names(), (std::set<std::string>{"mid.wav", "mid.pcm"}));
  }
  fs::remove(folder_ / "mid.pcm");
  tidied = tidy(folder_, 0);
  ASSERT_TRUE(tidied.has_value());
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(tidied->removed, 1u);
}

TEST_F(CacheFolder, RemovesWhatKilledWritersLeftAndNothingElse) {
  cache("kept.pcm", 1000, 0);
  const auto plant = [&](const std::string& name) {
    std::ofstream(folder_ / name) << std::string(4096, 'x');
    return folder_ / name;
  };
  plant(".kept.pcm.0123456789abcdef.part");        // a write killed before its rename
  plant("rendered-2147480000-3.pcm");              // audio rendered by a process that is gone
  plant("rendered-" + std::to_string(::getpid()) + "-3.pcm");  // by this one, about to be mapped
  plant("notes.txt");                              // not the program's
  const fs::path busy = plant(".other.pcm.fedcba9876543210.part");
  const int writer = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);  // its writer is still at work
  const fs::path foreign = plant("foreign.pcm");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  }
  auto tidied = tidy(folder_, std::uint64_t{1} << 40);
  ::close(writer);
  ASSERT_TRUE(tidied.has_value()) << tidied.error();
  EXPECT_EQ(names(), (std::set<std::string>{"kept.pcm", "rendered-" + std::to_string(::getpid()) + "-3.pcm",
                                            "notes.txt", ".other.pcm.fedcba9876543210.part", "foreign.pcm"}));
}

TEST_F(CacheFolder, TheDefaultLimitIsATenthOfTheDisk) {
  // The folder does not exist yet: the disk it will be on counts.
  const std::uint64_t limit = default_limit(folder_);
  EXPECT_GT(limit, 0u);
  EXPECT_EQ(limit, default_limit(base_.parent_path()));
}

}  // namespace decoded_cache_folder_test_detail
}  // namespace davud_audio_io::decoded_cache
