#pragma once
// Take files a crash cut short: their headers rebuilt from what they hold,
// and the takes killed recordings left under their kept names (see
// davud/anchored/kept_file.h) finished under their names.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "davud/anchored/folder.h"

namespace davud_engine::io::record {

// A take's failure to be repaired.
struct TakeError {
  enum class Kind : std::uint8_t { InvalidData, Other, Io };
  Kind kind = Kind::InvalidData;
  std::string text;
};

// Rewrites the header of the take open as `fd` (for reading and writing)
// for every whole frame it holds, when it starts as the recorder's takes of
// `channels` channels at `rate` do ("not a take DAVUD recorded" otherwise),
// and flushes it; the frames.
std::expected<std::uint64_t, TakeError> repair_open_take(int fd, std::uint64_t channels, std::uint32_t rate);

// The channel count and rate the take open as `fd` gives in its own header,
// when it starts as the recorder's takes do.
std::optional<std::pair<std::uint64_t, std::uint32_t>> take_format(int fd);

// Finishes the takes that killed recordings left in `folder` under their
// kept names, which no offer may ever name (killed before the autosave held
// the recording): each with a whole frame is repaired from its own header and
// given its name, one without goes. An offer that does name one finds it
// under its name all the same. A kept file of a recording still at work, or
// one whose name is taken, stays; nothing but the program's kept takes is
// touched.
void name_left_takes(const davud_anchored::Folder& folder);

}  // namespace davud_engine::io::record
