#pragma once

namespace davud_model::session {
struct Session;
}

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::edit {

// After a successful document command: when the edit selection or the
// selected tracks of `before` differ from the current session's, keeps
// `before`'s as the engine's previous selection.
void remember_selection(Engine& engine, const davud_model::session::Session& before);

}  // namespace davud_engine::cmd::edit
