/*
 * Finds the demo folder and the guide on disk, copies the demo into the user's Music folder, and
 * turns paths and file times into a URL and a short date. For the lookups a set environment
 * variable decides; otherwise the places around the running program are searched. The copy adds
 * names that are absent in the target and leaves the others as they are. Failures come back as an
 * empty optional or as text naming the path, while an unreadable file time gives an empty date.
 */
#include "davud/ui/welcome/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>
#include <chrono>
#include <cstdlib>

#include "davud/anchored/own_folder.h"
#include "davud/ui/i18n/translate.h"

namespace davud_ui::welcome {

namespace fs = std::filesystem;

namespace {

// The link itself is examined, not its goal, so a link to a file does not count as a regular file.
bool regular_file(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  return !error && fs::is_regular_file(status);
}

// Gives nothing where /proc/self/exe cannot be read; demo() and guide() then depend on their
// environment variables alone.
std::optional<fs::path> exe_dir() {
  std::error_code error;
  const auto exe = fs::read_symlink("/proc/self/exe", error);
  if (error || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// The proleptic Gregorian date of a day count since 1970-01-01.
Civil civil(std::int64_t days) {
  // Moves day zero to 1 March of year 0, so that a leap day ends its counted year. Day 0 becomes
  // 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives 1 January 1970.
  days += 719'468;
  // Rounds down for negative counts too, where plain division would round towards zero.
  const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
  const auto doe = static_cast<unsigned>(days - era * 146'097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  // January and February end a year counted from March, so they belong to the next calendar year.
  return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Times before 1970 count as day 0; 86399 is still day 0 and 86400 is day 1.
std::int64_t day_count(std::int64_t seconds) { return seconds <= 0 ? 0 : seconds / 86'400; }

}  // namespace

std::optional<fs::path> demo_in(const fs::path& dir) {
  for (const fs::path& candidate : {dir / "../Resources/Demo" / "Sample", dir / "Demo" / "Sample"})
    if (regular_file(candidate / "Sample.kelx")) return candidate;
  return std::nullopt;
}

std::optional<fs::path> demo() {
  // A set variable is final: if its folder lacks the session file, the folders around the program
  // are not tried.
  if (const char* set = std::getenv("DAVUD_DEMO")) {
    const fs::path folder(set);
    if (regular_file(folder / "Sample.kelx")) return folder;
    return std::nullopt;
  }
  const auto dir = exe_dir();
  return dir ? demo_in(*dir) : std::nullopt;
}

std::optional<fs::path> guide_in(const fs::path& dir) {
  for (const fs::path& candidate : {dir / "../Resources" / "DAVUD-User-Guide.pdf", dir / "DAVUD-User-Guide.pdf",
                                    dir / "Docs" / "DAVUD-User-Guide.pdf"})
    if (regular_file(candidate)) return candidate;
  return std::nullopt;
}

std::optional<fs::path> guide() {
  if (const char* set = std::getenv("DAVUD_GUIDE")) {
    if (regular_file(set)) return fs::path(set);
    return std::nullopt;
  }
  const auto dir = exe_dir();
  return dir ? guide_in(*dir) : std::nullopt;
}

fs::path demo_copy() {
  const char* home = std::getenv("HOME");
  const char* profile = std::getenv("USERPROFILE");
  const fs::path base = home != nullptr ? home : profile != nullptr ? profile : ".";
  return base / "Music" / "DAVUD" / "Sample";
}

namespace {

std::string failure(const fs::path& path, const std::error_code& error) { return path.string() + ": " + error.message(); }

// Copies `source` into the opened `target`: each new file through a
// temporary inside that folder, each subfolder made there and opened
// without following a link.
std::expected<void, std::string> copy_into(const fs::path& source, const davud_anchored::Folder& target, int depth) {
  std::error_code error;
  fs::directory_iterator it(source, error);
  if (error) return std::unexpected(failure(source, error));
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return std::unexpected(failure(source, error));
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.')) continue;
    const auto status = entry.symlink_status(error);
    if (error) return std::unexpected(failure(entry.path(), error));
    if (fs::is_symlink(status)) continue;
    if (fs::is_directory(status)) {
      // The copy starts at depth 0, so files in Sample/a/b are still copied, while a folder
      // Sample/a/b/c is passed over without an error.
      if (depth < 2) {
        auto sub = target.sub(name, davud_anchored::Missing::Make, davud_anchored::Owner::User);
        if (!sub) return std::unexpected(std::move(sub.error()));
        if (auto copied = copy_into(entry.path(), *sub, depth + 1); !copied) return copied;
      }
      continue;
    }
    struct stat present {};
    // Without following links, even a link that leads nowhere counts as present and keeps its
    // name.
    if (::fstatat(target.fd(), name.c_str(), &present, AT_SYMLINK_NOFOLLOW) == 0) continue;  // left untouched
    const int from = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0) return std::unexpected(failure(entry.path(), std::error_code(errno, std::generic_category())));
    // The descriptor is closed before the result is looked at, so that success and failure both
    // release it.
    auto copied = target.copy_new(name, from);
    ::close(from);
    if (!copied) return std::unexpected(std::move(copied.error()));
  }
  // A failed increment turns the iterator into the end iterator and so leaves the loop; without
  // this check a listing cut short would pass as a full copy.
  if (error) return std::unexpected(failure(source, error));
  return {};
}

}  // namespace

std::expected<void, std::string> copy_tree(const fs::path& source, const fs::path& target, int depth) {
  auto folder = davud_anchored::own_folder(target);
  if (!folder) return std::unexpected(std::move(folder.error()));
  return copy_into(source, *folder, depth);
}

std::expected<fs::path, std::string> copy_demo(const fs::path& source, const fs::path& target) {
  const fs::path session = target / "Sample.kelx";
  if (regular_file(session)) return session;
  if (auto copied = copy_tree(source, target, 0); !copied) return std::unexpected(copied.error());
  return session;
}

std::string file_url(const fs::path& path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : path.string()) {
    // A plain char may be negative, which would spoil the comparisons and the index into hex. A
    // space becomes %20, and a two-byte letter becomes two escapes.
    const auto b = static_cast<unsigned char>(c);
    const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                      b == '.' || b == '_' || b == '~' || b == '/';
    if (keep) {
      url.push_back(c);
    } else {
      url.push_back('%');
      url.push_back(hex[b >> 4]);
      url.push_back(hex[b & 15]);
    }
  }
  return url;
}

std::string day_text(std::int64_t modified, std::int64_t now) {
  static constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto day = civil(day_count(modified));
  const auto today = civil(day_count(now));
  std::string text(i18n::tr(months[day.month - 1]));
  text += ' ';
  text += std::to_string(day.day);
  // The year shows when it differs from today's: time 0 seen from 1971 reads "Jan 1, 1970" in
  // English, seen from 1970 "Jan 1".
  if (day.year != today.year) {
    text += ", ";
    text += std::to_string(day.year);
  }
  return text;
}

std::string day_of(const fs::path& path) {
  std::error_code error;
  const auto written = fs::last_write_time(path, error);
  if (error) return {};
  // g++ 12 has no clock_cast: carry the file time over by the two clocks' "now".
  const auto system = std::chrono::system_clock::now() +
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(written - fs::file_time_type::clock::now());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return day_text(seconds, now);
}

}  // namespace davud_ui::welcome
