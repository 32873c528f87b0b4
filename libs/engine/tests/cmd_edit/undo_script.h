#pragma once
// The common ground of the undo property tests: a seeded script of random
// commands run through Engine::execute, every refusal held to leave all as it
// was, then the whole script undone and redone.

#include <cstddef>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "edit_fixture.h"

namespace undo_script {

using Json = nlohmann::ordered_json;
using davud_engine::Engine;
using davud_engine::EngineError;
using davud_model::session::Session;

// A command that fails must fail as a refusal (never inside its handler, never
// as not built) and leave the session and the clipboard as they were.
inline void expect_clean_refusal(const Engine& engine, const edit_fixture::Unchanged& unchanged,
                                 const EngineError& error) {
  EXPECT_NE(error.kind, EngineError::Kind::Internal) << error.display();
  EXPECT_NE(error.kind, EngineError::Kind::Unsupported) << error.display();
  EXPECT_TRUE(unchanged.still(engine)) << "after the failure " << error.display();
}

// Runs `commands` steps: each draws one of `ids` with `rng`, then its
// parameters with `draw(id)`. Answers how many times each id succeeded.
template <typename Draw>
std::map<std::string, int> run(Engine& engine, std::mt19937_64& rng, const std::vector<std::string>& ids,
                               int commands, Draw&& draw) {
  std::map<std::string, int> succeeded;
  for (int step = 0; step < commands; ++step) {
    const std::string& id = ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(rng)];
    const Json params = draw(id);
    const edit_fixture::Unchanged unchanged(engine);
    const auto result = engine.execute(id, params);
    SCOPED_TRACE("step " + std::to_string(step) + ": " + id + " " + params.dump());
    if (result) {
      ++succeeded[id];
      continue;
    }
    expect_clean_refusal(engine, unchanged, result.error());
  }
  return succeeded;
}

inline int total(const std::map<std::string, int>& succeeded) {
  int sum = 0;
  for (const auto& [id, count] : succeeded) sum += count;
  return sum;
}

// Undoes `commands` times, then redoes as often: the undos must take back
// exactly the `steps` steps and give back `first`, the redos all of them again
// and give back `last`.
inline void expect_undo_all_redo_all(Engine& engine, int commands, std::size_t steps, const Session& first,
                                     const Session& last) {
  std::size_t undone = 0;
  for (int i = 0; i < commands; ++i) {
    const auto answer = engine.execute("edit.undo", Json::object());
    if (answer && (*answer)["undone"] == true) ++undone;
  }
  EXPECT_EQ(undone, steps);
  EXPECT_TRUE(engine.undo_list().empty());
  EXPECT_TRUE(engine.session() == first) << "undoing every step did not give back the first session";
  std::size_t redone = 0;
  for (int i = 0; i < commands; ++i) {
    const auto answer = engine.execute("edit.redo", Json::object());
    if (answer && (*answer)["redone"] == true) ++redone;
  }
  EXPECT_EQ(redone, steps);
  EXPECT_EQ(engine.undo_list().size(), steps);
  EXPECT_TRUE(engine.session() == last) << "redoing every step did not give back the last session";
}

}  // namespace undo_script
