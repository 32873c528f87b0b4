#pragma once
// Environment switches and the settings folder the process runs with.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace davud_studio {

// Looks one environment variable up; nullopt when it is not set. The value is
// the raw bytes (not necessarily UTF-8).
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
EnvLookup process_env();

namespace switch_ {

// The value of an on/off switch; unset or unreadable is held as nullopt.
enum class Switch : std::uint8_t { On, Off };

// "1/on/yes/true" and "0/off/no/false" in any ASCII case, blanks around
// ignored; anything else warns (naming the variable) and gives nullopt.
std::optional<Switch> parse(std::string_view name, std::optional<std::string_view> value);

inline bool is_on(std::optional<Switch> s) { return s == Switch::On; }

}  // namespace switch_

namespace env {

inline constexpr std::string_view log_filter_var = "DAVUD_LOG";
inline constexpr std::string_view cache_limit_var = "DAVUD_CACHE_LIMIT";

// A size in bytes, with K, M, G or T (any case) for binary multiples, blanks
// around ignored; anything else (or a size past 2^64) warns, naming the
// variable, and gives nullopt.
std::optional<std::uint64_t> parse_size(std::string_view name, std::optional<std::string_view> value);

struct Env {
  std::optional<std::filesystem::path> config_dir;  // none: no settings folder
  std::optional<std::filesystem::path> cache_dir;   // decoded audio; none: kept in memory
  std::optional<std::uint64_t> cache_limit;         // bytes the caches may take; none: a tenth of their disk
  std::optional<switch_::Switch> no_prefs;
  std::optional<switch_::Switch> no_system_fonts;

  bool prefs_on() const { return !switch_::is_on(no_prefs); }

  // The settings folder as the settings rules choose it, then the switches.
  static Env read();
  // The same from any lookup and executable path (for tests).
  static Env read_with(const EnvLookup& lookup, const std::optional<std::filesystem::path>& executable);
  // The switches only; `config_dir` stays empty.
  static Env from_lookup(const EnvLookup& lookup);
};

// The log filter text: present when set, valid UTF-8 and not blank; the
// untrimmed value.
std::optional<std::string> log_filter(const EnvLookup& lookup);

// The environment listing shown under the command-line help.
std::string help();

}  // namespace env

// The running program's own path, when it can be found.
std::optional<std::filesystem::path> executable_path();

}  // namespace davud_studio
