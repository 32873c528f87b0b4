#pragma once
// Which files work done for an automation request may read or write. Each
// thread may carry a scope; a scope with roots confines the thread to those
// folders, a scope without roots leaves it unrestricted, and a thread without
// a scope falls back to the process-wide roots (unrestricted until they are
// set). Paths are resolved (links followed before any ".." is applied, the
// missing tail of a path to be created appended) and then must lie at or
// below a granted root, compared component by component, case-sensitively.
// A write must also name no hidden file or folder (a name starting with
// ".") below its root, unless that root was granted for hidden names too:
// the shell's and the desktop's start-up files live there.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace davud_engine::file_access {

// A refusal, with the text shown to the requester.
struct AccessError {
  std::string message;

  friend bool operator==(const AccessError&, const AccessError&) = default;
};

// Whether writes below a root may name hidden files and folders.
enum class HiddenNames : bool { Refused, Allowed };

// One granted folder.
struct Root {
  std::filesystem::path match_path;  // resolved form (see resolve), compared by inside()
  std::filesystem::path shown_path;  // the form written into refusals
  HiddenNames hidden = HiddenNames::Refused;

  // A root for `folder`: its resolved form to match, the folder as given to show.
  static std::expected<Root, AccessError> of(const std::filesystem::path& folder,
                                             HiddenNames hidden = HiddenNames::Refused);
};

struct AutomationRoots {
  std::vector<Root> read_roots;
  std::vector<Root> write_roots;

  // Resolves `path` and tests it against the read list (write = false) or the
  // write list (write = true); a write naming a hidden file or folder below
  // every root that holds it is refused.
  std::expected<void, AccessError> check(const std::filesystem::path& path, bool write) const;
  // The same test of a path already resolved (a folder's real place read from
  // its handle, and a name), quoting `shown` in refusals.
  std::expected<void, AccessError> check_resolved(const std::filesystem::path& resolved,
                                                  const std::filesystem::path& shown, bool write) const;
};

using SharedRoots = std::shared_ptr<const AutomationRoots>;

// The authority of one thread: no roots means unrestricted.
struct Scope {
  SharedRoots roots;
};

// Checks the calling thread's authority to read or write `path`.
std::expected<void, AccessError> check_read(const std::filesystem::path& path);
std::expected<void, AccessError> check_write(const std::filesystem::path& path);

// A judge of real paths (links already resolved) for writing, bound to the
// roots the calling thread has now; it may be called on any thread later.
std::function<std::expected<void, AccessError>(const std::filesystem::path&)> real_write_judge();

// A copy of the calling thread's scope, or none.
std::optional<Scope> current();

// Installs a scope on the calling thread for as long as the guard lives, then
// puts back whatever the thread had before.
class ScopeGuard {
 public:
  explicit ScopeGuard(Scope scope);
  ~ScopeGuard();
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

 private:
  std::optional<Scope> previous_;
};

// Fills the process-wide roots once; false (and nothing changed) when they
// were filled before.
bool set_process_roots(SharedRoots roots);

// Whose links a resolution follows. A path to be written follows only the
// links the user or the system's root made: another user's link on the way
// (in a folder anyone may write) is refused, naming it. A file's own name is
// replaced by its writer, never written through, so another user's link
// there may be judged by where it leads (AboveName).
enum class LinkOwners : std::uint8_t { Anyone, UserOrSystem, UserOrSystemAboveName };

// The absolute form of `path` with every existing part's links resolved and
// the names below its deepest existing folder appended; refuses empty paths,
// reserved device names, ".." below a missing folder and dangling links.
std::expected<std::filesystem::path, AccessError> resolve(const std::filesystem::path& path,
                                                          LinkOwners owners = LinkOwners::Anyone);

// True when `path` lies at or below `root`: whole components, exact bytes.
bool inside(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace davud_engine::file_access
