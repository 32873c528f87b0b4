#pragma once
// Saving a session: the session file replaced atomically, audio that exists
// only in memory (or outside the project) written as 32-bit float WAV into
// "Audio Files" beside it with the stored paths rewritten, and the previous
// file kept in "Backups". The size limit is checked before anything is
// written, so a refused save leaves no file behind. The audio waits under
// temporaries until the session text naming it is whole, so that a save
// that fails or is killed leaves no file in the project that no project
// file names; a copy of the project's that another program changed since it
// was read is written again rather than kept.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "davud/engine/error.h"
#include "davud/engine/io/damaged_audio.h"
#include "davud/engine/io/trusted_audio.h"
#include "davud/model/session.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::io {

// Audio the save found damaged and made again before writing it.
struct RemadeAudio {
  damaged::Damaged found;
  trusted_audio::Remade remade;
};

struct WrittenSession {
  davud_model::session::Session session;  // the session as written
  std::uint64_t audio_written = 0;        // audio files newly written
  std::filesystem::path file;             // the session file written
  std::vector<RemadeAudio> remade;        // what the session now holds in place of damaged audio
  // What the user is told besides: copies of the project's that were
  // changed on disk since they were read, and written again.
  std::vector<std::string> notes;
};

// Whether a save may link in the float copies the autosave's session names
// (removing their autosave names once the project is saved): only a save
// that leaves the document clean, while the autosave is held, so that no
// later autosave names them again.
enum class AutosavedCopies { Leave, Take };

// The document's autosave as a save of the document meets it, each step at
// its moment of the save's order. The program answers with its autosave
// writer; an engine with none (a tool, a test) saves without these steps.
class AutosaveForSave {
 public:
  virtual ~AutosaveForSave() = default;
  // Taken before the save writes anything and released once it has
  // answered: meanwhile the autosave writes no audio of its own, so that
  // the save may take its copies in.
  virtual void hold_audio() = 0;
  virtual void release_audio() = 0;
  // The document as it is now written into the autosave whole (its session
  // text and the float copies of its audio) and waited for.
  virtual void make_whole() = 0;
  // The save left the document as it is saved: nothing is left to recover,
  // and the autosave goes before the save answers.
  virtual void saved_clean() = 0;
};

// Writes `session` (unchanged; the changes are made on a copy) to `path`,
// with ".kelx" added when the path has no extension and names no file;
// `autosave`, when given, is made whole first.
std::expected<WrittenSession, EngineError> write_session(const davud_model::session::Session& session,
                                                         const std::filesystem::path& path,
                                                         AutosavedCopies copies = AutosavedCopies::Leave,
                                                         AutosaveForSave* autosave = nullptr);

}  // namespace davud_engine::io

namespace davud_engine::io::session {

// Saves the engine's document; on success the written session becomes the
// clean document and the path the document path. Returns the audio files
// written; `notes`, when given, gets what the user is to be told besides;
// `autosave`, when given, is made whole first.
std::expected<std::uint64_t, EngineError> save_session(Engine& engine, const std::filesystem::path& path,
                                                       AutosavedCopies copies = AutosavedCopies::Leave,
                                                       std::vector<std::string>* notes = nullptr,
                                                       AutosaveForSave* autosave = nullptr);

// Writes a copy elsewhere and leaves the engine as it was.
std::expected<std::uint64_t, EngineError> save_session_copy(const Engine& engine, const std::filesystem::path& path,
                                                            AutosaveForSave* autosave = nullptr);

}  // namespace davud_engine::io::session
