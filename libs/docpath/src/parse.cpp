/*
 * Splits a path text into a root and a list of component names. `parse` picks the root from the
 * leading characters and hands the remainder to `comps`, `verbatim_comps` or `parse_share`; with
 * `strict`, names pass through `screen`, and the first refused one ends the whole parse with its
 * reason. Nothing is folded here: `comps` leaves "." and ".." in the list for the resolver.
 */
#include <algorithm>

#include "davud/docpath/resolve.h"

namespace davud_docpath {

namespace {

bool ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Folds ASCII letters only; other bytes must match exactly.
bool iequal(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

// The position of the first separator at or after `from`, or npos.
std::size_t next_sep(std::string_view text, std::size_t from) noexcept {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (is_sep(text[i])) return i;
  }
  return std::string_view::npos;
}

// The device test comes first because it looks past a colon: "CON:" is refused as Device, while
// "a:b" is Invalid.
Result<void> screen(std::string_view name, bool strict) {
  if (!strict) return {};
  if (is_dos_device(name)) return std::unexpected(Refused::Device);
  if (is_dot_name(name) || has_refused_colon(name)) return std::unexpected(Refused::Invalid);
  return {};
}

}  // namespace

bool is_dos_device(std::string_view name) noexcept {
  // npos is the largest value, so min picks whichever mark comes first, or the whole name when
  // there is neither. "lpt1 .wav" gives "lpt1 ", then "lpt1" once the space is trimmed, which is a
  // device.
  std::string_view stem = name.substr(0, std::min(name.find('.'), name.find(':')));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (std::string_view reserved : {"AUX", "CON", "NUL", "PRN", "CONIN$", "CONOUT$"}) {
    if (iequal(stem, reserved)) return true;
  }
  // "COM" alone is an ordinary name, and so is "COM10": its tail "10" is neither one digit nor a
  // superscript.
  if (stem.size() < 4 || !(iequal(stem.substr(0, 3), "COM") || iequal(stem.substr(0, 3), "LPT"))) return false;
  const std::string_view digit = stem.substr(3);
  if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
  // Superscript one, two and three in UTF-8.
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

bool is_dot_name(std::string_view name) noexcept {
  if (name.empty() || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return c == '.' || c == ' '; });
}

// A drive's own colon never gets here, as `parse` has taken it off before the components are
// split.
bool has_refused_colon(std::string_view name) noexcept { return name.find(':') != std::string_view::npos; }

std::vector<std::string> folder(const std::vector<std::string>& components) {
  if (components.empty()) return {};
  return {components.begin(), components.end() - 1};
}

Result<std::vector<std::string>> comps(std::string_view text, bool strict) {
  std::vector<std::string> out;
  std::size_t at = 0;
  // Runs once more when `at` equals the size, so an empty last piece is seen and dropped; `end +
  // 1` then passes the size and ends the loop. "a//b/" gives "a" and "b".
  while (at <= text.size()) {
    const std::size_t end = std::min(next_sep(text, at), text.size());
    const std::string_view piece = text.substr(at, end - at);
    if (!piece.empty()) {
      // The dot names skip the screen because they are steps, not file names.
      if (piece != "." && piece != "..") {
        if (auto ok = screen(piece, strict); !ok) return std::unexpected(ok.error());
      }
      out.emplace_back(piece);
    }
    at = end + 1;
  }
  return out;
}

// In the verbatim form only the backslash separates and dots are not steps, so "/", "." and ".."
// inside it are refused instead of being interpreted.
Result<std::vector<std::string>> verbatim_comps(std::string_view text, bool strict) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t slash = text.find('\\', at);
    const std::size_t end = slash == std::string_view::npos ? text.size() : slash;
    const std::string_view piece = text.substr(at, end - at);
    const bool last = end == text.size();
    if (piece.empty()) {
      // One trailing backslash, or no text at all, is accepted; an empty name in the middle, as in
      // "a\\b" written with two backslashes, is not.
      if (!last) return std::unexpected(Refused::Invalid);
    } else {
      if (piece == "." || piece == ".." || piece.find('/') != std::string_view::npos) {
        return std::unexpected(Refused::Invalid);
      }
      if (auto ok = screen(piece, strict); !ok) return std::unexpected(ok.error());
      out.emplace_back(piece);
    }
    at = end + 1;
  }
  return out;
}

// Takes the text after the leading separators or the UNC prefix: "nas\audio\a\b.wav" gives server
// "nas", share "audio" and the components "a" and "b.wav". The server and share names are not
// screened.
Result<Parsed> parse_share(std::string_view text, bool verbatim, bool strict) {
  const auto sep_at = [&](std::size_t from) {
    return verbatim ? text.find('\\', from) : next_sep(text, from);
  };
  const std::size_t server_end = std::min(sep_at(0), text.size());
  const std::string_view server = text.substr(0, server_end);
  std::string_view share;
  std::string_view rest;
  if (server_end < text.size()) {
    const std::size_t share_end = std::min(sep_at(server_end + 1), text.size());
    share = text.substr(server_end + 1, share_end - server_end - 1);
    if (share_end < text.size()) rest = text.substr(share_end + 1);
  }
  // An incomplete share such as "\\nas" still points at another machine, hence this reason and not
  // Invalid.
  if (server.empty() || share.empty()) return std::unexpected(Refused::OtherComputer);
  auto parts = verbatim ? verbatim_comps(rest, strict) : comps(rest, strict);
  if (!parts) return std::unexpected(parts.error());
  Parsed out;
  out.root.kind = Root::Kind::Share;
  out.root.server = std::string(server);
  out.root.share = std::string(share);
  out.root.verbatim = verbatim;
  out.components = std::move(*parts);
  return out;
}

// The order of the tests matters: two leading separators must be looked at before one, or a share
// would be read as a rooted path, and the drive test must come before the relative fallback.
Result<Parsed> parse(std::string_view text, bool strict) {
  using Kind = Root::Kind;
  const auto with = [&](Root root, std::string_view rest) -> Result<Parsed> {
    auto parts = comps(rest, strict);
    if (!parts) return std::unexpected(parts.error());
    return Parsed{std::move(root), std::move(*parts)};
  };
  if (text.empty()) return Parsed{};
  if (text.size() >= 2 && is_sep(text[0]) && is_sep(text[1])) {
    const std::string_view after = text.substr(2);
    const std::size_t first_end = std::min(next_sep(after, 0), after.size());
    const std::string_view first = after.substr(0, first_end);
    // Any first name other than "?" or "." is a server.
    if (first != "?" && first != ".") return parse_share(after, false, strict);
    if (text.starts_with("\\\\?\\")) {
      const std::string_view body = text.substr(4);
      const std::size_t slash = body.find('\\');
      const std::string_view head = body.substr(0, slash);
      // A verbatim head needs a backslash after it: "\\?\D:\a.wav" is a VerbatimDrive, but
      // "\\?\D:" falls through to Device, like any head other than a drive or UNC.
      if (slash != std::string_view::npos) {
        const std::string_view remainder = body.substr(slash + 1);
        if (head.size() == 2 && ascii_letter(head[0]) && head[1] == ':') {
          auto parts = verbatim_comps(remainder, strict);
          if (!parts) return std::unexpected(parts.error());
          return Parsed{Root{Kind::VerbatimDrive, head[0], {}, {}, false}, std::move(*parts)};
        }
        if (iequal(head, "UNC")) return parse_share(remainder, true, strict);
      }
      return std::unexpected(Refused::Device);
    }
    // Reached by "\\.\" and by the "?" prefix written with forward slashes. Of these only UNC
    // followed by a separator is read on, as a plain share: "//?/UNC/nas/audio/x" has server
    // "nas".
    if (first_end < after.size()) {
      const std::size_t second_start = first_end + 1;
      const std::size_t second_end = std::min(next_sep(after, second_start), after.size());
      if (iequal(after.substr(second_start, second_end - second_start), "UNC") &&
          second_end < after.size()) {
        return parse_share(after.substr(second_end + 1), false, strict);
      }
    }
    return std::unexpected(Refused::Device);
  }
  if (is_sep(text[0])) {
    const std::string_view after = text.substr(1);
    if (after.starts_with("??") && (after.size() == 2 || is_sep(after[2]))) return std::unexpected(Refused::Device);
    return with(Root{Kind::RootDir, 0, {}, {}, false}, after);
  }
  if (text.size() >= 2 && ascii_letter(text[0]) && text[1] == ':') {
    // "C:\a" is a full drive path, whereas "C:a" and "C:" depend on a current folder of that drive
    // and become DriveRelative.
    if (text.size() >= 3 && is_sep(text[2])) return with(Root{Kind::Drive, text[0], {}, {}, false}, text.substr(3));
    return with(Root{Kind::DriveRelative, text[0], {}, {}, false}, text.substr(2));
  }
  return with(Root{}, text);
}

}  // namespace davud_docpath
