#pragma once
// Notes of the folders the program's writers are putting temporaries into,
// kept in a folder of the user's own (the settings' "Writes"), so that what a
// writer killed part-way left in a folder the program does not otherwise look
// into (an export's, a project's) is removed at the next start rather than at
// the next write there. A note is a small file its writer holds locked while
// it lives; the system drops the lock when the writer dies, so a note whose
// lock is free was left by a write that was cut short: its folders are swept
// of the program's orphaned temporaries (never anything else, and never a
// temporary whose writer is still at work), the files it made that a rename
// it did not live to make would have given a meaning go, and the note goes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/folder.h"

namespace davud_anchored {

// Keeps this process's notes in `folder` (one of the user's own, opened
// before) from now on; none stops noting. Notes made before stay where they are.
void keep_write_notes_in(std::optional<Folder> folder);

// While it lives, `folders` are noted as holding temporaries of this
// process. Without a notes folder (or where the note cannot be written) it
// notes nothing: the temporaries are then removed by the next write into
// their folder, as before.
class WriteNote {
 public:
  WriteNote() = default;
  explicit WriteNote(const std::vector<const Folder*>& folders);
  WriteNote(WriteNote&& other) noexcept = default;
  WriteNote& operator=(WriteNote&& other) noexcept;
  WriteNote(const WriteNote&) = delete;
  WriteNote& operator=(const WriteNote&) = delete;
  ~WriteNote();

  // Whether the folders are noted.
  bool noted() const { return static_cast<bool>(lock_); }

  // For a write whose last step is renaming the temporary held open as
  // `pending` to `target` of `in` (a project file whose audio files took
  // their names just before): notes each of `files` (a name of `folder` and
  // a descriptor of the very file it is to be) as a file to remove should the
  // writer die before that rename, that is when `target` is then not the
  // file `pending` holds. False when the note could not take it.
  bool until_renamed(const Folder& folder, const std::vector<std::pair<std::string, int>>& files, const Folder& in,
                     std::string_view target, int pending);

 private:
  void remove() noexcept;

  std::optional<Folder> notes_;
  std::string name_;
  Descriptor lock_;  // the note, held locked
};

// Sweeps the folders of every note whose writer died (in this process's
// notes folder): their orphaned temporaries go, then the note. Best effort:
// a folder that cannot be opened any more is passed over.
void sweep_noted_writes();

}  // namespace davud_anchored
