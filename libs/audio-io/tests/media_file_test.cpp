// Reading outside media files: only regular files, never device or kernel
// files, never past the size cap, and never a hang.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "davud/audio-io/media_file.h"
#include "tools.h"

namespace davud_audio_io::media_file_tests {
namespace media_file_test_detail {

TEST(ReadMediaFile, ReadsRegularFilesWithinTheCap) {
  const std::string path = test_tools::tmp_path("media_plain.bin");
  std::vector<std::uint8_t> bytes(100000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31);
  test_tools::write_file(path, bytes);
  EXPECT_EQ(read_media_file(path).value(), bytes);
  EXPECT_EQ(read_media_file(path, 100000).value(), bytes);
  const auto capped = read_media_file(path, 99999);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().kind, AudioErrorKind::TooLarge);

  const std::string empty = test_tools::tmp_path("media_empty.bin");
  test_tools::write_file(empty, {});
  EXPECT_TRUE(read_media_file(empty).value().empty());

  // A link to a regular file is followed; the file is what counts.
  const std::string link = test_tools::tmp_path("media_link.bin");
  std::filesystem::remove(link);
  std::filesystem::create_symlink(path, link);
  EXPECT_EQ(read_media_file(link).value(), bytes);

  // /dev/shm is a tmpfs of users' files, not a device tree: a file there is
  // read (the test's own folder, removed again).
  const std::filesystem::path shared = std::filesystem::path("/dev/shm") / ("davud-media-" + std::to_string(::getpid()));
  std::error_code made;
  if (std::filesystem::create_directories(shared, made)) {
    const std::string in_shared = (shared / "media_plain.bin").string();
    test_tools::write_file(in_shared, bytes);
    const auto read = read_media_file(in_shared);
    std::filesystem::remove_all(shared);
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(*read, bytes);
  }
}

TEST(ReadMediaFile, RefusesEverythingButRegularMediaFiles) {
  const std::string fifo = test_tools::tmp_path("media_fifo");
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string to_device = test_tools::tmp_path("media_to_zero.wav");
  std::filesystem::remove(to_device);
  std::filesystem::create_symlink("/dev/zero", to_device);
  const std::string to_proc = test_tools::tmp_path("media_to_proc.wav");
  std::filesystem::remove(to_proc);
  std::filesystem::create_symlink("/proc/self/status", to_proc);

  struct Case {
    std::string path;
    AudioErrorKind kind;
  };
  const Case cases[] = {
      {"/dev/zero", AudioErrorKind::Unsupported},
      {"/dev/urandom", AudioErrorKind::Unsupported},
      {"/proc/self/status", AudioErrorKind::Unsupported},   // procfs says "regular file"
      {"/sys/kernel/mm/transparent_hugepage/enabled", AudioErrorKind::Unsupported},
      {"/dev/../dev/null", AudioErrorKind::Unsupported},
      {to_device, AudioErrorKind::Unsupported},
      {to_proc, AudioErrorKind::Unsupported},
      {fifo, AudioErrorKind::Unsupported},  // would block a plain open
      {DAVUD_TEST_TMP, AudioErrorKind::Unsupported},
      {test_tools::tmp_path("media_missing.wav"), AudioErrorKind::Io},
  };
  for (const auto& c : cases) {
    const auto read = read_media_file(c.path);
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error().kind, c.kind) << c.path << ": " << read.error().display();
  }
}

}  // namespace media_file_test_detail
}  // namespace davud_audio_io::media_file_tests
