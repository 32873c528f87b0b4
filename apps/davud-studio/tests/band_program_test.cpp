// The band answers a request in words sent to the running program through
// its control server.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace program_test {
namespace band_program_test_detail {

// Four commands share one program run, so order matters: the drummer from the first is still in
// the band when the later ones are answered.
TEST_F(ProgramTest, BandAskThroughTheControlServer) {
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  auto execute = [](int id, const char* command, json params) {
    // The outer `params` is the envelope of engine.execute; the inner one holds the command's own
    // arguments.
    return json{{"id", id}, {"method", "engine.execute"}, {"params", {{"command", command}, {"params", params}}}};
  };
  const ProgramRun run = run_windowed(
      {"--no-audio"}, env,
      {execute(1, "band.drummer", json::object()),
       execute(2, "band.ask", {{"text", "add a walking bass, 8 bars"}}),
       execute(3, "band.ask", {{"text", "   "}}),
       execute(4, "band.state", json::object())});
  EXPECT_EQ(run.status, 0) << run.err;
  // One more reply than the four requests; replies 0 to 3 answer ids 1 to 4. The assert guards the
  // indexing below.
  ASSERT_EQ(run.replies.size(), 5u) << run.err;
  ASSERT_TRUE(run.replies[1]["ok"].get<bool>()) << run.replies[1].dump();
  const json& asked = run.replies[1]["result"];
  EXPECT_EQ(asked["added"], json::array({"Bass"}));
  EXPECT_EQ(asked["understood"], json::array({"walking bass", "the length"}));
  EXPECT_FALSE(asked["nothing"].get<bool>());
  EXPECT_FALSE(run.replies[2]["ok"].get<bool>());
  // Matching the message shows that the three spaces were refused as missing text, not for another
  // reason.
  EXPECT_NE(run.replies[2].dump().find("`text` required"), std::string::npos) << run.replies[2].dump();
  const json& state = run.replies[3]["result"];
  EXPECT_EQ(state["bars"], 8);
  // Drummer plus bass: the refused request added nobody, and index 1 exists for the next check.
  ASSERT_EQ(state["musicians"].size(), 2u) << state.dump();
  EXPECT_EQ(state["musicians"][1]["touches"], json::array({"walking"}));
}

}  // namespace band_program_test_detail
}  // namespace program_test
