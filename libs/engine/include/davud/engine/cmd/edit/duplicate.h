#pragma once
// Copies of timeline material: one copy right after the range (Duplicate),
// a number of copies in a row (Repeat), and the clipboard pasted again and
// again until a range is full (Paste to Fill Selection).

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::edit {

// `edit.duplicate`: {"clips": clips pasted}; the selection moves onto the copy.
CommandResult duplicate(Engine& engine, const nlohmann::ordered_json& params);

// `edit.repeat`: {"repeats": copies made, 1..999}.
CommandResult repeat(Engine& engine, const nlohmann::ordered_json& params);

// `edit.paste_repeat_to_fill`: {"repeats": passes made}.
CommandResult repeat_to_fill(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit
