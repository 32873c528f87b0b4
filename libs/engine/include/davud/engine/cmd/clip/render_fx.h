#pragma once
// Offline processing of clips: each chosen audio clip is rendered, run
// through one process (a built-in effect, or normalize, reverse, invert,
// gain, duplicate, time stretch, pitch shift, varispeed or a speed ramp) and
// put back as a new clip of new audio; or, with the signal generator and no
// clips named, new clips of generated signal fill a range of audio tracks.
//
// Refusals (after "bad parameters for `render_fx.process`: "): "`process`
// required", "`<p>` is a hosted plug-in; offline processing runs built-in
// effects only (engine.plugins)", "unknown process `<p>`", "select audio
// clips first", the render limits ("... is too long to process ...", "... is
// too long to generate on ..."), "cannot create `<p>`", "too much audio to
// generate in one command", "select an audio track to generate on", and the
// range and track readers' own.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/engine/error.h"

namespace davud_engine::cmd::render_fx {

// Numeric process settings in ascending name order.
using ProcessParams = std::vector<std::pair<std::string, float>>;

// `render_fx.process`: {"process", "processed"} (and "clips" when generating).
CommandResult process(Engine& engine, const nlohmann::ordered_json& params);

// Runs the built-in effect `id` with the settings over the channels in place.
std::expected<void, EngineError> apply(std::string_view id, const ProcessParams& settings,
                                       std::vector<std::vector<float>>& channels, float sample_rate);

// The short form of a process name in new clip names: the first four
// characters of each "_"-separated piece, joined, cut to eight.
std::string short_name(std::string_view process);

}  // namespace davud_engine::cmd::render_fx
