#pragma once
// Float WAV files of the pool's audio held whole on disk (the autosave's,
// and the program's own float copy that audio is read from in place), so
// that a save needing the same audio takes the file into its project
// instead of writing the same bytes again. A file no autosaved
// session names (finished by a write a save stopped) is moved; one an
// autosaved session names, and a copy audio is read from, is linked, and its
// other name goes only once the project that took it is saved, so that a
// crash on the way loses neither. Either way it comes into the project under
// a temporary name, which a crash leaves for the next start to remove, never
// as a file of the project no project file names. One list per process,
// shared by the autosave thread, the decoding threads and the thread that saves.

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "davud/anchored/folder.h"

namespace davud_model::source {
class SourceAudio;
}

namespace davud_engine::io::float_copies {

// Told the project file a save wrote once it names a copy it took in, before
// the copy's other name goes: the autosave that offered it keeps that file
// as its document's own, so that an autosave a kill leaves then is found to
// be of that saved project.
using SavedInto = std::function<void(const std::filesystem::path& project_file)>;

// Offers the file `name` of `folder`, written whole (and flushed) from
// `audio`, as it is now; `named` when an autosaved session names it, and
// `saved_into` told when a save takes it in.
void offer(const std::shared_ptr<const davud_model::source::SourceAudio>& audio, const davud_anchored::Folder& folder,
           const std::string& name, bool named, SavedInto saved_into = {});

// Offers the float copy `name` of `folder` that `audio` is read from in
// place (the program's own copy of decoded audio, written whole from the
// decoder): always linked, never moved, so that a save that fails leaves it
// where the audio is found again, and its name here goes once the project
// that took it is saved. `written_with_index`: the name, in `folder`, of
// the index (the checks and the overview) the decoder has just written with
// it, from the very samples the checks were made of, so that while both stay
// as they are now (identity, length, links and times) a save takes the copy
// without reading it to check; empty for a copy found from before, which is
// checked as it is taken.
void offer_read_in_place(const std::shared_ptr<const davud_model::source::SourceAudio>& audio,
                         const davud_anchored::Folder& folder, const std::string& name,
                         const std::string& written_with_index);

// Links the float copy `audio` is read from in place (offered so, and still
// as it was) into `to` as `name`: a new name of the very file instead of a
// second copy of its bytes. False where there is none or it cannot be linked
// (another file system, the name taken).
bool link_read_in_place(const davud_model::source::SourceAudio& audio, const davud_anchored::Folder& to,
                        const std::string& name);

// Takes the offer of `name` in `folder` back; false when there was none
// (never made, or a save took the file).
bool withdraw(const davud_anchored::Folder& folder, const std::string& name);

// A linked file's autosave name, to remove once the project holds the file.
struct Lent {
  std::shared_ptr<const davud_anchored::Folder> folder;
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
  // What the offer was, and the file's length and time of writing when taken.
  bool named = false;
  bool in_place = false;
  off_t size = 0;
  timespec written {};
  SavedInto saved_into;  // of the offer
  // The file and its index are as they were when the decoder wrote them
  // whole, in this process, and untouched since but by the program's own
  // links: nothing need read them to tell that they hold the audio.
  bool as_checked = false;
};

// A file offered for `audio`, still as it was offered, taken into `to` as a
// new temporary for `name`, which the caller commits once the project is
// saved: linked when an autosaved session names it and `may_link`, or when
// the audio is read from it in place (`lent` then says what to settle once
// the project is saved), moved when neither. Of several such files the
// first that can be taken is: one on another file system than `to` gives
// way to the next. None where there is no such file or none can be taken.
std::optional<davud_anchored::Temporary> take(const davud_model::source::SourceAudio& audio,
                                              const davud_anchored::Folder& to, const std::string& name, bool may_link,
                                              Lent& lent);

// The file offered for `audio` while it is still as it was offered, for
// making the audio again from it; none otherwise. The autosave or a save
// may take it away at any moment after: whoever reads it checks what it read.
std::optional<std::filesystem::path> offered_file(const davud_model::source::SourceAudio& audio);

// The project that linked the file is saved: its autosave name is removed
// (when it is still that file) and offered no more.
void settle(const Lent& lent);

// The save that linked the file failed, and its link is gone again: the file
// is offered for `audio` as before, so that the next save links it too
// rather than writing its bytes again, while it is still the file taken,
// unwritten since.
void give_back(const std::shared_ptr<const davud_model::source::SourceAudio>& audio, const Lent& lent);

}  // namespace davud_engine::io::float_copies
