#include "davud/anchored/descriptor.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace descriptor_test_detail {

namespace fs = std::filesystem;
using davud_anchored::write_all;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WriteAll : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::canonical(DAVUD_TEST_TMP) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(base);
    fs::create_directories(base);
    std::ofstream(base / "file", std::ios::binary) << "......";
    fd = davud_anchored::Descriptor(::open((base / "file").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(fd);
  }
  off_t offset() const { return ::lseek(fd.get(), 0, SEEK_CUR); }

  fs::path base;
  davud_anchored::Descriptor fd;
};

// At the descriptor's offset the bytes follow each other and move it; at a
// position they land there and leave the offset where it was.
TEST_F(WriteAll, WritesAtTheOffsetOrAtAPosition) {
  using namespace std::string_literals;
  const struct {
    const char* what;
    std::optional<std::uint64_t> at;
    std::string file;
    off_t offset;
  } cases[] = {
      {"at the offset", std::nullopt, "abcd..", 4},
      {"at a position", 3, "...abcd", 0},
      {"at a position past the end", 8, "......\0\0abcd"s, 0},
  };
  for (const auto& c : cases) {
    std::ofstream(base / "file", std::ios::binary | std::ios::trunc) << "......";
    ASSERT_EQ(::lseek(fd.get(), 0, SEEK_SET), 0);
    const auto after = [&](std::uint64_t bytes) { return c.at ? std::optional(*c.at + bytes) : std::nullopt; };
    EXPECT_FALSE(write_all(fd.get(), "ab", c.at)) << c.what;
    EXPECT_FALSE(write_all(fd.get(), "cd", after(2))) << c.what;
    EXPECT_EQ(read_all(base / "file"), c.file) << c.what;
    EXPECT_EQ(offset(), c.offset) << c.what;
  }
}

// The system's refusal comes back as its error, and the text of it as the
// system says it.
TEST_F(WriteAll, GivesTheSystemsRefusal) {
  davud_anchored::Descriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full);
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const davud_anchored::Descriptor reader(ends[0]), writer(ends[1]);
  const struct {
    const char* what;
    int fd;
    std::optional<std::uint64_t> at;
    std::errc error;
  } cases[] = {
      {"a full disk", full.get(), std::nullopt, std::errc::no_space_on_device},
      {"no descriptor", -1, std::nullopt, std::errc::bad_file_descriptor},
      {"a position in a pipe", writer.get(), 0, std::errc::invalid_seek},
  };
  for (const auto& c : cases) {
    const std::error_code error = write_all(c.fd, "bytes", c.at);
    EXPECT_EQ(error, std::make_error_code(c.error)) << c.what;
    EXPECT_EQ(davud_anchored::write_failure_text(error), std::make_error_code(c.error).message()) << c.what;
  }
  EXPECT_EQ(davud_anchored::write_failure_text(std::make_error_code(std::errc::io_error)),
            "failed to write whole buffer");
}

// A write the system takes only in part goes on from where that part ended,
// at a position as at the offset: under a file size limit the first part
// fills the file up to it and the rest is refused.
TEST_F(WriteAll, GoesOnAfterAPartialWrite) {
  for (const bool positioned : {false, true}) {
    std::ofstream(base / "file", std::ios::binary | std::ios::trunc) << "......";
    ASSERT_EQ(::lseek(fd.get(), 3, SEEK_SET), 3);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{8, 8};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
      const std::error_code error =
          write_all(fd.get(), "abcdef", positioned ? std::optional<std::uint64_t>(3) : std::nullopt);
      ::_exit(error == std::make_error_code(std::errc::file_too_large) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << (positioned ? "at a position" : "at the offset");
    EXPECT_EQ(read_all(base / "file"), "...abcde") << (positioned ? "at a position" : "at the offset");
  }
}

}  // namespace descriptor_test_detail
