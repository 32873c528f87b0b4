// `file.import_video`: reads the parameters and hands the movie to the import.

#include "davud/engine/cmd/file/import_video.h"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "davud/engine/io/video_import.h"

namespace davud_engine::cmd::file {

// A position that cannot be read ends the command, while one left out comes back empty and becomes
// 0. Negative positions are raised to 0, so -4800 also starts the movie at 0. Audio comes in
// unless `audio` says otherwise.
CommandResult import_video(Engine& engine, const Params& params) {
  constexpr std::string_view kId = "file.import_video";
  const auto path = str_param(params, "path");
  if (!path) return std::unexpected(bad(kId, "`path` required"));
  auto at = position_param(engine, kId, params, "at");
  if (!at) return std::unexpected(at.error());
  const std::int64_t start = std::max<std::int64_t>(at->value_or(0), 0);
  return io::import_video_file(engine, *path, start, bool_or(params, "audio", true));
}

}  // namespace davud_engine::cmd::file
