#pragma once
// Autosave folders left behind by earlier runs: listing them (stale ones
// are deleted on the way), recovering one into the engine (with the takes of
// an interrupted recording repaired and placed), or discarding it. A folder
// whose "lock" a running writer holds is neither listed nor touched.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "davud/engine/error.h"
#include "davud/engine/io/take_repair.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::autosave {

struct Leftover {
  std::filesystem::path dir;
  std::string name;                             // the saved session's name, else the folder's
  std::optional<std::string> origin;            // the document's own file, when it had one
  std::filesystem::file_time_type modified{};   // of the folder's session file
  bool recording = false;                       // holds "recording.json", or loose takes
  // Takes a killed recording of a never-saved document left that no
  // recording plan names (the plan never reached the autosave, or went with
  // it), in the folder this document records into: offered with this work,
  // each on a track of its own from the start.
  std::vector<std::filesystem::path> loose_takes;
  // Offered for such takes alone, no autosave of their document being left:
  // `dir` is then the document's folder they were recorded into.
  bool takes_only = false;
};

// The leftovers under `root`, newest first. A folder whose autosave is older
// than its saved project, holds no recording and is the same document as
// that project is deleted instead of listed. Takes no recording plan names
// go with the newest leftover whose document records into their folder, or
// make a leftover of their own.
std::vector<Leftover> leftovers(const std::filesystem::path& root);

// "session.kelx" when it is a regular file, else "session.klx" when that is
// one, else "session.kelx".
std::filesystem::path left_session(const std::filesystem::path& dir);

// Rebuilds the document in `engine` as unsaved changes against a default
// saved session. Returns one text per audio file that could not be used; on
// failure (the session file cannot be opened) the engine is unchanged.
std::expected<std::vector<std::string>, EngineError> recover(Engine& engine, const Leftover& leftover);

// Deletes the folder with everything in it, and the takes its recording was
// writing that never took their names (the program's own kept files, see
// davud/anchored/kept_file.h); a failure is ignored.
void discard(const Leftover& leftover);

// The user declines the work: it is discarded, and so is every take its
// recording finished that no project file or other autosave names, so that
// nothing of the work is left in a folder of takes that nothing names.
void decline(const Leftover& leftover);

// A take's failure to be repaired.
using TakeError = io::record::TakeError;

// Rewrites the header of a take that a crash left unfinished so that it
// describes every whole frame in the file; the frames it now holds. A take
// that was still being recorded stands under its kept name beside `path`:
// it is claimed, repaired and given its name (one without a whole frame is
// removed instead).
std::expected<std::uint64_t, TakeError> repair_take(const std::filesystem::path& path,
                                                    const std::vector<std::filesystem::path>& take_folders,
                                                    std::uint64_t channels, std::uint32_t rate);

}  // namespace davud_engine::autosave
