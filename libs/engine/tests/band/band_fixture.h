/*
 * Gives each band test its own engine on an empty 48 kHz session and drives it through
 * `Engine::execute`. `run` expects a command to succeed and `fails` expects an error and returns
 * its text; both record a mismatch and let the test go on. The readers look at the engine's live
 * session, so a reference taken from `musician` must not be used after a command that changes the
 * list of musicians. `document` gives the whole session as text for before-and-after comparisons.
 */
#pragma once
// A fresh engine for the band tests, with helpers to run band commands and
// read the band and its musicians' clips.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/band/band.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace band_test {

using Json = nlohmann::ordered_json;
using davud_engine::Engine;
using davud_model::band::Musician;

class BandTest : public ::testing::Test {
 protected:
  Engine engine{davud_model::session::Session::create("Band", 48000)};

  Json run(std::string_view id, const Json& params = Json::object()) {
    auto result = engine.execute(id, params);
    EXPECT_TRUE(result) << id << ": " << (result ? "" : result.error().display());
    return result ? *result : Json();
  }
  std::string fails(std::string_view id, const Json& params) {
    auto result = engine.execute(id, params);
    EXPECT_FALSE(result) << id << " succeeded: " << (result ? result->dump() : "");
    return result ? std::string() : result.error().display();
  }
  const davud_model::band::Band& band() const { return engine.session().band; }
  const Musician& musician(std::size_t i) const { return band().musicians.at(i); }
  // A musician without a readable part gives an empty list, so tests that need notes have to check
  // for them.
  std::vector<davud_midi::sequence::Note> part(const Musician& m) const {
    return davud_engine::band::part_of(engine.session(), m, davud_engine::band::song_of(engine.session()).start)
        .value_or(std::vector<davud_midi::sequence::Note>{});
  }
  std::string document() const { return *engine.session().to_json(); }
};

}  // namespace band_test
