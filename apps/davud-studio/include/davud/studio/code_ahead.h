#pragma once
// The program's code and the libraries its start loads, read from disk ahead
// of their first use. From a cold disk a start otherwise reads them page by
// page as each is first run: the executable, and the graphics driver that
// opening the window loads (some 70 MB of it under Mesa), in many waits one
// after the other on the main thread. The parts of them a start has run or
// read by the time its window is open are listed in the program's cache
// folder; the next start asks the kernel for those, in large requests, on a
// thread of its own as it begins, and adds to the list what it ran besides.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace davud_studio {

// A stretch of a file, in bytes.
struct CodeStretch {
  std::string file;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool operator==(const CodeStretch&) const = default;
};

// The files a /proc/<pid>/maps text maps as code (executable), each once, in
// the order they first appear.
std::vector<std::string> code_files(std::string_view maps);

// The stretches of the code files (every mapping of them) whose pages the
// process has in its page tables, given by `present`: for a mapping's start
// address and page count, whether each page is. Stretches less than
// `kCodeGap` apart are one; each file's in the order `code_files` gives.
inline constexpr std::uint64_t kCodeGap = 256 * 1024;
using PagesPresent = std::function<std::vector<bool>(std::uint64_t start, std::size_t pages)>;
std::vector<CodeStretch> code_in_use(std::string_view maps, const PagesPresent& present);

// What this process has in its page tables, from /proc/self/pagemap.
std::vector<bool> pages_present(std::uint64_t start, std::size_t pages);
// The same from /proc/self/pagemap opened once as `pagemap` for all the
// mappings looked at: a start's code files have some 500, and each opening
// of the file has the kernel check the process's access to itself anew.
std::vector<bool> pages_present_in(int pagemap, std::uint64_t start, std::size_t pages);

// The list's text and back: "<offset> <length> <file>" a line; lines that
// are not of that form are passed over.
std::string code_list_text(const std::vector<CodeStretch>& stretches);
std::vector<CodeStretch> code_list(std::string_view text);

// `now` with what `before` held of the same files, stretches joined as in
// code_in_use: the files in `before`'s order, then those new in `now`.
std::vector<CodeStretch> code_joined(const std::vector<CodeStretch>& before, const std::vector<CodeStretch>& now);

// Asks the kernel to read the stretches of the regular files they name into
// the page cache, in large requests, with no more than a few megabytes asked
// for and not yet read at a time; anything but a regular file is passed
// over, and so is the rest once `stop` is asked for.
void read_ahead(const std::vector<CodeStretch>& stretches, std::stop_token stop = {});

class CodeAhead {
 public:
  // The list's name in the cache folder.
  static constexpr std::string_view kListName = "Code Read Ahead.txt";

  // Starts reading ahead what the list in `folder` (the program's own cache
  // folder) names: first what is in files not mapped yet, then the rest. No
  // folder or no list: nothing is read.
  explicit CodeAhead(std::optional<std::filesystem::path> folder);
  // Stops what is left of the reading and waits for the thread.
  ~CodeAhead();
  CodeAhead(const CodeAhead&) = delete;
  CodeAhead& operator=(const CodeAhead&) = delete;

  // Has the thread, once its reading is done, look at what code the process
  // has used by now and add it to the list where the list lacks it.
  void record();

 private:
  void run(std::stop_token stop);

  std::optional<std::filesystem::path> folder_;
  std::mutex mutex_;
  std::condition_variable_any recorded_;
  bool record_ = false;
  std::jthread thread_;
};

}  // namespace davud_studio
