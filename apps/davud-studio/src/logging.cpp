/*
 * Turns log calls into stamped lines and sends them to standard error and, once a folder is
 * attached, to a size-limited log file. The free log function drops records by one global level,
 * then hands the rest to the installed logger, whose filter decides by target. Ordinary threads
 * format and write at once; a thread marked as audio only leaves a record in a single slot, which
 * the next ordinary record that passes the filter writes out first. Until attach_dir opens the
 * file, lines wait in a bounded list; once the sink is marked closed, standard error alone gets
 * them.
 */
#include "davud/studio/logging.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/own_folder.h"
#include "davud/utf8/encode.h"

namespace davud_studio::logging {

namespace {

// The start of Unix time in 100-nanosecond units. filetime_now adds it and timestamp takes it
// away, so both must use the same value.
constexpr std::uint64_t unix_epoch_filetime = 116'444'736'000'000'000ULL;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Matches whole words, folding ASCII capitals only: "WARN" gives Warn, while "warning" gives
// nothing because its length differs.
std::optional<Level> level_word(std::string_view word) {
  static constexpr std::pair<std::string_view, Level> words[] = {
      {"off", Level::Off},   {"error", Level::Error}, {"warn", Level::Warn},
      {"info", Level::Info}, {"debug", Level::Debug}, {"trace", Level::Trace},
  };
  for (const auto& [name, level] : words) {
    if (name.size() != word.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      char c = word[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == name[i];
    }
    if (same) return level;
  }
  return std::nullopt;
}

// Each text is padded to five characters, so that what follows the level lines up from record to
// record.
std::string_view level_text(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN ";
    case Level::Info: return "INFO ";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    case Level::Off: break;
  }
  return "OFF  ";
}

// Length of the longest prefix of `piece` not above `room` that ends on a
// character boundary (a continuation byte never starts a character).
std::size_t boundary_prefix(std::string_view piece, std::size_t room) {
  if (piece.size() <= room) return piece.size();
  // The piece is longer than `room` here, so piece[n] can be read. With room 10 and a three-byte
  // character starting at byte 9, byte 10 is a continuation, n steps back to 9 and the whole
  // character is left out.
  std::size_t n = room;
  while (n > 0 && (static_cast<unsigned char>(piece[n]) & 0xC0) == 0x80) --n;
  return n;
}

std::string make_line(std::string_view stamp, Level level, std::string_view label,
                      std::string_view target, std::string_view message, bool ellipsis) {
  // One closing newline goes, as the line gets its own below; newlines inside the message stay.
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  std::string line;
  // The 20 covers the fixed parts: at most 16 bytes, with five for the level, three for the
  // ellipsis and eight for spaces, brackets, colon and newline.
  line.reserve(stamp.size() + label.size() + target.size() + message.size() + 20);
  line += stamp;
  line += ' ';
  line += level_text(level);
  line += " [";
  line += label;
  line += "] ";
  line += target;
  line += ": ";
  line += message;
  if (ellipsis) line += "\u2026";
  line += '\n';
  return line;
}

// Per thread, so set_audio_thread and set_thread_name act on the calling thread alone.
thread_local bool audio_thread_flag = false;
thread_local std::string thread_name;

// Made on first use, so a log call during static initialisation finds it ready. It starts at Off,
// which makes log return early until install has run.
std::atomic<Level>& facade_max_level() {
  static std::atomic<Level> level{Level::Off};
  return level;
}

std::atomic<AppLogger*>& facade_logger() {
  static std::atomic<AppLogger*> logger{nullptr};
  return logger;
}

}  // namespace

// Appends what fits into the fixed buffer without allocating, which the audio path relies on. A
// piece that does not fit ends at a character boundary and sets `cut`, from which the ellipsis
// comes.
template <std::size_t N>
void Bounded<N>::write_str(std::string_view piece) {
  const std::size_t room = N - static_cast<std::size_t>(len);
  const std::size_t take = boundary_prefix(piece, room);
  std::memcpy(bytes + len, piece.data(), take);
  len += take;
  if (take < piece.size()) cut = true;
}

template <std::size_t N>
void Bounded<N>::write_char(char32_t c) {
  write_str(davud_utf8::encode(c).view());
}

// The members are defined in this source, so other sources can link only the sizes instantiated
// here; a new size needs its own line.
template struct Bounded<96>;
template struct Bounded<480>;

// Reads comma-separated pieces: "warn,davud*=info" sets the default to Warn and adds a directive
// for davud*. A lone word that is no level becomes a target at Trace, a pair with an empty pattern
// or unknown level is dropped, and the last lone level wins.
Filter Filter::parse(std::string_view text) {
  Filter filter;
  while (true) {
    const auto comma = text.find(',');
    const std::string_view piece = trim(text.substr(0, comma));
    if (!piece.empty()) {
      const auto eq = piece.find('=');
      if (eq != std::string_view::npos) {
        const auto pattern = trim(piece.substr(0, eq));
        const auto level = level_word(trim(piece.substr(eq + 1)));
        if (!pattern.empty() && level) filter.directives.emplace_back(std::string(pattern), *level);
      } else if (const auto level = level_word(piece)) {
        filter.default_level = *level;
      } else {
        filter.directives.emplace_back(std::string(piece), Level::Trace);
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return filter;
}

// Without a star the pattern must end at a "::" or at the target's end: "davud_studio" matches
// "davud_studio::logging" but not "davud_studio2". With a star a plain prefix is enough.
bool matches(std::string_view pattern, std::string_view target) {
  if (!pattern.empty() && pattern.back() == '*') {
    pattern.remove_suffix(1);
    return target.starts_with(pattern);
  }
  if (!target.starts_with(pattern)) return false;
  return target.size() == pattern.size() || target.substr(pattern.size()).starts_with("::");
}

Level Filter::level_for(std::string_view target) const {
  const std::pair<std::string, Level>* best = nullptr;
  for (const auto& directive : directives) {
    if (!matches(directive.first, target)) continue;
    // The longest pattern wins, its star counted in the length; `>=` lets the later of two equally
    // long ones win.
    if (!best || directive.first.size() >= best->first.size()) best = &directive;
  }
  return best ? best->second : default_level;
}

// An upper bound over all targets, so that the free log function can refuse a record without
// looking at its target.
Level Filter::max_level() const {
  Level level = default_level;
  for (const auto& directive : directives) level = std::max(level, directive.second);
  return level;
}

std::uint64_t filetime_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec < 0) return unix_epoch_filetime;
  return unix_epoch_filetime + static_cast<std::uint64_t>(ts.tv_sec) * 10'000'000ULL +
         static_cast<std::uint64_t>(ts.tv_nsec) / 100;
}

// Times before 1970 show as its first moment. For 12'345'678 units past it, seconds is 1 and the
// remainder 2'345'678 gives 234 milliseconds, cut rather than rounded.
std::string timestamp(std::uint64_t filetime) {
  const std::uint64_t since_unix =
      filetime > unix_epoch_filetime ? filetime - unix_epoch_filetime : 0;
  const auto seconds = static_cast<std::time_t>(since_unix / 10'000'000ULL);
  const auto millis = static_cast<unsigned>((since_unix % 10'000'000ULL) / 10'000ULL);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", parts.tm_year + 1900, parts.tm_mon + 1,
                     parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
}

AppLogger::AppLogger(Filter filter) : filter_(std::move(filter)) {}

AppLogger::~AppLogger() { sink_.close_file(); }

bool AppLogger::enabled(Level level, std::string_view target) const {
  return level != Level::Off && level <= filter_.level_for(target);
}

void AppLogger::log(Level level, std::string_view target, std::string_view message) {
  // Must come first: the ordinary path below allocates, waits for locks and writes, which a
  // realtime thread cannot afford.
  if (on_audio_thread()) {
    log_from_audio(level, target, message);
    return;
  }
  if (!enabled(level, target)) return;
  report_audio_thread();
  // A record that quotes a huge input (a name of megabytes in a request)
  // keeps its beginning, so that no one record fills the log file.
  const std::size_t kept = boundary_prefix(message, max_message_bytes);
  emit(make_line(timestamp(filetime_now()), level, thread_label(), target, message.substr(0, kept),
                             kept < message.size()));
}

void AppLogger::log_from_audio(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level, target)) return;
  // Counted before the slot is tried, so that records which find it taken or locked still show up
  // in the lost count.
  audio_records_.fetch_add(1, std::memory_order_relaxed);
  // Never waits: if a reporting thread has the lock, this record is only counted.
  std::unique_lock lock(held_mutex_, std::try_to_lock);
  if (!lock.owns_lock() || held_full_) return;
  held_.level = level;
  held_.target.clear();
  held_.target.write_str(target);
  held_.message.clear();
  held_.message.write_str(message);
  held_.time = filetime_now();
  held_full_ = true;
}

void AppLogger::report_audio_thread() {
  if (audio_records_.load(std::memory_order_relaxed) == 0) return;
  // Copied out under the lock and formatted after it, so that the audio thread seldom finds the
  // slot locked.
  std::optional<Held> taken;
  {
    std::lock_guard lock(held_mutex_);
    if (held_full_) {
      taken = held_;
      held_full_ = false;
    }
  }
  const std::uint64_t seen = audio_records_.exchange(0);
  std::string text;
  if (taken) {
    text = make_line(timestamp(taken->time), taken->level, "audio", taken->target.view(),
                                 taken->message.view(), taken->message.cut);
  }
  // The held record is not lost: five seen with one held leaves four. The check for zero keeps the
  // subtraction from wrapping when another reporting thread has already taken the count.
  const std::uint64_t lost = taken ? (seen > 0 ? seen - 1 : 0) : seen;
  if (lost > 0) {
    text += make_line(
        timestamp(filetime_now()), Level::Warn, thread_label(), "davud_studio::logging",
        fmt::format("{} more log records from the realtime audio thread were not written (only the first is kept)",
                    lost),
        false);
  }
  // Goes to emit directly, which applies no filter, so the warning about lost records is written
  // whatever the filter says of its target.
  if (!text.empty()) emit(text);
}

void AppLogger::emit(std::string_view text) {
  // Standard error that refuses a record has nowhere to tell it.
  davud_anchored::write_all(STDERR_FILENO, text);
  std::lock_guard lock(sink_mutex_);
  if (sink_.fd >= 0 && !sink_.closed) {
    sink_.append(text);
  } else if (!sink_.closed) {
    if (sink_.pending.size() >= max_pending_lines) {
      // Stops at the largest value instead of wrapping to zero, which would hide the loss from
      // attach_dir.
      if (sink_.dropped != UINT64_MAX) ++sink_.dropped;
    } else {
      sink_.pending.emplace_back(text);
    }
  }
}

void AppLogger::Sink::close_file() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Call with sink_mutex_ held, as emit and attach_dir do. Once closed, it ignores further text.
void AppLogger::Sink::append(std::string_view text) {
  if (closed || fd < 0) return;
  std::string notice;
  // Compared by subtraction so that no sum can overflow; the first test keeps `limit - written`
  // from wrapping. With 990 of 1000 bytes written, a 10-byte line fits and an 11-byte one is
  // replaced by the notice.
  if (written > limit || text.size() > limit - written) {
    closed = true;
    notice = fmt::format("log file reached {} bytes; later records go to standard error only\n", limit);
    text = notice;
  } else {
    written += text.size();
  }
  if (davud_anchored::write_all(fd, text)) closed = true;
  if (closed) close_file();
}

// Gives up the file for good: waiting lines are discarded, and a later attach_dir leaves its new
// file unused.
void AppLogger::no_file() {
  std::lock_guard lock(sink_mutex_);
  sink_.close_file();
  sink_.pending.clear();
  sink_.dropped = 0;
  sink_.closed = true;
}

std::expected<std::filesystem::path, std::string> AppLogger::attach_dir(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  // Takes sink_mutex_ through no_file, so it may be used only before the lock further down is
  // taken; after it, the thread would block on itself.
  auto fail = [&](std::string text) -> std::expected<fs::path, std::string> {
    no_file();
    return std::unexpected(std::move(text));
  };
  auto system_fail = [&](int error) { return fail(fmt::format("{}: {}", dir.string(), std::strerror(error))); };
  // The logs folder is the program's own; the rotation and the new file stay
  // inside it, and the log file itself is never opened through a link.
  auto folder = davud_anchored::own_folder(dir);
  if (!folder) return fail(fmt::format("{}: {}", dir.string(), folder.error()));
  const fs::path current = dir / "davud-studio.log";
  // The older file moves first; the other way round, the current log would overwrite the .1 file
  // before that became .2. A missing file is normal at early starts.
  for (const auto& [from, to] : {std::pair{"davud-studio.1.log", "davud-studio.2.log"},
                                 std::pair{"davud-studio.log", "davud-studio.1.log"}}) {
    if (::renameat(folder->fd(), from, folder->fd(), to) != 0 && errno != ENOENT) return system_fail(errno);
  }
  const int fd = ::openat(folder->fd(), "davud-studio.log", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return system_fail(errno);

  std::lock_guard lock(sink_mutex_);
  if (sink_.closed) {
    // Given up earlier: the file stays empty and unused.
    ::close(fd);
    return current;
  }
  sink_.close_file();
  sink_.fd = fd;
  // Written under the lock, so that the waiting lines precede any new record in the file.
  for (const auto& line : sink_.pending) sink_.append(line);
  sink_.pending.clear();
  if (sink_.dropped != 0) {
    sink_.append(fmt::format("{} earlier log lines were dropped before the log file was opened\n", sink_.dropped));
    sink_.dropped = 0;
  }
  return current;
}

// Only the call that makes the logger gets it back; later calls get null and their filter text is
// ignored.
AppLogger* install(std::optional<std::string_view> filter_text) {
  static std::once_flag once;
  AppLogger* made = nullptr;
  std::call_once(once, [&] {
    // Never destroyed: records may come from any thread until the process ends.
    made = new AppLogger(Filter::parse(filter_text.value_or("warn,davud*=info")));
    facade_max_level().store(made->filter().max_level());
    facade_logger().store(made);
  });
  if (made) bridge_library_logs();
  return made;
}

AppLogger* installed() { return facade_logger().load(); }

// Costs one relaxed load for a refused record. Passing here is not enough: the logger still checks
// the level for the target.
void log(Level level, std::string_view target, std::string_view message) {
  if (level == Level::Off || level > facade_max_level().load(std::memory_order_relaxed)) return;
  if (AppLogger* logger = facade_logger().load()) logger->log(level, target, message);
}

void set_audio_thread(bool on) { audio_thread_flag = on; }
bool on_audio_thread() { return audio_thread_flag; }

void set_thread_name(std::string_view name) {
  thread_name = std::string(name);
  // The OS keeps at most 15 bytes of a thread name.
  pthread_setname_np(pthread_self(), std::string(name.substr(0, 15)).c_str());
}

std::string thread_label() {
  if (!thread_name.empty()) return thread_name;
  // On Linux the first thread's id equals the process id.
  if (::gettid() == ::getpid()) return "main";
  return "?";
}

}  // namespace davud_studio::logging
