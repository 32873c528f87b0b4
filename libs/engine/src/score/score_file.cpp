/*
 * Saves score text so that the target name holds either its former content or the complete new
 * text. After the access check the text goes into a fresh sibling file, which is synced and
 * closed, then renamed over the target, and last the folder is synced. A failure before or at the
 * rename removes the sibling and leaves the target as it was.
 */
#include "davud/engine/score/score_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "davud/engine/file_access.h"

namespace davud_engine::score {

namespace score_file_detail {

namespace fs = std::filesystem;

// Used up by name collisions; any other open error ends the search at once.
constexpr int kNameAttempts = 64;

EngineError failure(const fs::path& path, const std::error_code& error) {
  return EngineError::io(path.string() + ": " + error.message());
}

// Closes on every path out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // The error of close(2), 0 when it succeeded.
  int close() {
    // The descriptor is given up even when close fails, so the destructor cannot close a number
    // that may since belong to another file.
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

std::error_code write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take less than it was offered, so the loop goes on from the count already written.
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return {errno, std::generic_category()};
    // No progress without an error would otherwise loop for ever.
    if (put == 0) return std::make_error_code(std::errc::io_error);
    done += static_cast<std::size_t>(put);
  }
  return {};
}

// The text in a new sibling of the target: "<name>.<random>.part", created
// exclusively (an existing file or link under that name is never opened).
std::expected<fs::path, std::error_code> write_sibling(const fs::path& target, std::string_view text) {
  std::random_device entropy;
  std::mt19937_64 pick((std::uint64_t{entropy()} << 32) ^ entropy());
  std::error_code last = std::make_error_code(std::errc::file_exists);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // Staying in the target's folder keeps both names on one file system, which rename needs.
    fs::path sibling = target;
    sibling += fmt::format(".{:016x}.part", pick());
    Descriptor fd(::open(sibling.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
      last = {errno, std::generic_category()};
      if (errno == EEXIST) continue;
      return std::unexpected(last);
    }
    std::error_code error = write_all(fd.get(), text);
    if (!error && ::fsync(fd.get()) != 0) error = {errno, std::generic_category()};
    // Closes even after an earlier error, but the first error is the one reported. A close error
    // counts because some file systems report a failed write this late.
    if (const int closed = fd.close(); !error && closed != 0) error = {closed, std::generic_category()};
    if (error) {
      ::unlink(sibling.c_str());
      return std::unexpected(error);
    }
    return sibling;
  }
  return std::unexpected(last);
}

// Makes the new name itself last through a power loss. Errors are ignored, since the file is
// already in place by then.
void sync_folder(const fs::path& target) {
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace score_file_detail

std::expected<void, EngineError> write_score_file(const std::filesystem::path& target, std::string_view text) {
  if (auto allowed = file_access::check_write(target); !allowed) {
    return std::unexpected(EngineError::io(allowed.error().message));
  }
  auto sibling = score_file_detail::write_sibling(target, text);
  if (!sibling) return std::unexpected(score_file_detail::failure(target, sibling.error()));
  // rename(2) replaces whatever the name holds, a link included, without following it.
  if (::rename(sibling->c_str(), target.c_str()) != 0) {
    // Taken before unlink, which may overwrite errno.
    const std::error_code error(errno, std::generic_category());
    ::unlink(sibling->c_str());
    return std::unexpected(score_file_detail::failure(target, error));
  }
  score_file_detail::sync_folder(target);
  return {};
}

}  // namespace davud_engine::score
