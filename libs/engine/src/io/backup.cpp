/*
 * Keeps numbered copies of a file in a "Backups" folder beside it, named "<stem> backup
 * <number>.<extension>". A new backup first lists the folder to learn the numbers in use and the
 * temporaries left over, then copies the file under the next number. Old copies are removed only
 * after the new one is whole, so a failed copy costs none of them. Failures of access or copying
 * are logged and not returned, so the caller can't tell them from success. The way back, from a
 * backup to the file it belongs to, reads the same name form.
 */
#include "davud/engine/io/backup.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "davud/engine/file_access.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/target_folder.h"
#include "../log.h"

namespace davud_engine::io {

namespace {

constexpr std::string_view kTarget = "davud_engine::io";
constexpr std::uint32_t kKept = 10;

void warn(const fs::path& file, std::string_view why) {
  log_detail::write(spdlog::level::warn, kTarget, "no backup of " + file.string() + ": " + std::string(why));
}

// The number between prefix and suffix: digits, optionally after one "+".
std::optional<std::uint32_t> number_in(std::string_view middle) {
  // from_chars takes no plus sign, so one is cut by hand: "+7" gives 7, while "+" and "++7" give
  // nothing.
  if (middle.starts_with('+')) middle.remove_prefix(1);
  if (middle.empty()) return std::nullopt;
  for (char c : middle) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(middle.data(), middle.data() + middle.size(), value);
  // A number too large for 32 bits ends here as an error instead of wrapping.
  if (error != std::errc() || end != middle.data() + middle.size()) return std::nullopt;
  return value;
}

bool valid_text(const std::string& text) {
  // Path names here are bytes; a name counts as text when it is UTF-8.
  return io::utf8(fs::path(), text).has_value();
}

}  // namespace

void back_up(const fs::path& file) {
  if (!file.has_filename()) return;
  const fs::path parent = file.parent_path();
  const std::string stem = stem_of(file);
  const auto extension = extension_of(file);
  // Without an extension, or with a name that isn't UTF-8, no backup is made and nothing is
  // logged.
  if (!extension || !valid_text(stem) || !valid_text(*extension)) return;

  const fs::path folder = parent / "Backups";
  if (auto allowed = file_access::check_write(folder); !allowed) return warn(file, allowed.error().message);
  const std::string prefix = stem + " backup ";
  const std::string suffix = "." + *extension;

  // A backup is copied to a temporary and renamed when whole, so a save killed
  // halfway never leaves a short backup. Temporaries of the older form
  // "<name>.tmp" that such a save left are cleared by the next backup.
  const std::string temporary_suffix = suffix + ".tmp";
  std::vector<std::uint32_t> numbers;
  std::vector<fs::path> leftovers;
  std::error_code error;
  // A missing folder sets `error` and the loop doesn't run, so the first backup gets number 1.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!valid_text(name)) continue;
    if (name.size() > prefix.size() + temporary_suffix.size() && name.starts_with(prefix) &&
        name.ends_with(temporary_suffix)) {
      const std::string_view middle =
          std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - temporary_suffix.size());
      if (number_in(middle)) leftovers.push_back(it->path());
      continue;
    }
    // The size must exceed both lengths together: prefix and suffix then can't overlap, and at
    // least one character is left for the number.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    const std::string_view middle =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (auto number = number_in(middle)) numbers.push_back(*number);
  }

  std::uint32_t next = 1;
  // Counting goes on from the highest number, not into gaps, so a higher number is a later backup.
  if (!numbers.empty()) {
    const std::uint32_t highest = *std::max_element(numbers.begin(), numbers.end());
    if (highest == std::numeric_limits<std::uint32_t>::max()) return warn(file, "backup numbers are exhausted");
    next = highest + 1;
  }
  const fs::path target = folder / (prefix + std::to_string(next) + suffix);
  if (auto allowed = file_access::check_write(target); !allowed) return warn(file, allowed.error().message);
  // Opened once; the removals below go through its descriptor and so act on this same folder.
  auto backups = own_folder(parent.empty() ? fs::path(".") : parent, "Backups");
  if (!backups) return warn(file, backups.error().display());
  for (const fs::path& leftover : leftovers) ::unlinkat(backups->fd(), leaf_of(leftover).c_str(), 0);
  const int source = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return warn(file, std::error_code(errno, std::generic_category()).message());
  auto copied = backups->copy_new(leaf_of(target), source);
  ::close(source);
  if (!copied) return warn(file, copied.error());

  for (const std::uint32_t number : numbers) {
    // With kKept 10 and `next` 12, number 2 goes (2 + 10 <= 12) and 3 stays, which leaves 3 to 12.
    // The sum is taken in 64 bits so that it can't wrap.
    const std::uint64_t reach = std::min<std::uint64_t>(std::uint64_t{number} + kKept,
                                                        std::numeric_limits<std::uint32_t>::max());
    if (reach <= next) {
      ::unlinkat(backups->fd(), (prefix + std::to_string(number) + suffix).c_str(), 0);
    }
  }
}

// "/p/Backups/Song backup 3.ext" gives "/p/Song.ext"; a folder, marker or number that doesn't fit
// gives nothing.
std::optional<fs::path> backup_owner(const fs::path& file) {
  const fs::path folder = file.parent_path();
  if (folder.filename() != "Backups") return std::nullopt;
  const std::string stem = stem_of(file);
  const auto extension = extension_of(file);
  if (!extension) return std::nullopt;
  constexpr std::string_view kMarker = " backup ";
  // The last marker counts, so "a backup 1 backup 2" belongs to "a backup 1". At position 0 no
  // name would be left.
  const std::size_t at = stem.rfind(kMarker);
  if (at == std::string::npos || at == 0) return std::nullopt;
  if (!number_in(std::string_view(stem).substr(at + kMarker.size()))) return std::nullopt;
  return folder.parent_path() / (stem.substr(0, at) + "." + *extension);
}

}  // namespace davud_engine::io
