// Decoded-audio cache files: what is stored reads back bit for bit with its
// overview, and a cache that is missing, made from another version of the
// source or damaged is never taken.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "davud/audio-io/decoded_cache.h"
#include "tools.h"

namespace davud_audio_io::decoded_cache {
namespace decoded_cache_test_detail {

namespace fs = std::filesystem;

// Where the caches of these tests are written: like the program's "DAVUD
// FREE/Decoded Audio", the folder and the one holding it are made private.
fs::path in_own_folder(const std::string& name) { return fs::path(test_tools::tmp_path("caches")) / name; }

struct Stored {
  fs::path path;
  SourceStamp stamp{.size = 1234, .mtime_ns = 5, .ctime_ns = 6, .inode = 7, .device = 8};
  std::vector<std::vector<float>> channels;
};

// A stereo cache of `frames` frames with different samples on each side.
Stored stored(const std::string& name, std::size_t frames = 1000) {
  Stored out;
  out.path = in_own_folder("Decoded Audio") / name;
  fs::remove(out.path);
  out.channels.assign(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    out.channels[0][i] = std::sin(static_cast<float>(i) * 0.01f);
    out.channels[1][i] = -0.5f + static_cast<float>(i % 97) / 97.0f;
  }
  std::vector<std::span<const float>> views(out.channels.begin(), out.channels.end());
  const std::vector<peaks::Peaks> overview = {peaks::Peaks::build(out.channels[0]), peaks::Peaks::build(out.channels[1])};
  auto done = store(out.path, out.stamp, 48'000, views, overview);
  EXPECT_TRUE(done.has_value()) << (done ? "" : done.error());
  return out;
}

TEST(DecodedCache, ReadsBackSamplesAndOverview) {
  for (const std::size_t frames : {std::size_t{1}, std::size_t{31}, std::size_t{1000}, std::size_t{70'001}}) {
    const Stored made = stored("cache_round_trip.pcm", frames);
    auto read = open(made.path, made.stamp, 48'000);
    ASSERT_TRUE(read.has_value()) << frames;
    ASSERT_EQ(read->channels.size(), 2u);
    EXPECT_EQ(read->sample_rate, 48'000u);
    for (std::size_t c = 0; c < 2; ++c) {
      ASSERT_EQ(read->channels[c].size(), frames);
      EXPECT_EQ(std::memcmp(read->channels[c].data(), made.channels[c].data(), frames * sizeof(float)), 0) << c;
      EXPECT_EQ(read->peaks[c], peaks::Peaks::build(made.channels[c])) << frames << " channel " << c;
    }
  }
}

// Each case spoils one thing about the file or asks for another source
// version or rate, and names the refusal it must give.
TEST(DecodedCache, RefusesWhatDoesNotFit) {
  using Spoil = std::function<void(const fs::path&)>;
  const auto poke = [](std::size_t at, char value) {
    return [=](const fs::path& path) {
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(static_cast<std::streamoff>(at));
      file.put(value);
    };
  };
  const auto resize = [](std::ptrdiff_t by) {
    return [=](const fs::path& path) {
      fs::resize_file(path, static_cast<std::uintmax_t>(static_cast<std::ptrdiff_t>(fs::file_size(path)) + by));
    };
  };
  const SourceStamp same{.size = 1234, .mtime_ns = 5, .ctime_ns = 6, .inode = 7, .device = 8};
  struct Case {
    const char* what;
    Spoil spoil;
    SourceStamp stamp;
    std::uint32_t rate;
    Refusal refusal;
  };
  const Case cases[] = {
      {"no file", [](const fs::path& p) { fs::remove(p); }, same, 48'000, Refusal::Missing},
      {"empty file", [](const fs::path& p) { fs::resize_file(p, 0); }, same, 48'000, Refusal::Damaged},
      {"bad magic", poke(0, 'X'), same, 48'000, Refusal::Damaged},
      {"other version", poke(8, 9), same, 48'000, Refusal::Damaged},
      {"other channel count", poke(12, 3), same, 48'000, Refusal::Damaged},
      {"other frame count", poke(16, 7), same, 48'000, Refusal::Damaged},
      {"cut short", resize(-16), same, 48'000, Refusal::Damaged},
      {"grown", resize(16), same, 48'000, Refusal::Damaged},
      {"a link in its place", [](const fs::path& p) {
         fs::rename(p, fs::path(p).concat(".real"));
         fs::create_symlink(fs::path(p).concat(".real"), p);
       }, same, 48'000, Refusal::Damaged},
      {"source grown", [](const fs::path&) {}, {1235, 5, 6, 7, 8}, 48'000, Refusal::Stale},
      {"source rewritten", [](const fs::path&) {}, {1234, 5, 9, 7, 8}, 48'000, Refusal::Stale},
      {"source touched", [](const fs::path&) {}, {1234, 9, 6, 7, 8}, 48'000, Refusal::Stale},
      {"another file", [](const fs::path&) {}, {1234, 5, 6, 70, 8}, 48'000, Refusal::Stale},
      {"another rate", [](const fs::path&) {}, same, 44'100, Refusal::Stale},
  };
  for (const Case& c : cases) {
    const Stored made = stored("cache_refused.pcm");
    fs::remove(fs::path(made.path).concat(".real"));
    c.spoil(made.path);
    auto read = open(made.path, c.stamp, c.rate);
    ASSERT_FALSE(read.has_value()) << c.what;
    EXPECT_EQ(read.error(), c.refusal) << c.what;
    fs::remove(made.path);
  }
}

// A stretch whose samples changed after they were written, or an overview
// that did, is found by its check; the stretches around it still pass.
TEST(DecodedCache, ChecksFindWhatChangedSinceItWasWritten) {
  constexpr std::size_t kFrames = 3 * kCheckFrames + 100;  // the last stretch is short
  struct Case {
    const char* what;
    std::size_t offset;  // from the start of the samples, or of the overview
    bool in_overview;
    std::uint64_t spoiled;  // the stretch found changed
    bool flip_bit;  // else overwritten with other samples
  };
  const Case cases[] = {
      {"one bit of the first stretch", 5 * sizeof(float), false, 0, true},
      {"samples of the second stretch", (kCheckFrames + 7) * sizeof(float), false, 1, false},
      {"one bit of the short last stretch", (3 * kCheckFrames + 99) * sizeof(float), false, 3, true},
      {"the right channel", (kFrames + 2 * kCheckFrames) * sizeof(float), false, 2, true},
      {"the overview", 40, true, 0, false},
  };
  for (const Case& c : cases) {
    const Stored made = stored("cache_checks.pcm", kFrames);
    {
      auto read = open(made.path, made.stamp, 48'000);
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(read->checks.stretches(), 4u);
      for (std::uint64_t i = 0; i < 4; ++i) EXPECT_TRUE(read->checks.stretch_intact(i)) << i;
      EXPECT_TRUE(read->checks.overview_intact());
      EXPECT_FALSE(read->checks.stretch_intact(4)) << "no such stretch";
    }
    const std::size_t overview_at = (4096 + 2 * kFrames * sizeof(float) + 7) / 8 * 8;
    {
      std::fstream file(made.path, std::ios::in | std::ios::out | std::ios::binary);
      const auto at = static_cast<std::streamoff>((c.in_overview ? overview_at : 4096) + c.offset);
      file.seekg(at);
      char byte = 0;
      file.get(byte);
      file.seekp(at);
      if (c.flip_bit) {
        file.put(static_cast<char>(byte ^ 0x10));
      } else {
        const std::vector<char> other(64, 0x11);
        file.write(other.data(), static_cast<std::streamsize>(other.size()));
      }
    }
    auto read = open(made.path, made.stamp, 48'000);
    ASSERT_TRUE(read.has_value()) << c.what << ": the header still fits";
    for (std::uint64_t i = 0; i < 4; ++i) {
      EXPECT_EQ(read->checks.stretch_intact(i), c.in_overview || i != c.spoiled) << c.what << ", stretch " << i;
    }
    EXPECT_EQ(read->checks.overview_intact(), !c.in_overview) << c.what;
    fs::remove(made.path);
  }
}

// What a writer checks is a copy it read out of the cache file by plain
// reads: the copy passes or fails as it was read, whatever the mapping
// holds by then, and only whole stretches (but the audio's last) are checked.
TEST(DecodedCache, CopiesReadFromTheFileAreCheckedAsRead) {
  constexpr std::size_t kFrames = 5 * kCheckFrames + 333;
  const Stored made = stored("cache_copies.pcm", kFrames);
  auto read = open(made.path, made.stamp, 48'000);
  ASSERT_TRUE(read.has_value());
  // Frames [first, first + count) of both channels, read from the file.
  const auto copy_of = [&](std::size_t first, std::size_t count) {
    std::vector<std::vector<float>> copy(2, std::vector<float>(count));
    for (std::size_t c = 0; c < 2; ++c) {
      EXPECT_TRUE(read->mapping->read(std::as_bytes(read->channels[c].subspan(first, count)),
                                      std::as_writable_bytes(std::span<float>(copy[c]))));
    }
    return copy;
  };
  const auto views = [](const std::vector<std::vector<float>>& copy) {
    return std::vector<std::span<const float>>(copy.begin(), copy.end());
  };
  const auto whole = copy_of(0, kFrames);
  EXPECT_EQ(whole, made.channels) << "read bit for bit";
  EXPECT_TRUE(read->checks.samples_intact(0, views(whole)));
  EXPECT_TRUE(read->checks.samples_intact(2, views(copy_of(2 * kCheckFrames, 3 * kCheckFrames + 333))));
  EXPECT_TRUE(read->checks.samples_intact(1, views(copy_of(kCheckFrames, kCheckFrames))));
  EXPECT_FALSE(read->checks.samples_intact(1, views(copy_of(kCheckFrames, kCheckFrames + 1))))
      << "part of a stretch short of the end";
  EXPECT_FALSE(read->checks.samples_intact(0, views(copy_of(kCheckFrames, kCheckFrames)))) << "another stretch's";

  for (const std::size_t at : {std::size_t{3}, 4 * kCheckFrames + 17, kFrames - 1}) {
    auto changed = whole;
    changed[1][at] = std::nextafter(changed[1][at], 2.0f);
    EXPECT_FALSE(read->checks.samples_intact(0, views(changed))) << at;
  }

  // The file changed in place after the copy was read: the copy still
  // passes, the mapping's stretch does not.
  const auto before = copy_of(0, kCheckFrames);
  {
    std::fstream file(made.path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096 + 10 * sizeof(float));
    file.put(0x55);
  }
  EXPECT_TRUE(read->checks.samples_intact(0, views(before)));
  EXPECT_FALSE(read->checks.stretch_intact(0));
  EXPECT_FALSE(read->checks.samples_intact(0, views(copy_of(0, kCheckFrames))));

  // Cut short while mapped: a read of what it lost fails, and asking the
  // kernel for those pages does no harm.
  fs::resize_file(made.path, 4096 + kCheckFrames * sizeof(float));
  const std::span<const std::byte> lost = std::as_bytes(read->channels[1].subspan(0, kCheckFrames));
  std::vector<std::byte> into(lost.size());
  EXPECT_FALSE(read->mapping->read(lost, into));
  read->mapping->will_need(lost);
  EXPECT_TRUE(
      read->mapping->read(std::as_bytes(read->channels[0].subspan(0, 100)), std::span<std::byte>(into).first(400)));
  EXPECT_FALSE(read->mapping->read(std::as_bytes(read->channels[0].subspan(0, 100)), into)) << "sizes differ";
  fs::remove(made.path);
}

// A copy of audio that has a cache shares it: opening the copy's cache
// gives the shared one's audio while that is the very cache it named, and
// never another file put under that name later.
TEST(DecodedCache, ASharedCacheGivesTheAudioOnlyWhileItIsTheOneNamed) {
  const Stored made = stored("cache_shared.pcm", 5000);
  const fs::path copy = made.path.parent_path() / "cache_copy.pcm";
  const SourceStamp copied{.size = 99, .mtime_ns = 1, .ctime_ns = 2, .inode = 3, .device = 4};
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  {
    auto mapped = open(made.path, made.stamp, 48'000);
    ASSERT_TRUE(mapped.has_value());
    device = mapped->mapping->device();
    inode = mapped->mapping->inode();
  }
  EXPECT_FALSE(share(copy, copied, 48'000, made.path, device, inode + 1).has_value()) << "another file";
  ASSERT_TRUE(share(copy, copied, 48'000, made.path, device, inode).has_value());
  EXPECT_LT(fs::file_size(copy), 4096u);
  auto read = open(copy, copied, 48'000);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->file, made.path);
  ASSERT_EQ(read->channels.size(), 2u);
  EXPECT_EQ(std::memcmp(read->channels[1].data(), made.channels[1].data(), 5000 * sizeof(float)), 0);
  read = std::unexpected(Refusal::Missing);
  EXPECT_EQ(open(copy, made.stamp, 48'000).error(), Refusal::Stale) << "the copy changed";
  EXPECT_EQ(open(copy, copied, 44'100).error(), Refusal::Stale);
  // The shared cache made again from another version of its file: the copy's is stale.
  const std::vector<std::span<const float>> views(made.channels.begin(), made.channels.end());
  const std::vector<peaks::Peaks> overview = {peaks::Peaks::build(made.channels[0]), peaks::Peaks::build(made.channels[1])};
  SourceStamp newer = made.stamp;
  newer.mtime_ns += 1;
  ASSERT_TRUE(store(made.path, newer, 48'000, views, overview).has_value());
  EXPECT_EQ(open(copy, copied, 48'000).error(), Refusal::Stale);
  fs::remove(made.path);
  EXPECT_EQ(open(copy, copied, 48'000).error(), Refusal::Missing);
  fs::remove(copy);
}

// A cache another user could have written is never taken; one that others
// may only read is closed to them and taken.
TEST(DecodedCache, TakesOnlyTheUsersOwnPrivateFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  struct Case {
    const char* what;
    uid_t owner;
    mode_t mode;
    bool taken;
  };
  const Case cases[] = {
      {"the user's own", ::geteuid(), 0600, true},
      {"readable by all", ::geteuid(), 0644, true},
      {"writable by the group", ::geteuid(), 0620, false},
      {"writable by all", ::geteuid(), 0606, false},
      {"another user's", 65534, 0600, false},
  };
  for (const Case& c : cases) {
    const Stored made = stored("cache_owner.pcm");
    ASSERT_EQ(::chown(made.path.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(made.path.c_str(), c.mode), 0);
    auto read = open(made.path, made.stamp, 48'000);
    EXPECT_EQ(read.has_value(), c.taken) << c.what;
    if (!read) {
      EXPECT_EQ(read.error(), Refusal::NotPrivate) << c.what;
    }
    struct stat st {};
    ASSERT_EQ(::stat(made.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.taken ? 0600u : c.mode) << c.what;
    fs::remove(made.path);
  }
}

// Under a umask that takes nothing, the folders are still the user's alone
// (closed again where they were open) and so is every cache file.
TEST(DecodedCache, WrittenPrivateWhateverTheUmask) {
  const fs::path base = test_tools::tmp_path("cache_umask");
  fs::remove_all(base);
  const fs::path folder = base / "DAVUD FREE" / "Decoded Audio";
  const auto mode_of = [](const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  };
  const mode_t was = ::umask(0);
  const std::vector<float> samples(100, 0.25f);
  const std::vector<std::span<const float>> views = {samples};
  const std::vector<peaks::Peaks> overview = {peaks::Peaks::build(samples)};
  EXPECT_TRUE(store(folder / "stored.pcm", SourceStamp{}, 48'000, views, overview).has_value());
  fs::permissions(folder, fs::perms::all);
  fs::permissions(folder.parent_path(), fs::perms::all);
  auto builder = Builder::begin(folder / "built.pcm", 1, 100);
  ASSERT_TRUE(builder.has_value());
  ASSERT_TRUE(builder->append(views).has_value());
  EXPECT_TRUE(builder->finish(SourceStamp{}, 48'000).has_value());
  ::umask(was);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder.parent_path()), 0700u);
  EXPECT_EQ(mode_of(folder / "stored.pcm"), 0600u);
  EXPECT_EQ(mode_of(folder / "built.pcm"), 0600u);
  fs::remove_all(base);
}

TEST(DecodedCache, FailedWriteLeavesNothing) {
  const fs::path folder = in_own_folder("cache_no_folder");
  fs::create_directories(folder.parent_path());
  fs::remove_all(folder);
  std::ofstream(folder) << "a file where the folder should be";
  const std::vector<float> samples(100, 0.25f);
  const std::vector<std::span<const float>> views = {samples};
  const std::vector<peaks::Peaks> overview = {peaks::Peaks::build(samples)};
  auto done = store(folder / "x.pcm", SourceStamp{}, 48'000, views, overview);
  EXPECT_FALSE(done.has_value());
  // Uneven channels are not cached, and no temporary stays behind.
  const fs::path path = in_own_folder("Decoded Audio") / "cache_uneven.pcm";
  fs::create_directories(path.parent_path());
  const std::vector<float> shorter(99, 0.5f);
  const std::vector<std::span<const float>> uneven = {samples, shorter};
  const std::vector<peaks::Peaks> two = {peaks::Peaks::build(samples), peaks::Peaks::build(shorter)};
  EXPECT_FALSE(store(path, SourceStamp{}, 48'000, uneven, two).has_value());
  EXPECT_FALSE(fs::exists(path));
  for (const auto& entry : fs::directory_iterator(path.parent_path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("cache_uneven.pcm.")) << entry.path();
  }
  fs::remove(folder);
}

TEST(DecodedCache, StampFollowsTheFile) {
  const fs::path source = test_tools::tmp_path("cache_stamp_source.wav");
  std::ofstream(source) << "one";
  const auto first = stamp_of(source);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size, 3u);
  std::ofstream(source) << "two";  // same size, written again
  const auto second = stamp_of(source);
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*first, *second);
  EXPECT_FALSE(stamp_of(test_tools::tmp_path("cache_stamp_absent.wav")).has_value());
  EXPECT_NE(file_name(source, 48'000), file_name(source, 44'100));
  EXPECT_NE(file_name(source, 48'000), file_name(test_tools::tmp_path("other.wav"), 48'000));
  fs::remove(source);
}

std::vector<char> bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A cache built from blocks as they arrive holds what `store` writes from
// the whole audio, whatever the blocks' lengths and whether the length was
// told right, estimated, too short, too long or not at all; told right, it
// is the very same file.
TEST(DecodedCache, BuiltFromBlocksIsTheStoredFile) {
  struct Case {
    std::size_t frames;
    std::size_t block;
    std::size_t told;  // the length the builder is begun with
    bool estimated;
  };
  for (const Case c : {Case{1, 1, 1, false}, Case{31, 4, 0, false}, Case{1000, 32, 1000, false},
                       Case{70'001, 4096, 70'001, false}, Case{70'001, 70'001, 0, false},
                       Case{70'001, 4096, 1000, false}, Case{200'001, 4096, 70'000, false},
                       Case{1000, 32, 70'001, false}, Case{300'000, 4096, 1'000'000, false},
                       Case{70'001, 4096, 69'000, true}, Case{70'001, 4096, 72'000, true},
                       Case{70'001, 4096, 10'000, true}}) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames in blocks of " + std::to_string(c.block) + ", told " +
                 std::to_string(c.told) + (c.estimated ? " as an estimate" : ""));
    const Stored whole = stored("cache_whole.pcm", c.frames);
    const fs::path folder = in_own_folder("cache_built");
    fs::remove_all(folder);
    auto builder = Builder::begin(folder / "built.pcm", 2, c.told, c.estimated);
    ASSERT_TRUE(builder.has_value()) << builder.error();
    for (std::size_t at = 0; at < c.frames; at += c.block) {
      const std::size_t count = std::min(c.block, c.frames - at);
      const std::vector<std::span<const float>> block = {std::span(whole.channels[0]).subspan(at, count),
                                                         std::span(whole.channels[1]).subspan(at, count)};
      ASSERT_TRUE(builder->append(block).has_value());
    }
    EXPECT_EQ(builder->frames(), c.frames);
    const fs::path built = folder / "built.pcm";
    ASSERT_TRUE(builder->finish(whole.stamp, 48'000).has_value());
    if (c.told == c.frames && !c.estimated) {
      EXPECT_EQ(bytes_of(built), bytes_of(whole.path));
    }
    auto read = open(built, whole.stamp, 48'000);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->channels.size(), 2u);
    for (std::size_t ch = 0; ch < 2; ++ch) {
      ASSERT_EQ(read->channels[ch].size(), c.frames);
      EXPECT_EQ(std::memcmp(read->channels[ch].data(), whole.channels[ch].data(), c.frames * sizeof(float)), 0) << ch;
      EXPECT_EQ(read->peaks[ch], peaks::Peaks::build(whole.channels[ch])) << ch;
    }
    for (std::uint64_t s = 0; s < read->checks.stretches(); ++s) EXPECT_TRUE(read->checks.stretch_intact(s)) << s;
    EXPECT_TRUE(read->checks.overview_intact());
    read = std::unexpected(Refusal::Missing);
    // No temporary is left behind in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << c.frames;
    fs::remove_all(folder);
  }
}

// The channels a cache is built from are kept in the caches' own folder:
// through the user's link on the way, never through another user's, where
// nothing (not even the folder) is made.
TEST(DecodedCache, BuilderWorksOnlyInTheUsersOwnFolders) {
  struct Case {
    std::string name;
    uid_t owner;  // of the link in the program's cache folder's place
    bool begun;
  };
  for (const Case& c : {Case{"the user's link", ::geteuid(), true}, Case{"another user's link", 65534, false}}) {
    SCOPED_TRACE(c.name);
    if (c.owner != ::geteuid() && ::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    const fs::path base = test_tools::tmp_path("cache_builder_links");
    fs::remove_all(base);
    fs::create_directories(base / "lure");
    fs::create_directory_symlink(base / "lure", base / "DAVUD FREE");
    ASSERT_EQ(::lchown((base / "DAVUD FREE").c_str(), c.owner, c.owner), 0);
    auto builder = Builder::begin(base / "DAVUD FREE" / "Decoded Audio" / "built.pcm", 2);
    EXPECT_EQ(builder.has_value(), c.begun);
    if (c.begun) {
      EXPECT_TRUE(fs::is_directory(base / "lure" / "Decoded Audio"));
    } else {
      EXPECT_TRUE(builder.error().starts_with("write refused: ")) << builder.error();
      EXPECT_TRUE(fs::is_empty(base / "lure"));
    }
    fs::remove_all(base);
  }
}

TEST(DecodedCache, BuilderRefusesWhatItCannotHold) {
  const fs::path folder = in_own_folder("cache_builder_refusals");
  fs::create_directories(folder.parent_path());
  fs::remove_all(folder);
  EXPECT_FALSE(Builder::begin(folder / "built.pcm", 0).has_value());
  std::ofstream(folder) << "a file where the folder should be";
  EXPECT_FALSE(Builder::begin(folder / "built.pcm", 1).has_value());
  fs::remove(folder);
  auto builder = Builder::begin(folder / "built.pcm", 2);
  ASSERT_TRUE(builder.has_value());
  const std::vector<float> samples(10, 0.5f);
  const std::vector<float> shorter(9, 0.5f);
  const std::vector<std::span<const float>> uneven = {samples, shorter};
  const std::vector<std::span<const float>> one = {samples};
  EXPECT_FALSE(builder->append(uneven).has_value());
  EXPECT_FALSE(builder->append(one).has_value());
  EXPECT_EQ(builder->frames(), 0u);
  builder = std::unexpected(std::string("dropped unfinished"));
  EXPECT_TRUE(fs::is_empty(folder)) << "a builder dropped unfinished leaves nothing";
  fs::remove_all(folder);
}

// The private memory of the process so far (its data segment and private
// writable mappings, as the kernel's data limit counts them), in bytes.
std::uint64_t private_data_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmData:")) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// A cache built from blocks holds no more private memory for long audio than
// for short: the build runs in a child process whose data may grow by only a
// few MiB over what it had, less than the overview of the longer channel
// would take in memory. Mapped and written file pages are not counted.
TEST(DecodedCache, BuilderPrivateMemoryDoesNotFollowTheLength) {
  constexpr std::uint64_t kRoom = std::uint64_t{4} << 20;
  for (const std::uint64_t frames : {std::uint64_t{100'000}, std::uint64_t{16'000'000}}) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    const fs::path folder = in_own_folder("cache_bounded");
    fs::remove_all(folder);
    std::vector<float> block(4096);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = std::sin(static_cast<float>(i) * 0.003f);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit limit{private_data_bytes() + kRoom, private_data_bytes() + kRoom};
      if (::setrlimit(RLIMIT_DATA, &limit) != 0) ::_exit(3);
      try {
        auto builder = Builder::begin(folder / "long.pcm", 1, frames);
        if (!builder) ::_exit(4);
        for (std::uint64_t at = 0; at < frames; at += block.size()) {
          const std::vector<std::span<const float>> piece = {
              std::span<const float>(block).first(std::min<std::uint64_t>(block.size(), frames - at))};
          if (!builder->append(piece)) ::_exit(4);
        }
        ::_exit(builder->finish(SourceStamp{}, 48'000) ? 0 : 5);
      } catch (const std::bad_alloc&) {
        ::_exit(2);
      }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the build ended by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 2) << "the build needed more private memory than it may have";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // What was built is the cache `store` makes of the same audio.
    std::vector<float> whole(frames);
    for (std::uint64_t at = 0; at < frames; ++at) whole[at] = block[at % block.size()];
    const std::vector<std::span<const float>> views = {whole};
    const std::vector<peaks::Peaks> overview = {peaks::Peaks::build(whole)};
    ASSERT_TRUE(store(folder / "whole.pcm", SourceStamp{}, 48'000, views, overview).has_value());
    EXPECT_TRUE(bytes_of(folder / "long.pcm") == bytes_of(folder / "whole.pcm"));
    fs::remove_all(folder);
  }
}

// A large mapping is let go of in pieces side by side (a small one on the
// caller's thread): memory of the
// program's own right before and right after it keeps its bytes, whatever
// the mapping's size and wherever its pieces end, and the file is unchanged.
TEST(DecodedCache, LettingGoOfAMappingDropsOnlyItsOwnPages) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  int beside = 0;
  for (const std::size_t size : {3 * kMiB, 13 * kMiB + 123, 16 * kMiB, 21 * kMiB + page, 37 * kMiB + 123, 48 * kMiB}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    const std::string path = test_tools::tmp_path("mapping_release.bin");
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    test_tools::write_file(path, bytes);
    auto mapping = Mapping::open(path, Mapping::Readers::AsTheyAre);
    ASSERT_TRUE(mapping.has_value()) << mapping.error();
    // Every page mapped in, as a render that read the whole cache leaves it.
    std::uint64_t sum = 0;
    for (const std::byte b : (*mapping)->bytes()) sum += static_cast<std::uint8_t>(b);
    EXPECT_GT(sum, 0u);
    auto* start = const_cast<std::byte*>((*mapping)->bytes().data());
    const std::size_t span = (size + page - 1) / page * page;
    std::vector<unsigned char*> neighbours;
    for (std::byte* want : {start - kMiB, start + span}) {
      void* got = ::mmap(want, kMiB, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
      if (got == MAP_FAILED) continue;
      if (got != want) {  // taken as a hint only
        ::munmap(got, kMiB);
        continue;
      }
      std::memset(got, 0xA5, kMiB);
      neighbours.push_back(static_cast<unsigned char*>(got));
    }
    mapping->reset();
    for (unsigned char* at : neighbours) {
      const bool before = at < reinterpret_cast<unsigned char*>(start);
      EXPECT_EQ(std::count(at, at + kMiB, 0xA5), static_cast<std::ptrdiff_t>(kMiB)) << (before ? "before" : "after");
      ::munmap(at, kMiB);
    }
    beside += static_cast<int>(neighbours.size());
    EXPECT_TRUE(test_tools::read_file(path) == bytes);
    fs::remove(path);
  }
  if (beside == 0) GTEST_SKIP() << "no room next to any mapping";
}

}  // namespace decoded_cache_test_detail
}  // namespace davud_audio_io::decoded_cache
