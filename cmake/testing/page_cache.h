#pragma once
// Which pages of a file the page cache holds, and putting them out of it, as
// time and other programs' reads would: what tells a test whether something
// read a file back from the disk.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <vector>

namespace davud_testing {

// The pages of a file the page cache holds now, and all its pages.
struct ResidentPages {
  std::size_t pages = 0;
  std::size_t of = 0;
  // Whether more than a quarter of the file is in memory: read, most of it.
  bool most() const { return pages * 4 > of; }
};

inline ResidentPages resident_pages(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
    if (fd >= 0) ::close(fd);
    return {};
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) return {};
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((size + page - 1) / page);
  ResidentPages out{0, in.size()};
  if (::mincore(mapped, size, in.data()) == 0) {
    out.pages = static_cast<std::size_t>(std::ranges::count_if(in, [](unsigned char p) { return (p & 1) != 0; }));
  }
  ::munmap(mapped, size);
  return out;
}

// Writes the file's dirty pages back and drops its pages from the page cache:
// all but those a process maps (and a file system that keeps its files in
// memory keeps them all). False where the file cannot be opened.
inline bool drop_from_page_cache(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
  return true;
}

}  // namespace davud_testing
