#pragma once
// The process logger: one line per record to standard error and to
// "davud-studio.log" in the settings folder's "logs" folder (two older runs
// kept as davud-studio.1.log and davud-studio.2.log). Records logged on the
// real-time audio thread never block or allocate: the first one between two
// reports is kept in a fixed slot, the others are only counted.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace davud_studio::logging {

enum class Level : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// Which levels each target may log, from a text such as "warn,davud*=info".
struct Filter {
  Level default_level = Level::Error;
  std::vector<std::pair<std::string, Level>> directives;

  static Filter parse(std::string_view text);
  Level level_for(std::string_view target) const;  // allocates nothing
  Level max_level() const;
};

// "davud*" matches every target starting with "davud"; "davud_mix" matches
// "davud_mix" and "davud_mix::strip" only.
bool matches(std::string_view pattern, std::string_view target);

// 100-nanosecond intervals since 1601-01-01 UTC.
std::uint64_t filetime_now();
// "2025-03-04T09:15:02.481Z"; times before 1970 print as the epoch.
std::string timestamp(std::uint64_t filetime);

// Fixed storage for text that is cut at a character boundary when full.
template <std::size_t N>
struct Bounded {
  char bytes[N];
  std::uint64_t len = 0;
  bool cut = false;

  void clear() { len = 0; cut = false; }
  std::string_view view() const { return {bytes, static_cast<std::size_t>(len)}; }
  void write_str(std::string_view piece);
  void write_char(char32_t c);
};

struct Held {
  Level level = Level::Error;
  Bounded<96> target;
  Bounded<480> message;
  std::uint64_t time = 0;
};

inline constexpr std::uint64_t log_file_limit = 16'777'216;
// The longest message of a record off the audio thread; a longer one is cut
// at a character boundary and marked with an ellipsis.
inline constexpr std::size_t max_message_bytes = 65'536;
inline constexpr std::size_t max_pending_lines = 512;

class AppLogger {
public:
  explicit AppLogger(Filter filter);
  ~AppLogger();
  AppLogger(const AppLogger&) = delete;
  AppLogger& operator=(const AppLogger&) = delete;

  bool enabled(Level level, std::string_view target) const;
  void log(Level level, std::string_view target, std::string_view message);
  void flush() {}

  // Creates `dir`, rotates the older runs and opens the file; returns its path
  // or "<dir>: <system error>" (the file is then given up for good).
  std::expected<std::filesystem::path, std::string> attach_dir(const std::filesystem::path& dir);
  void no_file();
  // Writes out the held audio-thread record and the count of lost ones.
  void report_audio_thread();

  const Filter& filter() const { return filter_; }

private:
  struct Sink {
    int fd = -1;
    std::vector<std::string> pending;
    std::uint64_t dropped = 0;
    std::uint64_t written = 0;
    std::uint64_t limit = log_file_limit;
    bool closed = false;
    void append(std::string_view text);
    void close_file();
  };

  void log_from_audio(Level level, std::string_view target, std::string_view message);
  void emit(std::string_view text);

  Filter filter_;
  std::mutex sink_mutex_;
  Sink sink_;
  std::atomic<std::uint64_t> audio_records_{0};
  std::mutex held_mutex_;
  bool held_full_ = false;
  Held held_;
};

// The process's one logger: created by the first call, which returns it; a
// later call changes nothing and returns nullptr. Without a filter text,
// "warn,davud*=info".
AppLogger* install(std::optional<std::string_view> filter_text);
AppLogger* installed();

// Sends the libraries' spdlog records ("[target] text") through this logger.
void bridge_library_logs();

// The facade every part of the program logs through; records above the
// filter's highest level are dropped before the logger sees them.
void log(Level level, std::string_view target, std::string_view message);
inline void warn(std::string_view target, std::string_view message) { log(Level::Warn, target, message); }
inline void info(std::string_view target, std::string_view message) { log(Level::Info, target, message); }
inline void error(std::string_view target, std::string_view message) { log(Level::Error, target, message); }

// Thread identity used in the lines and to pick the audio-thread path.
void set_audio_thread(bool on);
bool on_audio_thread();
void set_thread_name(std::string_view name);  // kept per thread, also given to the OS
std::string thread_label();                   // name, else "main", else "?"

}  // namespace davud_studio::logging
