#pragma once
// Handlers of the project life-cycle rows: new, open, save, save as, copy, template, revert, close, quit and file info.
//
// Results are objects with their keys in ascending order. Errors (after
// "bad parameters for `<id>`: "): "`path` required", "no path yet: pass
// `path` (Save As)", "the project has not been saved", "<target> already
// exists: pass `replace: true` to replace it", and the time library's
// "invalid sample rate <hz>" for `session.new`. Refused write paths and the
// session file layer's errors come back as they are.

#include <expected>
#include <filesystem>
#include <string_view>

#include "davud/engine/cmd/command.h"
#include "davud/engine/cmd/params.h"

namespace davud_engine::cmd::file {

// The menu path of the life-cycle rows.
inline constexpr std::string_view kProjectMenu[] = {"File"};

// The replace rule of the file-writing rows: the write check of `target`
// (its refusal as a plain message), then a refusal when `command_id` would
// replace an existing file and `replace` is not the JSON value true.
std::expected<void, EngineError> refuse_replacing(const Engine& engine, std::string_view command_id,
                                                  const std::filesystem::path& target, const Params& params);

// {name?, sample_rate?, bit_depth?, path?, replace?} -> {"name", "path", "sample_rate"}.
CommandResult new_session(Engine& engine, const Params& params);
// {path} -> {"missing", "name", "tracks"}.
CommandResult open_project(Engine& engine, const Params& params);
// {} -> {}: the default session, no project path.
CommandResult close_project(Engine& engine, const Params& params);
// {path?, replace?} -> {"audio_files_written", "path"}.
CommandResult save(Engine& engine, const Params& params);
// {path, replace?} -> {"audio_files_written", "path"}.
CommandResult save_as(Engine& engine, const Params& params);
// {path, replace?} -> {"audio_files_written", "path"}; the open project is left as it is.
CommandResult save_copy(Engine& engine, const Params& params);
// {path, replace?} -> {"path"}: the project without clips, sources or movies.
CommandResult save_template(Engine& engine, const Params& params);
// {} -> {}: the project file read again.
CommandResult revert(Engine& engine, const Params& params);
// {} -> the short JSON view of the session.
CommandResult get_info(Engine& engine, const Params& params);
// {} -> {"quit": true}; the application ends after it.
CommandResult quit(Engine& engine, const Params& params);

}  // namespace davud_engine::cmd::file
