/*
 * Decides whether the calling thread may read or write a path. The path is first resolved to its
 * real location, with links followed and missing last names kept, and is then compared component
 * by component with the folders granted for that kind of access. The granted roots come from the
 * thread's own scope when one is set, otherwise from roots stored once for the whole process; with
 * neither, checks pass. Refusals come back as values with a text for the user, not as exceptions.
 */
#include "davud/engine/file_access.h"

#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "davud/anchored/trusted_path.h"

namespace davud_engine::file_access {

namespace {

constexpr std::string_view kRejected = "automation path rejected: ";

AccessError rejected(std::string_view what) { return AccessError{std::string(kRejected) + std::string(what)}; }

AccessError cannot_resolve(const std::filesystem::path& given, std::string_view why) {
  return rejected("cannot resolve " + given.string() + ": " + std::string(why));
}

// The components of a path split at "/", with empty and "." components
// dropped; an absolute path begins with the component "/".
std::vector<std::string> components(const std::string& text) {
  std::vector<std::string> out;
  if (!text.empty() && text.front() == '/') out.emplace_back("/");
  std::size_t at = 0;
  // After the last part `at` is size + 1, which ends the loop. "/a//./b" gives "/", "a", "b"; ".."
  // is kept as a component of its own.
  while (at <= text.size()) {
    std::size_t slash = text.find('/', at);
    if (slash == std::string::npos) slash = text.size();
    std::string_view part(text.data() + at, slash - at);
    if (!part.empty() && part != ".") out.emplace_back(part);
    at = slash + 1;
  }
  return out;
}

// Puts the first `count` components back together: "/", "a", "b" with a count of 2 gives "/a". A
// count of 0 gives "." instead of an empty path. `count` must not exceed parts.size().
std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (parts[i] == "/") {
      out.assign(1, '/');
      continue;
    }
    if (!out.empty() && out.back() != '/') out += '/';
    out += parts[i];
  }
  return out.empty() ? std::string(".") : out;
}

// Device names that some file systems give a meaning of their own; a path
// that names one is refused wherever it would be stored.
bool reserved_stem(std::string_view name) {
  // Only the text before the first dot counts, with spaces cut from its end and ASCII letters
  // raised, so "nul .txt" is matched as "NUL".
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  static constexpr std::array<std::string_view, 7> kNames = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"};
  for (std::string_view reserved : kNames) {
    if (stem == reserved) return true;
  }
  // COM1 to COM9 and LPT1 to LPT9 match. COM0 fails by its digit and COM10 by its length.
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

// `filled` is set after `roots`, and `roots` is written only once, so a reader that sees `filled`
// true may read `roots` without a lock.
struct ProcessRoots {
  std::once_flag once;
  std::atomic<bool> filled{false};
  SharedRoots roots;
};

ProcessRoots& process_roots() {
  static ProcessRoots cell;
  return cell;
}

std::optional<Scope>& scope_cell() {
  // Each thread has a cell of its own: a scope set on one thread doesn't bind work handed to
  // another.
  thread_local std::optional<Scope> cell;
  return cell;
}

// The first name of `path` below `root` that starts with ".", if any.
std::optional<std::string> hidden_below(const std::filesystem::path& path, const std::filesystem::path& root) {
  // The search starts after the root's own components, so a root that itself lies under a hidden
  // folder isn't counted against the path. `path` must already be inside `root`.
  const std::vector<std::string> parts = components(path.string());
  for (std::size_t i = components(root.string()).size(); i < parts.size(); ++i) {
    if (parts[i].starts_with('.')) return parts[i];
  }
  return std::nullopt;
}

// The first bytes of a path too long to quote whole, cut at a character.
std::string path_prefix(std::string_view path) {
  // At most 200 bytes are kept. The loop steps back over UTF-8 continuation bytes (10xxxxxx), so
  // the cut doesn't split a character.
  std::size_t end = std::min<std::size_t>(path.size(), 200);
  while (end > 0 && end < path.size() && (static_cast<unsigned char>(path[end]) & 0xC0) == 0x80) --end;
  return std::string(path.substr(0, end));
}

std::string roots_shown(const std::vector<Root>& roots) {
  std::string out;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (i > 0) out += ", ";
    out += roots[i].shown_path.string();
  }
  return out;
}

// The roots that bind the calling thread now; none when it is unrestricted.
SharedRoots binding() {
  const std::optional<Scope>& scope = scope_cell();
  // A scope outranks the process roots even when its own roots are null; such a scope lifts the
  // restriction for this thread.
  if (scope) return scope->roots;
  ProcessRoots& cell = process_roots();
  if (!cell.filled.load(std::memory_order_acquire)) return nullptr;
  return cell.roots;
}

std::expected<void, AccessError> check_with(const std::filesystem::path& path, bool write) {
  const SharedRoots roots = binding();
  if (!roots) return {};
  return roots->check(path, write);
}

}  // namespace

std::expected<Root, AccessError> Root::of(const std::filesystem::path& folder, HiddenNames hidden) {
  // The root is resolved like the paths later checked against it, so inside() compares real
  // locations with each other. A folder that doesn't exist yet can be a root too, since resolve()
  // keeps missing names.
  auto resolved = resolve(folder);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  return Root{std::move(*resolved), folder, hidden};
}

std::expected<void, AccessError> AutomationRoots::check(const std::filesystem::path& path, bool write) const {
  const std::vector<Root>& list = write ? write_roots : read_roots;
  const std::string_view kind = write ? "write" : "read";
  // No system call takes a longer path, and resolving one of megabytes
  // would cost many copies of it: refused at once, quoting its beginning.
  if (const std::size_t bytes = path.native().size(); bytes >= PATH_MAX) {
    // PATH_MAX counts the closing null byte, so the longest path let through is one byte shorter.
    return std::unexpected(rejected("path of " + std::to_string(bytes) + " bytes is longer than " +
                                                   std::to_string(PATH_MAX - 1) + " bytes: " +
                                                   path_prefix(path.native()) + "..."));
  }
  // With nothing granted the answer is known before the path is resolved, so the file system isn't
  // touched.
  if (list.empty()) {
    return std::unexpected(AccessError{"automation filesystem access is not granted: " + std::string(kind) +
                                       " authority is absent: " + path.string()});
  }
  auto resolved = resolve(path, write ? LinkOwners::UserOrSystemAboveName : LinkOwners::Anyone);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  return check_resolved(*resolved, path, write);
}

// Judges a path that is already resolved and doesn't resolve it again; `shown` serves only the
// messages. A path that still holds links or ".." would be compared as text and judged wrongly.
std::expected<void, AccessError> AutomationRoots::check_resolved(const std::filesystem::path& resolved,
                                                                 const std::filesystem::path& shown, bool write) const {
  const std::vector<Root>& list = write ? write_roots : read_roots;
  const std::string_view kind = write ? "write" : "read";
  if (list.empty()) {
    return std::unexpected(AccessError{"automation filesystem access is not granted: " + std::string(kind) +
                                       " authority is absent: " + shown.string()});
  }
  std::optional<std::string> hidden;
  // A hidden name below one root doesn't end the search, as a later root may still let the path
  // through. With write roots /p and /p/.cache, neither allowing hidden names, /p/.cache/x is
  // hidden below the first but passes at the second, where only "x" lies below the root.
  for (const Root& root : list) {
    if (!inside(resolved, root.match_path)) continue;
    if (!write || root.hidden == HiddenNames::Allowed) return {};
    auto named = hidden_below(resolved, root.match_path);
    if (!named) return {};
    hidden = std::move(named);
  }
  // Set only when some root held the path, so the user learns of the hidden name rather than being
  // told the path lies outside.
  if (hidden) {
    return std::unexpected(rejected("the hidden name " + *hidden +
                                                   " is written only inside a folder granted for hidden names: " +
                                                   shown.string()));
  }
  const std::string which = list.size() == 1 ? " root " : " roots ";
  return std::unexpected(rejected("outside the " + std::string(kind) + which +
                                                 roots_shown(list) + ": " + shown.string()));
}

std::expected<void, AccessError> check_read(const std::filesystem::path& path) {
  return check_with(path, false);
}

std::expected<void, AccessError> check_write(const std::filesystem::path& path) {
  return check_with(path, true);
}

std::function<std::expected<void, AccessError>(const std::filesystem::path&)> real_write_judge() {
  // The roots are captured now, so the judge applies them on whatever thread it runs and after the
  // scope here has ended. The caller passes it a path already resolved.
  return [roots = binding()](const std::filesystem::path& real) -> std::expected<void, AccessError> {
    if (!roots) return {};
    return roots->check_resolved(real, real, true);
  };
}

std::optional<Scope> current() { return scope_cell(); }

// The scope before is kept and put back by the destructor, so guards nest as long as they end on
// the same thread, in reverse order.
ScopeGuard::ScopeGuard(Scope scope) : previous_(std::exchange(scope_cell(), std::move(scope))) {}

ScopeGuard::~ScopeGuard() { scope_cell() = std::move(previous_); }

bool set_process_roots(SharedRoots roots) {
  ProcessRoots& cell = process_roots();
  bool stored = false;
  // Later calls return false and leave the roots alone. The release store must come after `roots`
  // is assigned; it pairs with the acquire load in binding().
  std::call_once(cell.once, [&] {
    cell.roots = std::move(roots);
    cell.filled.store(true, std::memory_order_release);
    stored = true;
  });
  return stored;
}

// Finds the real location of a path whose last names may not exist yet, by shortening it until a
// beginning resolves and then appending the rest. For /a/link/new/f, where link leads to /b and
// new is missing, the tries at /a/link/new/f and /a/link/new fail, /a/link gives /b, and the
// result is /b/new/f.
std::expected<std::filesystem::path, AccessError> resolve(const std::filesystem::path& path, LinkOwners owners) {
  const std::string given = path.string();
  if (given.empty()) return std::unexpected(rejected("path is empty"));

  for (const std::string& name : components(given)) {
    if (name == "/" || name == "..") continue;
    if (reserved_stem(name)) {
      return std::unexpected(rejected("reserved device names are not allowed: " + given));
    }
  }

  // Absolute, but with ".." left in place: folding it in the text before the
  // links are known could step out of a linked folder into a different one.
  std::error_code error;
  std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::current_path(error) / path;
  if (error) return std::unexpected(cannot_resolve(path, error.message()));

  const std::vector<std::string> parts = components(absolute.string());
  std::size_t count = parts.size();
  std::deque<std::string> pending;  // missing names, nearest the root first
  for (;;) {
    // In each round the names from `count` on have been found missing and stand in `pending`.
    const std::filesystem::path current = joined(parts, count);
    std::error_code canonical_error;
    std::filesystem::path canonical;
    if (owners != LinkOwners::Anyone) {
      // The target's own name is replaced by the writer, never written
      // through; the folders on the way must be trusted.
      const bool whole = count == parts.size() && owners == LinkOwners::UserOrSystemAboveName;
      auto real = davud_anchored::trusted_real_path(
          current, whole ? davud_anchored::LastName::AnyOwner : davud_anchored::LastName::Trusted);
      if (real) {
        canonical = std::move(*real);
      } else if (!real.error().refusal.empty()) {
        // A refusal ends the search at once, while an error number may only mean a missing name
        // and goes on to the tests below.
        return std::unexpected(AccessError{std::move(real.error().refusal)});
      } else {
        canonical_error = std::error_code(real.error().error, std::generic_category());
      }
    } else {
      canonical = std::filesystem::canonical(current, canonical_error);
    }
    if (!canonical_error) {
      // These names don't exist and ".." never gets among them, so they can be appended as text
      // with no further links to follow.
      for (const std::string& name : pending) canonical /= name;
      return canonical;
    }
    struct stat info{};
    // lstat looks at the last name itself without following it. When it succeeds the name exists,
    // so dropping it as missing would be wrong.
    if (::lstat(current.c_str(), &info) == 0) {
      if (S_ISLNK(info.st_mode)) return std::unexpected(rejected("a link that leads nowhere: " + given));
      return std::unexpected(cannot_resolve(path, canonical_error.message()));
    }
    // Saved before another call can change errno. Only ENOENT lets a name be dropped; a refused
    // permission, for one, ends the search.
    const int lstat_errno = errno;
    if (lstat_errno != ENOENT) {
      return std::unexpected(cannot_resolve(path, std::error_code(lstat_errno, std::generic_category()).message()));
    }
    if (count == 0 || parts[count - 1] == "/") return std::unexpected(cannot_resolve(path, "entity not found"));
    // Dropping ".." like a name would change where the path leads: in /a/missing/../x there is no
    // folder to go up from.
    if (parts[count - 1] == "..") {
      return std::unexpected(rejected("parent traversal below a folder that doesn't exist: " + given));
    }
    pending.push_front(parts[count - 1]);
    --count;
  }
}

// Whole components are compared, so /a/bc isn't inside /a/b, while a path equal to the root is.
// Neither path is resolved here.
bool inside(const std::filesystem::path& path, const std::filesystem::path& root) {
  const std::vector<std::string> path_parts = components(path.string());
  const std::vector<std::string> root_parts = components(root.string());
  if (root_parts.size() > path_parts.size()) return false;
  for (std::size_t i = 0; i < root_parts.size(); ++i) {
    if (path_parts[i] != root_parts[i]) return false;
  }
  return true;
}

}  // namespace davud_engine::file_access
