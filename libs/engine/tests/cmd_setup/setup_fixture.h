#pragma once
// A new 48 kHz project behind the engine, with helpers that run one command
// and check its outcome: a success returns its reply, a failure must leave
// the session and the undo history exactly as they were.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace setup_fixture {

using davud_engine::Engine;
using davud_model::TrackId;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;

inline std::string bad(std::string_view id, std::string_view message) {
  return "bad parameters for `" + std::string(id) + "`: " + std::string(message);
}

class SetupTest : public ::testing::Test {
 protected:
  Engine engine{Session::create("Song", 48'000)};

  // The reply of a command that must succeed (null after a failure, which is reported).
  Json run(std::string_view id, const Json& params = Json::object()) {
    auto result = engine.execute(id, params);
    EXPECT_TRUE(result.has_value()) << id << " " << params.dump() << ": "
                                    << (result ? std::string() : result.error().display());
    return result ? *result : Json();
  }

  // The display text of a command that must fail without changing anything.
  std::string fail(std::string_view id, const Json& params) {
    const Session before = engine.session();
    const auto history = engine.undo_history();
    const auto result = engine.execute(id, params);
    if (result.has_value()) {
      ADD_FAILURE() << id << " " << params.dump() << " succeeded: " << result->dump();
      return {};
    }
    EXPECT_TRUE(engine.session() == before) << id << " " << params.dump() << " changed the session";
    EXPECT_EQ(engine.undo_history(), history) << id;
    return result.error().display();
  }

  const davud_model::session::EditState& edit() const { return engine.session().edit; }

  TrackId add_track(std::string name, davud_model::track::TrackKind kind = davud_model::track::TrackKind::Audio) {
    return engine.session_mut().add_track(kind, davud_model::mixer::ChannelFormat::stereo(), std::move(name));
  }

  std::size_t undo_steps() const { return engine.undo_history().size(); }
};

}  // namespace setup_fixture
