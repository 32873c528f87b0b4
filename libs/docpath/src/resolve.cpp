/*
 * Turns a stored path text and an optional base path into one path text. `combine` does the main
 * work: it converts file URLs, refuses links, parses, joins to the base's folder and folds the
 * dots; `text_form` writes the result out, after `absolute_here` where a local absolute path is
 * required. A base that is not valid UTF-8 takes a second route, `resolve_native`, which uses the
 * text result as a check and builds the answer from the base's own bytes.
 */
#include <algorithm>

#include "davud/docpath/resolve.h"

namespace davud_docpath {

namespace {

using Kind = Root::Kind;

bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept {
  const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return up(x) == up(y); });
}

// Picks the route in `resolve` and `resolve_absolute`, and tests single bytes in `resolve_native`.
// Truncated, overlong and surrogate sequences all count as invalid.
bool valid_utf8_view(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if ((length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
        code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// Control characters (C0, DEL, C1) and the look-alike slashes.
bool has_forbidden_char(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    const std::string_view rest = text.substr(i);
    // C1 controls are two bytes in UTF-8, so they need this look at the next byte; a lone byte
    // comparison would miss them.
    if (byte == 0xC2 && rest.size() >= 2) {
      const auto next = static_cast<unsigned char>(rest[1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
    for (std::string_view slash : {"\xE2\x88\x95", "\xE2\xA7\xB5", "\xEF\xBC\x8F", "\xEF\xBC\xBC"}) {
      if (rest.starts_with(slash)) return true;
    }
  }
  return false;
}

// The path text of a "file:" URL.
Result<std::string> from_file_url(std::string_view url) {
  std::string_view body = url.substr(5);
  // The query and fragment are cut before decoding, so an encoded "%23" survives as "#" in the
  // file name.
  body = body.substr(0, std::min(body.find('?'), body.find('#')));
  const std::string decoded = percent_decode(body);
  // The check on the stored text saw only the escapes; "%00" turns into a control character here
  // and has to be caught again.
  if (decoded.empty() || has_forbidden_char(decoded)) return std::unexpected(Refused::Invalid);
  std::string_view use = decoded;
  if (decoded.size() >= 2 && is_sep(decoded[0]) && is_sep(decoded[1])) {
    const std::string_view after = std::string_view(decoded).substr(2);
    std::size_t host_end = 0;
    while (host_end < after.size() && !is_sep(after[host_end])) ++host_end;
    const std::string_view host = after.substr(0, host_end);
    const std::string_view rest = after.substr(host_end);
    if (host.size() == 2 && is_ascii_letter(host[0]) && (host[1] == ':' || host[1] == '|')) {
      return std::string(1, host[0]) + ":" + std::string(rest);
    }
    if (!host.empty() && !equal_ignoring_case(host, "localhost")) return std::unexpected(Refused::OtherComputer);
    use = host.empty() ? after : rest;
    if (use.empty()) return std::unexpected(Refused::Invalid);
  }
  // Drops the separator before a drive, so "/C:/a.wav" becomes "C:/a.wav" and parses as a drive.
  // "/C:a" is left alone, and its colon is refused later by the strict parse.
  if (use.size() >= 3 && is_sep(use[0]) && is_ascii_letter(use[1]) && (use[2] == ':' || use[2] == '|') &&
      (use.size() == 3 || is_sep(use[3]))) {
    return std::string(1, use[1]) + ":" + std::string(use.substr(3));
  }
  return std::string(use);
}

// "scheme:" at the start (two or more characters before the ":").
std::optional<std::string_view> scheme_of(std::string_view text) noexcept {
  const std::size_t colon = text.find(':');
  // A colon at index 1 is a drive letter's, so "C:\a" has no scheme.
  if (colon == std::string_view::npos || colon < 2 || !is_ascii_letter(text[0])) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    if (!(is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return std::nullopt;
  }
  return text.substr(0, colon);
}

// The base, a path of this platform: "/" separates, a leading "/" is the root.
Parsed parse_native(std::string_view base) {
  Parsed out;
  // The base's root is only ever Relative or RootDir here: a backslash or a drive letter in it is
  // part of an ordinary name, as on any POSIX system. Its names are not screened.
  if (!base.empty() && base[0] == '/') out.root.kind = Kind::RootDir;
  std::size_t at = 0;
  while (at <= base.size()) {
    const std::size_t end = std::min(base.find('/', at), base.size());
    if (end > at) out.components.emplace_back(base.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, char separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

std::string text_form(const Root& root, const std::vector<std::string>& parts) {
  switch (root.kind) {
    // An empty relative result is written as "." so that the text is never empty; an empty rooted
    // one comes out as "/".
    case Kind::Relative: return parts.empty() ? std::string(".") : join(parts, '/');
    case Kind::RootDir: return std::string(1, '/').append(join(parts, '/'));
    case Kind::DriveRelative: return std::string(1, root.letter) + ":" + join(parts, '\\');
    case Kind::Drive: return std::string(1, root.letter) + ":\\" + join(parts, '\\');
    case Kind::VerbatimDrive: return "\\\\?\\" + std::string(1, root.letter) + ":\\" + join(parts, '\\');
    case Kind::Share:
      return (root.verbatim ? "\\\\?\\UNC\\" : "\\\\") + root.server + "\\" + root.share + "\\" + join(parts, '\\');
  }
  return {};
}

// Folds "." and ".." over the components of a path with root `kind`.
Result<std::vector<std::string>> fold_dots(Kind kind, const std::vector<std::string>& parts) {
  std::vector<std::string> kept;
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      // A kept ".." cannot be cancelled by the next one. For a relative root, "a", "..", "..", "b"
      // folds to "..", "b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        continue;
      }
      if (kind == Kind::Relative || kind == Kind::DriveRelative) {
        kept.push_back(part);
        continue;
      }
      // Climbing above a fixed root is an error and is not clamped to the root: "/../x" is
      // refused.
      return std::unexpected(Refused::Invalid);
    }
    kept.push_back(part);
  }
  return kept;
}

struct Resolved {
  Root root;
  std::vector<std::string> parts;
};

// Everything after the first two checks works on `path_text`, so a converted file URL passes the
// same scheme test and strict parse as a plain path. Without a base, a relative text stays
// relative.
Result<Resolved> combine(std::string_view stored, const std::optional<Parsed>& base) {
  if (stored.empty()) return std::unexpected(Refused::Invalid);
  if (has_forbidden_char(stored)) return std::unexpected(Refused::Invalid);
  std::string path_text(stored);
  if (stored.size() >= 5 && equal_ignoring_case(stored.substr(0, 5), "file:")) {
    auto converted = from_file_url(stored);
    if (!converted) return std::unexpected(converted.error());
    path_text = std::move(*converted);
  }
  if (auto scheme = scheme_of(path_text)) {
    return std::unexpected(is_dos_device(*scheme) ? Refused::Device : Refused::NotAFilePath);
  }
  auto parsed = parse(path_text, true);
  if (!parsed) return std::unexpected(parsed.error());
  Root root = parsed->root;
  std::vector<std::string> parts = std::move(parsed->components);
  if (base) {
    const Kind base_kind = base->root.kind;
    const auto below_base_folder = [&] {
      std::vector<std::string> joined = folder(base->components);
      joined.insert(joined.end(), parts.begin(), parts.end());
      return joined;
    };
    switch (root.kind) {
      case Kind::Relative:
        // The stored text is relative to the folder holding the base file. With base
        // "/home/u/songs/one", "..\kick.wav" joins to home, u, songs, "..", kick.wav and folds to
        // "/home/u/kick.wav".
        root = base->root;
        parts = below_base_folder();
        break;
      case Kind::RootDir:
        if (base_kind != Kind::Relative && base_kind != Kind::DriveRelative) root = base->root;
        break;
      case Kind::DriveRelative:
        if ((base_kind == Kind::Drive || base_kind == Kind::VerbatimDrive) &&
            equal_ignoring_case(std::string_view(&base->root.letter, 1), std::string_view(&root.letter, 1))) {
          root = base->root;
          parts = below_base_folder();
        }
        break;
      default: break;
    }
  }
  // Folding waits until after the join so that a stored ".." can climb out of the base's folder.
  // It also precedes the share test, so a share path that climbs above its root is Invalid, not
  // OtherComputer.
  auto folded = fold_dots(root.kind, parts);
  if (!folded) return std::unexpected(folded.error());
  if (root.kind == Kind::Share) {
    const bool same_share = base && base->root.kind == Kind::Share && equal_ignoring_case(base->root.server, root.server) &&
                            equal_ignoring_case(base->root.share, root.share);
    if (!same_share) return std::unexpected(Refused::OtherComputer);
  }
  return Resolved{std::move(root), std::move(*folded)};
}

std::optional<Parsed> base_of(const std::optional<std::string>& base) {
  // An empty base counts as no base.
  if (!base || base->empty()) return std::nullopt;
  return parse_native(*base);
}

// A local absolute path: rooted at "/", and nowhere in the kernel's own trees.
Result<std::string> absolute_here(const Resolved& resolved) {
  switch (resolved.root.kind) {
    case Kind::RootDir: break;
    // A drive or share written on another system names that system's disks.
    case Kind::Drive:
    case Kind::VerbatimDrive:
    case Kind::Share: return std::unexpected(Refused::OtherComputer);
    // Relative and drive-relative results have no fixed place to start from.
    default: return std::unexpected(Refused::Invalid);
  }
  // Needs folded components: "/tmp/../proc/x" is caught because its first part is "proc" by now.
  // The names are compared with exact case, and "/" itself passes.
  if (!resolved.parts.empty()) {
    const std::string& top = resolved.parts.front();
    // Below /dev only /dev/shm holds users' files: a tmpfs any user may write.
    const bool shared_memory = top == "dev" && resolved.parts.size() > 1 && resolved.parts[1] == "shm";
    if ((top == "dev" && !shared_memory) || top == "proc" || top == "sys") return std::unexpected(Refused::Device);
  }
  return text_form(resolved.root, resolved.parts);
}

}  // namespace

std::string_view display(Refused reason) noexcept {
  switch (reason) {
    case Refused::OtherComputer: return "the path is on another computer";
    case Refused::Device: return "the path names a device, not a file";
    case Refused::NotAFilePath: return "the link is not a file path";
    case Refused::Invalid: return "the path is not valid";
  }
  return "the path is not valid";
}

// With a UTF-8 base the result need not be local or absolute: "C:\a\b.wav" comes back as that
// drive path, where `resolve_absolute` answers OtherComputer.
Result<std::string> resolve(std::string_view stored, const std::optional<std::string>& base) {
  if (base && !valid_utf8_view(*base)) {
    auto plain = parse(stored, true);
    // Only a relative text needs the base's bytes. Any other, including a file URL, whose colon
    // makes this strict parse fail, goes through `combine` without the base, and that call
    // supplies the reason for a refusal.
    if (plain && plain->root.kind == Root::Kind::Relative) return resolve_native(stored, *base);
    auto resolved = combine(stored, std::nullopt);
    if (!resolved) return std::unexpected(resolved.error());
    return text_form(resolved->root, resolved->parts);
  }
  auto resolved = combine(stored, base_of(base));
  if (!resolved) return std::unexpected(resolved.error());
  return text_form(resolved->root, resolved->parts);
}

Result<std::string> resolve_absolute(std::string_view stored, const std::optional<std::string>& base) {
  // The same split as in `resolve`, but the result without a base must also pass `absolute_here`.
  if (base && !valid_utf8_view(*base)) {
    auto plain = parse(stored, true);
    if (plain && plain->root.kind == Root::Kind::Relative) {
      auto native = resolve_native(stored, *base);
      if (!native) return native;
      if (native->empty() || native->front() != '/') return std::unexpected(Refused::Invalid);
      return native;
    }
    auto resolved = combine(stored, std::nullopt);
    if (!resolved) return std::unexpected(resolved.error());
    return absolute_here(*resolved);
  }
  auto resolved = combine(stored, base_of(base));
  if (!resolved) return std::unexpected(resolved.error());
  return absolute_here(*resolved);
}

// Expects a relative stored text, as both callers here ensure; its components are appended to the
// base's folder whatever root it has.
Result<std::string> resolve_native(std::string_view stored, std::string_view base) {
  // The text route first, on the base with its invalid bytes replaced.
  std::string lossy;
  for (std::size_t i = 0; i < base.size(); ++i) {
    const std::string_view one = base.substr(i, 1);
    // Bytes are tested one at a time, so any byte from 0x80 up is replaced, even inside a valid
    // character. Slashes and ASCII names such as "proc" are untouched, so the components divide at
    // the same places. This text serves for the checks and the count below, not for the answer.
    lossy += valid_utf8_view(one) ? std::string(one) : std::string("\xEF\xBF\xBD");
  }
  auto text = combine(stored, parse_native(lossy));
  if (!text) return std::unexpected(text.error());
  // Applies the root and kernel-tree rules before any native text is built; a relative base is
  // refused here.
  auto absolute = absolute_here(*text);
  if (!absolute) return absolute;
  // The native route: the base's folder bytes, then the stored components.
  auto stored_parts = parse(stored, true);
  if (!stored_parts) return std::unexpected(stored_parts.error());
  Parsed native = parse_native(base);
  // Only the stored components are folded below; dots already in the base's folder stay as they
  // are.
  std::vector<std::string> parts = folder(native.components);
  for (const std::string& part : stored_parts->components) {
    if (part == ".") continue;
    if (part == "..") {
      if (parts.empty() || parts.back() == "..") {
        if (native.root.kind != Root::Kind::Relative) return std::unexpected(Refused::Invalid);
        parts.push_back(part);
      } else {
        parts.pop_back();
      }
      continue;
    }
    parts.push_back(part);
  }
  // Both routes must agree on the number of components. A base folder of "/a/./b" counts two parts
  // when folded but three here, so such a base is refused.
  if (parts.size() != text->parts.size()) return std::unexpected(Refused::Invalid);
  return text_form(native.root, parts);
}

}  // namespace davud_docpath
