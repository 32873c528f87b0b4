/*
 * Turns environment variables into typed settings and writes the help text about them. Each read
 * goes through an EnvLookup, so the parsing works the same on any source; process_env supplies the
 * real environment. Env::read passes that lookup and the executable's path to read_with, which
 * adds the two folders to what from_lookup parsed. A switch or size that is unset, blank or
 * malformed becomes an empty optional, and only the malformed one logs a warning.
 */
#include "davud/studio/env.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <system_error>

#include "davud/studio/config.h"
#include "davud/studio/logging.h"
#include "davud/studio/text.h"

namespace davud_studio {

// The name is copied into a string because getenv needs a terminating null, which a string_view
// does not promise. The value is copied out too, so it outlives later changes to the environment.
EnvLookup process_env() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

namespace switch_ {

// An empty result leaves the default to the caller. Case is folded for ASCII letters only,
// whatever the locale: " Yes " is trimmed and lowered to "yes", giving On.
std::optional<Switch> parse(std::string_view name, std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  const std::string_view trimmed = text::trim(*value);
  if (trimmed.empty()) return std::nullopt;
  std::string lower(trimmed);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "1" || lower == "on" || lower == "yes" || lower == "true") return Switch::On;
  if (lower == "0" || lower == "off" || lower == "no" || lower == "false") return Switch::Off;
  logging::warn("davud_studio::switch",
                std::string(name) + "=" + text::quoted(*value) +
                    " is not 1/on/true/yes or 0/off/false/no; using the default");
  return std::nullopt;
}

}  // namespace switch_

namespace env {

namespace {

std::optional<switch_::Switch> read_switch(const EnvLookup& lookup, std::string_view name) {
  const auto raw = lookup(name);
  if (!raw) return std::nullopt;
  // The converted text is a temporary that lives until parse returns, which is enough because
  // parse returns a plain value and no view of it.
  return switch_::parse(name, text::to_utf8_lossy(*raw));
}

}  // namespace

// "20G" reads as 20 with unit "G", shift 30, giving 21474836480. "1.5G" and "20GB" are refused,
// since what follows the digits must be empty or one known letter.
std::optional<std::uint64_t> parse_size(std::string_view name, std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  const std::string_view trimmed = text::trim(*value);
  if (trimmed.empty()) return std::nullopt;
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number);
  const std::string_view unit(end, static_cast<std::size_t>(trimmed.data() + trimmed.size() - end));
  // Stays -1 unless both the digits and the unit are accepted, so a number too large for 64 bits
  // ends in the same warning as a bad unit.
  int shift = -1;
  if (error == std::errc() && end != trimmed.data()) {
    if (unit.empty()) shift = 0;
    else if (unit.size() == 1) {
      switch (unit[0]) {
        case 'k': case 'K': shift = 10; break;
        case 'm': case 'M': shift = 20; break;
        case 'g': case 'G': shift = 30; break;
        case 't': case 'T': shift = 40; break;
        default: break;
      }
    }
  }
  // Checked before shifting, as high bits would be lost silently: with T the limit is 16777215, so
  // 16777216T is refused.
  if (shift < 0 || (shift > 0 && number > (~std::uint64_t{0} >> shift))) {
    logging::warn("davud_studio::env", std::string(name) + "=" + text::quoted(*value) +
                                           " is not a size such as 4000000000 or 20G; using the default");
    return std::nullopt;
  }
  return number << shift;
}

Env Env::from_lookup(const EnvLookup& lookup) {
  Env env;
  env.no_prefs = read_switch(lookup, "DAVUD_NO_PREFS");
  env.no_system_fonts = read_switch(lookup, "DAVUD_NO_SYSTEM_FONTS");
  if (const auto raw = lookup(cache_limit_var)) env.cache_limit = parse_size(cache_limit_var, text::to_utf8_lossy(*raw));
  return env;
}

Env Env::read_with(const EnvLookup& lookup, const std::optional<std::filesystem::path>& executable) {
  auto dir = config::settings_dir(lookup, executable);
  Env env = from_lookup(lookup);
  env.config_dir = std::move(dir);
  env.cache_dir = config::decoded_cache_dir(lookup);
  return env;
}

Env Env::read() { return read_with(process_env(), executable_path()); }

// Blankness is judged on the trimmed text, but the value is returned untrimmed. Invalid UTF-8
// counts as unset, without a warning.
std::optional<std::string> log_filter(const EnvLookup& lookup) {
  auto value = lookup(log_filter_var);
  if (!value || !text::is_valid_utf8(*value) || text::trim(*value).empty()) return std::nullopt;
  return value;
}

std::string help() {
  struct Row {
    std::string_view name;
    std::string_view text;
  };
  static constexpr Row rows[] = {
      {"DAVUD_CONTROL_PORT", "The --control fallback: a port or host:port, ignored for another host"},
      {"DAVUD_CONFIG_DIR",
       "The settings folder (ui.json, Autosave, Presets, logs); empty: none (unlike the others, where empty "
       "counts as unset)"},
      {"DAVUD_NO_PREFS", "1 doesn't read or write preferences and logs to stderr only; 0 or unset is off"},
      {"DAVUD_NO_SYSTEM_FONTS", "1 uses the built-in fonts only; 0 or unset is off"},
      {"DAVUD_WAYLAND", "Linux: 1 keeps the native Wayland backend instead of XWayland; 0 or unset is off"},
      {cache_limit_var,
       "The disk space the decoded-audio caches may take, such as 20G (K, M, G, T: binary multiples); unset: a "
       "tenth of their disk"},
      {log_filter_var, "The log filter, as comma-separated directives such as `debug` or `warn,davud_mix=trace`"},
  };
  // The longest name sets the column, so the padding subtraction below cannot wrap under zero.
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.name.size());
  std::string out = "Environment:\n";
  for (const auto& row : rows) {
    out += "  ";
    out += row.name;
    out.append(width - row.name.size(), ' ');
    out += "  ";
    out += row.text;
    out += '\n';
  }
  out +=
      "  The on/off variables take 1/on/true/yes or 0/off/false/no, in any case; any other value is\n"
      "  ignored with a warning in the log.\n";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace env

}  // namespace davud_studio
