#include "davud/studio/code_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace davud_studio {
namespace code_ahead_test_detail {

namespace fs = std::filesystem;

fs::path fresh_folder(const std::string& name) {
  const fs::path folder = fs::path(DAVUD_TEST_TMP) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// Whether every page of the file is in the page cache.
bool resident(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto size = static_cast<std::size_t>(fs::file_size(file));
  void* at = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (at == MAP_FAILED) return false;
  std::vector<unsigned char> pages((size + 4095) / 4096);
  const bool all = ::mincore(at, size, pages.data()) == 0 &&
                   std::ranges::all_of(pages, [](unsigned char page) { return (page & 1) != 0; });
  ::munmap(at, size);
  return all;
}

// A file of `bytes` written to disk and then dropped from the page cache;
// false where the cache keeps it anyway (a file system in memory).
bool written_and_dropped(const fs::path& file, std::size_t bytes) {
  write_text(file, std::string(bytes, 'x'));
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::fsync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
  return !resident(file);
}

bool becomes_resident(const fs::path& file) {
  for (int i = 0; i < 500; ++i) {
    if (resident(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(CodeAhead, CodeFilesAreTheExecutableMappingsOfFilesEachOnce) {
  const std::string maps =
      "55d0c0a00000-55d0c0a10000 r--p 00000000 fe:00 101 /opt/DAVUD FREE/davud-studio\n"
      "55d0c0a10000-55d0c2a10000 r-xp 00010000 fe:00 101 /opt/DAVUD FREE/davud-studio\n"
      "7f0000000000-7f0000100000 rw-p 00000000 00:00 0 \n"
      "7f0000100000-7f0000200000 r-xp 00000000 00:00 0 \n"
      "7f0000200000-7f0000300000 r--s 00000000 fe:00 202 /home/u/.cache/DAVUD FREE/Decoded Audio/a.pcm\n"
      "7f0000300000-7f0000400000 r-xp 00028000 fe:00 303 /usr/lib/x86_64-linux-gnu/libc.so.6\n"
      "7f0000400000-7f0000500000 r-xp 00128000 fe:00 303 /usr/lib/x86_64-linux-gnu/libc.so.6\n"
      "7f0000500000-7f0000600000 r-xp 00000000 fe:00 404 /tmp/plugin.so (deleted)\n"
      "7f0000600000-7f0000700000 r-xp 00000000 fe:00 505 /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so\n"
      "7ffd00000000-7ffd00002000 r-xp 00000000 00:00 0                          [vdso]\n"
      "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0                  [vsyscall]";
  EXPECT_EQ(code_files(maps), (std::vector<std::string>{"/opt/DAVUD FREE/davud-studio",
                                                        "/usr/lib/x86_64-linux-gnu/libc.so.6",
                                                        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}));
  EXPECT_TRUE(code_files("").empty());
  EXPECT_TRUE(code_files("garbage\n\n55d0-55d1 r-xp\n").empty());
}

std::vector<bool> every_other_mapping_used(std::uint64_t start, std::size_t pages) {
  // The fake maps below: the mapping at 0x1000 has its first two pages in
  // use, the one at 0x10000 its first and third, the one at 0x20000 none,
  // and every other mapping all of them.
  std::vector<bool> used(pages, start != 0x20000);
  if (start == 0x1000) used.assign(pages, false), used[0] = used[1] = true;
  if (start == 0x10000) used.assign(pages, false), used[0] = used[2] = true;
  return used;
}

TEST(CodeAhead, TheCodeInUseIsWhatTheCodeFilesHaveInThePageTablesJoinedAcrossSmallGaps) {
  const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  std::ostringstream maps;
  const auto line = [&](std::uint64_t start, std::uint64_t pages, const char* perms, std::uint64_t offset,
                        const char* path) {
    maps << std::hex << start << "-" << start + pages * page << " " << perms << " " << offset << " fe:00 7 " << path
         << "\n";
  };
  line(0x1000, 4, "r--p", 0, "/opt/app");              // pages 0, 1 of the file
  line(0x10000, 4, "r-xp", 4 * page, "/opt/app");      // pages 4, 6: 2 and 1 pages from the first
  line(0x20000, 4, "r-xp", 1000 * page, "/opt/app");   // nothing in use
  line(0x30000, 1, "rw-p", 5000 * page, "/opt/app");   // far from the rest
  line(0x40000, 8, "r--s", 0, "/cache/a.pcm");         // no code in the file
  line(0x50000, 2, "r-xp", 0, "/usr/lib/libc.so.6");   // all of it
  line(0x60000, 2, "r-xp", 0, "");                     // no file
  EXPECT_EQ(code_in_use(maps.str(), &every_other_mapping_used),
            (std::vector<CodeStretch>{{"/opt/app", 0, 7 * page},
                                      {"/opt/app", 5000 * page, page},
                                      {"/usr/lib/libc.so.6", 0, 2 * page}}));
  // This very process: its own executable is in use.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const auto mine = code_in_use(read_text("/proc/self/maps"), &pages_present);
  EXPECT_TRUE(std::ranges::any_of(mine, [&](const CodeStretch& s) { return s.file == self && s.length > 0; }));
  // The same read through one opening of the page tables for every mapping.
  const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(pagemap, 0);
  const auto once = code_in_use(read_text("/proc/self/maps"), [pagemap](std::uint64_t start, std::size_t pages) {
    return pages_present_in(pagemap, start, pages);
  });
  ::close(pagemap);
  EXPECT_TRUE(std::ranges::any_of(once, [&](const CodeStretch& s) { return s.file == self && s.length > 0; }));
  EXPECT_EQ(pages_present_in(-1, 0x1000, 3), std::vector<bool>(3, false));
}

TEST(CodeAhead, TheListKeepsWhatWasInUseOfTheFilesStillMapped) {
  const std::vector<CodeStretch> before = {{"/opt/app", 0, 4096}, {"/opt/app", 1 << 20, 8192}, {"/opt/gone.so", 0, 4096}};
  const std::vector<CodeStretch> now = {{"/usr/lib/libc.so.6", 0, 4096}, {"/opt/app", 8192, 4096}};
  EXPECT_EQ(code_joined(before, now), (std::vector<CodeStretch>{{"/opt/app", 0, 12288},
                                                                {"/opt/app", 1 << 20, 8192},
                                                                {"/usr/lib/libc.so.6", 0, 4096}}));
  const std::vector<CodeStretch> named = {{"/opt/DAVUD FREE/davud studio", 0, 4096}, {"/usr/lib/libc.so.6", 12288, 8192}};
  EXPECT_EQ(code_list(code_list_text(named)), named);
  EXPECT_EQ(code_list("12 34 relative/path\nx 1 /a\n1 x /a\n5 6\n7 8 /ok\n\n-1 2 /neg\n"),
            (std::vector<CodeStretch>{{"/ok", 7, 8}}));
}

// A named pipe, a folder or a missing name in the list is passed over: the
// open of a pipe with no writer would otherwise never come back, and the
// program's end waits for the thread.
TEST(CodeAhead, ReadsAheadRegularFilesAndPassesOverAnythingElse) {
  const fs::path folder = fresh_folder("ahead");
  const fs::path code = folder / "code.so";
  if (!written_and_dropped(code, 3 * 1024 * 1024)) GTEST_SKIP() << "the page cache keeps files here whatever is asked";
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  fs::create_directories(folder / "dir");
  write_text(folder / std::string(CodeAhead::kListName),
             code_list_text({{(folder / "pipe").string(), 0, 4096},
                             {(folder / "dir").string(), 0, 4096},
                             {(folder / "missing.so").string(), 0, 4096},
                             {code.string(), 0, 1024 * 1024},
                             {code.string(), 1024 * 1024, 1ULL << 62}}));
  const CodeAhead ahead(folder);
  EXPECT_TRUE(becomes_resident(code));
}

TEST(CodeAhead, TheListNamesTheCodeInUseAndIsWrittenOnlyWhenItLacksSome) {
  const fs::path folder = fresh_folder("listed");
  const fs::path list = folder / std::string(CodeAhead::kListName);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  {
    CodeAhead ahead(folder);
    ahead.record();
  }
  const auto first = code_list(read_text(list));
  EXPECT_TRUE(std::ranges::any_of(first, [&](const CodeStretch& s) { return s.file == self; }));
  EXPECT_TRUE(std::ranges::any_of(first, [&](const CodeStretch& s) { return s.file.find("libc.so") != std::string::npos; }));
  EXPECT_EQ(fs::status(list).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // A list that holds every code file whole lacks nothing: it stays the file it was.
  std::vector<CodeStretch> whole;
  for (const auto& file : code_files(read_text("/proc/self/maps"))) whole.push_back({file, 0, 1ULL << 40});
  write_text(list, code_list_text(whole));
  struct stat before {};
  ASSERT_EQ(::stat(list.c_str(), &before), 0);
  {
    CodeAhead ahead(folder);
    ahead.record();
  }
  struct stat after {};
  ASSERT_EQ(::stat(list.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);

  // A list of other files only is replaced by what is in use; no list is
  // written by a run that never records, nor without a folder.
  write_text(list, code_list_text({{"/nowhere/else.so", 0, 4096}}));
  {
    CodeAhead ahead(folder);
    ahead.record();
  }
  const auto replaced = code_list(read_text(list));
  EXPECT_TRUE(std::ranges::any_of(replaced, [&](const CodeStretch& s) { return s.file == self; }));
  EXPECT_FALSE(std::ranges::any_of(replaced, [&](const CodeStretch& s) { return s.file == "/nowhere/else.so"; }));
  fs::remove(list);
  { CodeAhead ahead(folder); }
  EXPECT_FALSE(fs::exists(list));
  {
    CodeAhead ahead(std::nullopt);
    ahead.record();
  }
}

// A link put under the list's name is neither read through nor written
// through: the file it leads to stays as it was.
TEST(CodeAhead, AListThatIsALinkIsNeitherFollowedNorWrittenThrough) {
  const fs::path folder = fresh_folder("linked");
  const fs::path elsewhere = folder / "elsewhere.txt";
  write_text(elsewhere, "keep me\n");
  fs::create_symlink(elsewhere, folder / std::string(CodeAhead::kListName));
  {
    CodeAhead ahead(folder);
    ahead.record();
  }
  EXPECT_EQ(read_text(elsewhere), "keep me\n");
  EXPECT_FALSE(fs::is_symlink(folder / std::string(CodeAhead::kListName)));
}

}  // namespace code_ahead_test_detail
}  // namespace davud_studio
