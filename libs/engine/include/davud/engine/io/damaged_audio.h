#pragma once
// Audio of the pool that is no longer what its file holds: its cache file
// lost pages while it was mapped (cut short by another program, or
// unreadable on a failing disk), which read as silence, or a check found
// its samples or overview changed in place. Such audio is found here, read
// again from its file, and put in place of the damaged audio everywhere the
// engine keeps it; until then nothing is written from it (a save reads it
// again, a bounce decodes it again, and one that meets lost pages only while
// it renders is refused).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "davud/engine/error.h"
#include "davud/engine/io/session_open.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine {
class Engine;
}

namespace davud_engine::io::damaged {

// One damaged audio object of the pool, the name of a source that uses it
// and the file it was read from (none for audio the program made, which has
// no file to read again).
struct Damaged {
  session::SharedAudio audio;
  std::string name;
  std::optional<std::filesystem::path> file;
};

// The damaged audio of `session`'s pool, each object once, in source order.
std::vector<Damaged> find(const davud_model::session::Session& session);

// The file behind a stored source path of `session`, resolved as an open
// resolves it; none where no file is there (audio the program made).
std::optional<std::filesystem::path> file_of(const davud_model::session::Session& session, const std::string& stored);

// Why nothing may be written from `session`'s audio now: the error naming
// the sources whose audio is damaged; none while all of it is whole.
std::optional<EngineError> refusal(const davud_model::session::Session& session, std::string_view what);

// Reads the damaged audio again from its file at the session's rate (its
// cache put aside and made anew); any thread.
session::DecodeOutcome read_again(const Damaged& damaged, std::uint32_t sample_rate);

// The texts the status line shows, one set for either way the damage was
// found: the damage found, the audio whole again, and the audio that could
// not be read again.
std::string found_text(const Damaged& damaged);
std::string mended_text(const Damaged& damaged);
std::string lost_text(const Damaged& damaged, const std::string& why);

}  // namespace davud_engine::io::damaged
