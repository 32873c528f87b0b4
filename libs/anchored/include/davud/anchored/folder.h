#pragma once
// Writing files so that each lands in the folder it was aimed at. A folder is
// opened once, each part of its path without following a link (the kernel's
// no-symlink resolution where it has it, one part at a time elsewhere), and
// every later step works relative to that handle: making a subfolder,
// creating a temporary (exclusively, never through a link) and renaming it
// over the target. A part swapped for a link before the open is refused; one
// swapped after it no longer matters. Before each file is written the
// folder's real place is read back from the handle and handed, with the
// file's name, to the caller's judge, which may refuse it.
//
// Errors are texts shown to the user: "<path>: <system error text>", a
// refusal naming the part that is a link or a folder of another user, or the
// judge's own text unchanged.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "davud/anchored/descriptor.h"

namespace davud_anchored {

// Says whether the file at `real` (a folder's real path and a name) may be written.
using Judge = std::function<std::expected<void, std::string>(const std::filesystem::path& real)>;

// What an open does with a part of the path that does not exist.
enum class Missing : bool { Refuse, Make };

// Who must own a folder the program makes for itself.
enum class Owner : std::uint8_t {
  // Anyone's folder; a link under its name is refused.
  Anyone,
  // Only the user's folder, or the user's link, wherever it lies.
  User,
  // The user's folder where the folder holding it is shared (anyone may
  // write there, or it is sticky and more than its owner may: the shared
  // temporary folder); elsewhere, as in a project folder the user's group
  // shares, a plain folder a member made is used. A link must be the user's.
  UserWhereShared,
};

class Temporary;

class Folder {
 public:
  // Opens the absolute `path`, in which no part may be a link (the caller
  // resolves the links it accepts first). Missing parts are made, with the
  // user's permissions, when `missing` says so. No judge means unrestricted.
  // Messages name the folder as `shown` (the path itself when empty).
  static std::expected<Folder, std::string> open(const std::filesystem::path& path, Missing missing, Judge judge = {},
                                                 std::filesystem::path shown = {});

  // The folder `name` inside this one, owned as `owner` asks (a link under
  // that name that belongs to the user is followed); a new one is made with
  // `mode`, and with `exclusive` an existing one is refused.
  std::expected<Folder, std::string> sub(std::string_view name, Missing missing, Owner owner, mode_t mode = 0777,
                                         bool exclusive = false) const;

  // The folder's real place now, read from its handle.
  std::expected<std::filesystem::path, std::string> real() const;
  // The path the folder was opened by, for messages.
  const std::filesystem::path& shown() const { return shown_; }
  // The handle, for the *at system calls.
  int fd() const { return fd_->get(); }

  // The judge's word on writing `name` here, given the folder's real place.
  std::expected<void, std::string> may_write(std::string_view name) const;

  // A new temporary for `target`, ".<target>.<random>.part", locked while it
  // lives; temporaries of `target` whose writer died are removed first, and
  // so are the fixed-name temporaries of any target whose writer died. The
  // file is made with `mode` (less what the umask takes).
  std::expected<Temporary, std::string> temporary(std::string_view target, mode_t mode = 0666) const;
  // A new temporary for `target`, as temporary() makes, that is the existing
  // regular file `name` of `from` taken in whole rather than written: linked
  // here (the file then has both names), or moved here with `move`. Only its
  // name here is removed unless it is committed. Fails with "<target>:
  // <system error text>" (a link across file systems, say).
  std::expected<Temporary, std::string> take_in(std::string_view target, const Folder& from, std::string_view name,
                                                bool move) const;
  // Removes every temporary here, of any target, whose writer died before
  // its rename; temporaries whose writer is still at work stay. With
  // `depth`, also in the user's own folders inside, that many levels down
  // (a link among them is never followed).
  void remove_orphaned_temporaries(unsigned depth = 0) const;
  // A temporary under the fixed name `part` for `target`. It is locked and
  // marked as this program's (an extended attribute, where the file system
  // keeps them) until its rename, so that one whose writer died is removed
  // by the next write here; a file of the same form without the mark is
  // never touched. Orphans are removed first, as for temporary(); what then
  // still stands under the name (the user's own file, a link, another
  // writer's live temporary) stays, never followed, and the temporary keeps
  // the random name temporary() gives it. Where the file system keeps no
  // marks the name is taken over whatever it holds.
  std::expected<Temporary, std::string> part(std::string_view part, std::string_view target) const;

  // The whole file `name`: a temporary written, flushed and renamed over it,
  // made with `mode` (less what the umask takes).
  std::expected<void, std::string> write(std::string_view name, std::string_view bytes, mode_t mode = 0666) const;
  // A new file `name` with what remains to be read from `source`, written
  // through a temporary and refused when the name is taken meanwhile.
  std::expected<void, std::string> copy_new(std::string_view name, int source) const;
  // Removes everything inside this folder through its handle: a link is
  // removed, never followed, and each folder inside is opened without
  // following a link and emptied the same way. What cannot go stays.
  void empty() const;
  // Removes the entry `name` here by its name, never following a link: a
  // file or a link as it is, a folder with everything it holds.
  void remove(std::string_view name) const;
  // Removes the folder `name` here with everything it holds, emptied through
  // `folder`'s own handle, when the name still holds that folder: a link or
  // another folder put under the name since stays. True when it is gone.
  bool remove_folder(std::string_view name, const Folder& folder) const;
  // Flushes the folder's entries to disk; best effort.
  void sync() const;
  // Whether anyone may write here, or the folder is sticky and more than its
  // owner may: a place users share.
  bool shared() const;

 private:
  Folder(int fd, std::filesystem::path shown, Judge judge);

  std::shared_ptr<const Descriptor> fd_;
  std::filesystem::path shown_;
  Judge judge_;

  friend class Temporary;
};

// A file being written beside its target; removed unless committed.
class Temporary {
 public:
  Temporary(Temporary&& other) noexcept;
  Temporary& operator=(Temporary&& other) noexcept;
  ~Temporary();

  int fd() const { return fd_; }
  // Where the temporary is, for messages and for tests that look at it.
  std::filesystem::path path() const { return folder_.shown() / name_; }

  // Flushes the file, renames it over the target inside the folder (after
  // asking the judge again) and flushes the folder. On failure the temporary
  // is removed and the target is as it was.
  std::expected<void, std::string> commit();
  // The same, except that a file already under the target's name stays and
  // the temporary is removed ("<target>: File exists").
  std::expected<void, std::string> commit_new();
  // The same under another name of the folder than the one it was made for
  // (a name chosen once the file was written).
  std::expected<void, std::string> commit_new(std::string_view target);
  // Removes the temporary when it is still the file made here.
  void discard() noexcept;

 private:
  Temporary(Folder folder, std::string name, std::string target, int fd);
  std::expected<void, std::string> finish(bool replace);

  Folder folder_;
  std::string name_;
  std::string target_;
  int fd_ = -1;
  ino_t inode_ = 0;
  dev_t device_ = 0;

  friend class Folder;
};

// Refuses a name that is not one plain entry of a folder: empty, ".", ".."
// or holding a "/".
std::expected<void, std::string> plain_name(std::string_view name, const std::filesystem::path& shown);

}  // namespace davud_anchored
