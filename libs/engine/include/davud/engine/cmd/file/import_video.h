#pragma once
// The handler of `file.import_video`: a movie's picture on a Video track and
// its sound on a new audio track, at one position.

#include "davud/engine/cmd/command.h"
#include "davud/engine/cmd/params.h"

namespace davud_engine::cmd::file {

// {path, at?: position (negative counts as 0), audio?: true} -> the movie
// import's result (see io::import_video_file); "`path` required" without a path.
CommandResult import_video(Engine& engine, const Params& params);

}  // namespace davud_engine::cmd::file
