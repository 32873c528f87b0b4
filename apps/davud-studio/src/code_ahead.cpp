#include "davud/studio/code_ahead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <utility>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/own_folder.h"

namespace davud_studio {

namespace {

namespace fs = std::filesystem;

// The kernel reads at most its read-ahead window for one request, often no
// more than this, so a stretch is asked for piece by piece.
constexpr std::uint64_t kAheadPiece = 256 * 1024;
// What is asked for and not read yet at most: the start's own small reads
// (a folder, a file's inode) would otherwise queue behind all of the list.
constexpr std::uint64_t kAheadWindow = 8 * 1024 * 1024;
// A list longer than this is not one the program wrote.
constexpr std::size_t kAheadListBytes = 256 * 1024;

std::uint64_t page_bytes() {
  static const auto bytes = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return bytes;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const auto line = text.substr(0, end);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// One line of a maps text: its addresses, permissions, file offset and file.
struct Mapping {
  std::uint64_t start = 0, end = 0, offset = 0;
  std::string perms;
  std::string path;
};

std::optional<Mapping> mapping_of(std::string_view line) {
  std::istringstream fields{std::string(line)};
  std::string address, offset, device, inode;
  Mapping m;
  if (!(fields >> address >> m.perms >> offset >> device >> inode) || m.perms.size() < 3) return std::nullopt;
  std::getline(fields >> std::ws, m.path);
  const auto dash = address.find('-');
  if (dash == std::string::npos) return std::nullopt;
  const auto hex = [](std::string_view text, std::uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size();
  };
  if (!hex(std::string_view(address).substr(0, dash), m.start) || !hex(std::string_view(address).substr(dash + 1), m.end) ||
      !hex(offset, m.offset) || m.end < m.start) {
    return std::nullopt;
  }
  if (!m.path.starts_with('/') || m.path.ends_with(" (deleted)")) m.path.clear();
  return m;
}

// Sorted stretches of one file joined where they overlap or lie less than kCodeGap apart.
std::vector<CodeStretch> joined_stretches(std::vector<CodeStretch> stretches) {
  std::ranges::sort(stretches, {}, &CodeStretch::offset);
  std::vector<CodeStretch> out;
  for (auto& s : stretches) {
    if (!out.empty() && s.offset <= out.back().offset + out.back().length + kCodeGap) {
      auto& last = out.back();
      last.length = std::max(last.offset + last.length, s.offset + s.length) - last.offset;
    } else {
      out.push_back(std::move(s));
    }
  }
  return out;
}

std::string mapped_now() {
  std::ifstream in("/proc/self/maps");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The list as the folder holds it: the user's own regular file, never
// through a link; empty when there is none.
std::string read_list(const fs::path& folder) {
  auto opened = davud_anchored::own_folder(folder, 1, davud_anchored::Missing::Refuse);
  if (!opened) return {};
  const std::string name(CodeAhead::kListName);
  davud_anchored::Descriptor fd(::openat(opened->fd(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      static_cast<std::size_t>(st.st_size) > kAheadListBytes) {
    return {};
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return text;
}

}  // namespace

std::vector<std::string> code_files(std::string_view maps) {
  std::vector<std::string> files;
  for (const auto line : lines_of(maps)) {
    auto m = mapping_of(line);
    if (!m || m->path.empty() || m->perms[2] != 'x') continue;
    if (std::ranges::find(files, m->path) == files.end()) files.push_back(std::move(m->path));
  }
  return files;
}

std::vector<CodeStretch> code_in_use(std::string_view maps, const PagesPresent& present) {
  const auto files = code_files(maps);
  const std::uint64_t page = page_bytes();
  std::vector<std::vector<CodeStretch>> by_file(files.size());
  for (const auto line : lines_of(maps)) {
    const auto m = mapping_of(line);
    if (!m || m->path.empty()) continue;
    const auto at = std::ranges::find(files, m->path);
    if (at == files.end()) continue;
    auto& stretches = by_file[static_cast<std::size_t>(at - files.begin())];
    const auto pages = static_cast<std::size_t>((m->end - m->start) / page);
    const auto used = present(m->start, pages);
    for (std::size_t i = 0; i < used.size() && i < pages; ++i) {
      if (!used[i]) continue;
      const std::uint64_t offset = m->offset + i * page;
      if (!stretches.empty() && stretches.back().offset + stretches.back().length == offset) {
        stretches.back().length += page;
      } else {
        stretches.push_back({.file = m->path, .offset = offset, .length = page});
      }
    }
  }
  std::vector<CodeStretch> out;
  for (auto& stretches : by_file) {
    for (auto& s : joined_stretches(std::move(stretches))) out.push_back(std::move(s));
  }
  return out;
}

std::vector<bool> pages_present(std::uint64_t start, std::size_t pages) {
  const davud_anchored::Descriptor fd(::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC));
  return pages_present_in(fd ? fd.get() : -1, start, pages);
}

std::vector<bool> pages_present_in(int pagemap, std::uint64_t start, std::size_t pages) {
  std::vector<bool> present(pages, false);
  if (pagemap < 0) return present;
  constexpr std::size_t kBatch = 4096;
  std::vector<std::uint64_t> entries(kBatch);
  for (std::size_t done = 0; done < pages;) {
    const std::size_t count = std::min(kBatch, pages - done);
    const auto at = static_cast<off_t>((start / page_bytes() + done) * sizeof(std::uint64_t));
    const ssize_t got = ::pread(pagemap, entries.data(), count * sizeof(std::uint64_t), at);
    if (got <= 0) break;
    const auto read = static_cast<std::size_t>(got) / sizeof(std::uint64_t);
    // Bit 63: in memory; bit 62: swapped out (it was read all the same).
    for (std::size_t i = 0; i < read; ++i) present[done + i] = (entries[i] >> 62) != 0;
    done += read;
  }
  return present;
}

std::string code_list_text(const std::vector<CodeStretch>& stretches) {
  std::string text;
  for (const auto& s : stretches) text += std::to_string(s.offset) + " " + std::to_string(s.length) + " " + s.file + "\n";
  return text;
}

std::vector<CodeStretch> code_list(std::string_view text) {
  std::vector<CodeStretch> stretches;
  for (auto line : lines_of(text)) {
    CodeStretch s;
    const auto number = [&line](std::uint64_t& value) {
      const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
      if (error != std::errc() || end == line.data() + line.size() || *end != ' ') return false;
      line.remove_prefix(static_cast<std::size_t>(end - line.data()) + 1);
      return true;
    };
    if (!number(s.offset) || !number(s.length) || !line.starts_with('/')) continue;
    s.file = std::string(line);
    stretches.push_back(std::move(s));
  }
  return stretches;
}

std::vector<CodeStretch> code_joined(const std::vector<CodeStretch>& before, const std::vector<CodeStretch>& now) {
  // The files of the list keep their places (where the maps of a run list
  // them varies with where each was loaded); new ones come after.
  const auto in_use = [&now](const std::string& file) {
    return std::ranges::any_of(now, [&](const CodeStretch& s) { return s.file == file; });
  };
  std::vector<std::string> files;
  for (const auto* from : {&before, &now}) {
    for (const auto& s : *from) {
      if (in_use(s.file) && std::ranges::find(files, s.file) == files.end()) files.push_back(s.file);
    }
  }
  std::vector<CodeStretch> out;
  for (const auto& file : files) {
    std::vector<CodeStretch> stretches;
    for (const auto* from : {&now, &before}) {
      std::ranges::copy_if(*from, std::back_inserter(stretches), [&](const CodeStretch& s) { return s.file == file; });
    }
    for (auto& s : joined_stretches(std::move(stretches))) out.push_back(std::move(s));
  }
  return out;
}

void read_ahead(const std::vector<CodeStretch>& stretches, std::stop_token stop) {
  // The pieces asked for, oldest first, each waited for once the window is full.
  std::deque<std::pair<std::shared_ptr<const davud_anchored::Descriptor>, off_t>> asked;
  std::shared_ptr<const davud_anchored::Descriptor> fd;
  std::string file;
  std::uint64_t size = 0;
  for (const auto& stretch : stretches) {
    if (stop.stop_requested()) return;
    if (stretch.file != file) {
      file = stretch.file;
      // Only a regular file is opened (a device's open may do something of
      // its own), and without waiting, should a named pipe be put in its place.
      struct stat st {};
      fd.reset();
      if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      auto opened = std::make_shared<davud_anchored::Descriptor>(
          ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
      if (!*opened || ::fstat(opened->get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      // The waits below read one byte each: they are to start no reading of their own.
      (void)::posix_fadvise(opened->get(), 0, 0, POSIX_FADV_RANDOM);
      size = static_cast<std::uint64_t>(st.st_size);
      fd = std::move(opened);
    }
    if (!fd) continue;
    const std::uint64_t end =
        stretch.offset > size ? 0 : stretch.offset + std::min(stretch.length, size - stretch.offset);
    for (std::uint64_t at = stretch.offset; at < end && !stop.stop_requested(); at += kAheadPiece) {
      (void)::posix_fadvise(fd->get(), static_cast<off_t>(at), static_cast<off_t>(kAheadPiece), POSIX_FADV_WILLNEED);
      asked.emplace_back(fd, static_cast<off_t>(at));
      if (asked.size() > kAheadWindow / kAheadPiece) {
        char byte = 0;
        (void)::pread(asked.front().first->get(), &byte, 1, asked.front().second);
        asked.pop_front();
      }
    }
  }
}

CodeAhead::CodeAhead(std::optional<fs::path> folder)
    : folder_(std::move(folder)), thread_([this](std::stop_token stop) {
        // Reading ahead only saves time: what fails (no memory left) leaves the start to read as it goes.
        try {
          run(stop);
        } catch (...) {
        }
      }) {}

CodeAhead::~CodeAhead() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void CodeAhead::record() {
  {
    const std::lock_guard lock(mutex_);
    record_ = true;
  }
  recorded_.notify_one();
}

void CodeAhead::run(std::stop_token stop) {
  if (!folder_) return;
  const std::string listed = read_list(*folder_);
  const auto before = code_list(listed);
  // What is mapped already was mostly read as it was loaded: the rest first.
  const auto mapped = code_files(mapped_now());
  auto ahead = before;
  std::ranges::stable_partition(ahead, [&](const CodeStretch& s) { return std::ranges::find(mapped, s.file) == mapped.end(); });
  read_ahead(ahead, stop);
  // A record asked for before the stop is still kept.
  std::unique_lock lock(mutex_);
  recorded_.wait(lock, stop, [this] { return record_; });
  if (!record_) return;
  lock.unlock();
  const davud_anchored::Descriptor pagemap(::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC));
  const auto in_page_tables = [&pagemap](std::uint64_t start, std::size_t pages) {
    return pages_present_in(pagemap ? pagemap.get() : -1, start, pages);
  };
  const std::string listing = code_list_text(code_joined(before, code_in_use(mapped_now(), in_page_tables)));
  if (listing == listed) return;
  // Best effort: a list that cannot be kept only leaves the next start to read as it goes.
  if (auto kept = davud_anchored::own_folder(*folder_, 1)) (void)kept->write(kListName, listing, 0600);
}

}  // namespace davud_studio
