#pragma once
// A project's own file written anew at another length (by the user or
// another program) is heard as it is now: the clips that play its audio
// follow it as a user expects of a file that grew or shrank under them. A
// clip that played the whole file plays the whole new file; a clip trimmed
// inside it keeps its trim but ends where the file now ends, never reaching
// past it; a clip that lies wholly past the new end is left as it is
// (nothing of it is heard, and its place and trim are the user's).

#include <cstdint>
#include <optional>

#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}
namespace davud_model::source {
struct Source;
}

namespace davud_engine::io::new_length {

// The clips of every track and version of `session` that play source `id`,
// fitted to its audio now `frames` long where it was `was` long (both at the
// session's rate), and the source's recorded length set to the file's own
// length behind `frames` (at the file's rate). Whether anything changed.
bool follow(davud_model::session::Session& session, davud_model::SourceId id, std::uint64_t was,
            std::uint64_t frames);

// The length of the file of `source` (of `session`) at the file's own rate,
// as its header tells it, where that header names the very rate the source
// records: a length that says whether the file is the one recorded without
// resting on the conversion to the session's rate. None where the header
// tells no length (a file only decoding measures), names another rate (a
// record an older save wrote apart from its file), or there is no file.
std::optional<std::uint64_t> own_length(const davud_model::session::Session& session,
                                        const davud_model::source::Source& source);

}  // namespace davud_engine::io::new_length
