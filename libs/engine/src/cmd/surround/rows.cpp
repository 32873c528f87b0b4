// The surround rows: a channel's and a send's panner, and the layout of the
// main output. Plain data; the handlers live beside this file.

#include "davud/engine/cmd/catalogue.h"

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/predicates.h"
#include "davud/engine/cmd/surround/surround.h"

namespace davud_engine::cmd::surround {

namespace {

constexpr CommandSpec kRows[] = {
    {.id = "mix.surround_pan", .label = "Set Surround Pan",
     .params = "{tracks?, x?: -1..1 (left..right), y?: -1..1 (back..front), z?: 0..1 (height), divergence?: 0..1, center?: 0..100, lfe_db?: -144..12, clear?: bool}",
     .enabled = &has_selection, .run = &surround_pan, .journaled = true, .undoable = true},
    {.id = "mix.send_surround_pan", .label = "Set Send Surround Pan",
     .params = "{track?, slot: 0..9|a..j, x?, y?, z?, divergence?, center?, lfe_db?, clear?: bool}",
     .enabled = &has_selection, .run = &send_surround_pan, .journaled = true, .undoable = true},
    {.id = "setup.main_format", .label = "Main Output Format",
     .params = "{format: stereo|LCR|Quad|5.0|5.1|6.1|7.0|7.1|7.1.2|5.1.4|7.1.4|9.1.6|1st Order Ambisonics…}",
     .enabled = &always, .run = &main_format, .journaled = true, .undoable = true},
};

}  // namespace

CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::surround
