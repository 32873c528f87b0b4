#pragma once
// Float WAV files of the pool's audio that are whole on disk and that no
// written session names: the autosave's, finished by a write that a save
// stopped. A save that needs the same audio moves such a file into its
// project instead of writing the same bytes again. One list per process,
// shared by the autosave thread and the thread that saves.

#include <memory>
#include <string>

#include "davud/anchored/folder.h"

namespace davud_model::source {
class SourceAudio;
}

namespace davud_engine::io::float_copies {

// Offers the file `name` of `folder`, written whole (and flushed) from
// `audio`, as it is now.
void offer(const std::shared_ptr<const davud_model::source::SourceAudio>& audio, const davud_anchored::Folder& folder,
           const std::string& name);

// Takes the offer of `name` in `folder` back; false when a save took the
// file meanwhile (it is no longer there).
bool withdraw(const davud_anchored::Folder& folder, const std::string& name);

enum class Taken {
  Moved,      // the file is `name` in the target folder now
  NameInUse,  // the target folder has a `name` already
  None,       // no file of this audio to take (or it changed since it was offered)
};

// Moves a file offered for `audio` into `to` as the new file `name` when it
// is still as it was offered and both folders are on one file system.
Taken take(const davud_model::source::SourceAudio& audio, const davud_anchored::Folder& to, const std::string& name);

}  // namespace davud_engine::io::float_copies
