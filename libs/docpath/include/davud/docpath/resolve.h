#pragma once
// Turning the source paths stored in a session file into one local path.
//
// A stored text may come from this system or from the program on another
// system, so both separators ("/" and "\") split it, Windows forms (drive
// letters, shares, device namespaces, file URLs) are recognised, and every
// form that would reach another computer, a device or a web link is refused.
// On this platform a path is absolute when it starts at "/": a stored drive
// path or share names a disk of another computer and is refused as such, and
// nothing resolves below /dev, /proc or /sys. Pure text functions: nothing
// here touches the file system.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace davud_docpath {

enum class Refused : std::uint8_t {
  OtherComputer,  // "the path is on another computer"
  Device,         // "the path names a device, not a file"
  NotAFilePath,   // "the link is not a file path"
  Invalid,        // "the path is not valid"
};

std::string_view display(Refused reason) noexcept;

// The root of a parsed path.
struct Root {
  enum class Kind : std::uint8_t { Relative, RootDir, DriveRelative, Drive, VerbatimDrive, Share };
  Kind kind = Kind::Relative;
  char letter = 0;      // DriveRelative, Drive, VerbatimDrive: as written
  std::string server;   // Share
  std::string share;    // Share
  bool verbatim = false;  // Share written \\?\UNC\...

  friend bool operator==(const Root&, const Root&) = default;
};

struct Parsed {
  Root root;
  std::vector<std::string> components;

  friend bool operator==(const Parsed&, const Parsed&) = default;
};

template <class T>
using Result = std::expected<T, Refused>;

// "/" and "\" both separate (outside verbatim forms).
constexpr bool is_sep(char c) noexcept { return c == '/' || c == '\\'; }

// Reads a path text by its leading characters. With `strict`, component
// names are screened too (stored texts are parsed strict, the base is not).
Result<Parsed> parse(std::string_view text, bool strict);
Result<Parsed> parse_share(std::string_view text, bool verbatim, bool strict);
Result<std::vector<std::string>> comps(std::string_view text, bool strict);
Result<std::vector<std::string>> verbatim_comps(std::string_view text, bool strict);

// AUX, CON, NUL, PRN, CONIN$, CONOUT$, COM0-9 and LPT0-9 (with the
// superscript digits), before any "." or ":" and trailing spaces.
bool is_dos_device(std::string_view name) noexcept;
// A name of dots and spaces only, other than "." and "..".
bool is_dot_name(std::string_view name) noexcept;
bool has_refused_colon(std::string_view name) noexcept;
// A file's folder: its components without the last.
std::vector<std::string> folder(const std::vector<std::string>& components);
// "%XX" runs decoded as UTF-8, or byte by byte as Windows-1252 when not UTF-8.
std::string percent_decode(std::string_view text);

// The stored text resolved against `base` (the session file's own path on
// this platform, or none): a local path text, or the reason for refusing it.
Result<std::string> resolve(std::string_view stored, const std::optional<std::string>& base);
// resolve, refusing any result that is not absolute.
Result<std::string> resolve_absolute(std::string_view stored, const std::optional<std::string>& base);
// For a base that is not valid UTF-8: the stored relative text joined to the
// base's own folder bytes, checked against the lossy text resolution.
Result<std::string> resolve_native(std::string_view stored, std::string_view base);

}  // namespace davud_docpath
