#pragma once
// Handlers of the video rows: online state, offset and list of the project's
// movies. Movies enter a project through `file.import_video` (declared beside
// the file rows, included here for the command table).
//
// `video.offset` errors (after "bad parameters for `video.offset`: "):
// "`at` required", "the project has no Video track", "no such track",
// "`<name>` is not a Video track", "the track has no version", "the Video
// track has no clips"; the position and track readers' errors pass through.

#include "davud/engine/cmd/command.h"
#include "davud/engine/cmd/file/import_video.h"
#include "davud/engine/cmd/params.h"

namespace davud_engine::cmd::video {

// {value?: bool} -> {"value": true when video is online}; toggles without a boolean.
CommandResult online(Engine& engine, const Params& params);
// {track?, at} -> {"moved_by", "start", "track"}: the track's active version
// moved so that its earliest video clip starts at `at`.
CommandResult offset(Engine& engine, const Params& params);
// {} -> {"online", "videos": [{"clips", "codec", "duration", "file_found",
// "frame_rate", "height", "id", "name", "offline", "path", "width"}]}.
CommandResult list(Engine& engine, const Params& params);

}  // namespace davud_engine::cmd::video
