#pragma once
// The program's only way to read from the network: a small HTTPS text
// document fetched by the system's curl in a child process (argv, no shell).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace davud_studio::net {

inline constexpr std::size_t body_limit = 65'536;
inline constexpr std::string_view user_agent = "DAVUD-STUDIO/1.2.32";

// 9 to 300 bytes, "https://" exactly, a host not starting with ".", "-" or
// "/", and only ASCII letters, digits and . _ ~ : / ? # & = % + -
bool url_allowed(std::string_view url);

// curl's arguments for one URL (the URL last, after "--").
std::vector<std::string> arguments(std::string_view url);

// The program of that name in /usr/bin when it is a regular file; the
// search path is never used.
std::optional<std::filesystem::path> tool(std::string_view name);

// The body as UTF-8 text, or nothing on any failure (refused URL, no curl,
// curl failing, more than 64 KiB, not UTF-8). Blocks until curl has ended.
std::optional<std::string> read_text(std::string_view url);
// The same with the fetch program given (tests use a stand-in).
std::optional<std::string> read_text_with(const std::filesystem::path& program, std::string_view url);

}  // namespace davud_studio::net

namespace davud_studio::system_panel {

struct Panel {
  std::filesystem::path program;
  std::vector<std::string> arguments;
};

// The system's sound settings: on Linux the PulseAudio volume control.
Panel panel();
// True when the panel program exists now; the UI leaves the entry out otherwise.
bool available();
// Starts the panel without waiting for it; false when it is missing or does not start.
bool open();
// Starts any program with the arguments, detached, standard streams on /dev/null.
bool start_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace davud_studio::system_panel
