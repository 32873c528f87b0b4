// Undo and redo as commands: the engine's history does the work.

#include "davud/engine/cmd/edit/history.h"

#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"

namespace davud_engine::cmd::edit {

CommandResult undo(Engine& engine, const nlohmann::ordered_json&) {
  return nlohmann::ordered_json{{"undone", engine.undo()}};
}

CommandResult redo(Engine& engine, const nlohmann::ordered_json&) {
  return nlohmann::ordered_json{{"redone", engine.redo()}};
}

}  // namespace davud_engine::cmd::edit
