#pragma once
// Copying or moving the material of the edit range into another clip set
// (version) of the same track: a new one, a copy of the main one, or the
// track's target version.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd {

namespace edit {

// edit.copy_to_new_clipset: {tracks?, start?, end?}: every track gets a new
// version holding the range's material, which becomes the one it plays.
// Answers {"tracks": number of track ids}.
CommandResult copy_to_new_clipset(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace edit

namespace edit_more {

// Where to_clipset puts the material.
enum class ClipsetDestination : std::uint8_t { Target, New, Duplicate };

// The five copy/move to target/new/duplicate rows: {tracks?, start?, end?}.
// Answers {"tracks": [{"track", "clipset"}, ...]}.
CommandResult to_clipset(Engine& engine, const nlohmann::ordered_json& params, ClipsetDestination destination,
                         bool move, std::string_view id);

// "<track name>.<number, at least two digits>" for the version numbered `number` (from 1).
std::string clipset_name(std::string_view track_name, std::size_t number);

// The five rows that call to_clipset with their destination, move switch and id.
CommandResult copy_to_target_clipset(Engine& engine, const nlohmann::ordered_json& params);
CommandResult copy_to_duplicate_clipset(Engine& engine, const nlohmann::ordered_json& params);
CommandResult move_to_target_clipset(Engine& engine, const nlohmann::ordered_json& params);
CommandResult move_to_new_clipset(Engine& engine, const nlohmann::ordered_json& params);
CommandResult move_to_duplicate_clipset(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace edit_more

}  // namespace davud_engine::cmd
