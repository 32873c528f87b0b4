// "--house-selftest" on the real program: its line and exit code without a
// plug-in folder's content, before any window or audio device is set up.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "program_fixture.h"

namespace house_program_test {

namespace fs = std::filesystem;

class HouseProgram : public program_test::ProgramTest {};

TEST_F(HouseProgram, SelfTestReportsAnEmptyOrMissingFolder) {
  const fs::path empty = dir_ / "PlugIns";
  fs::create_directories(empty);
  std::ofstream(empty / "notes.txt") << "not a bundle";
  for (const fs::path& folder : {empty, dir_ / "missing"}) {
    auto env = base_env();
    env["DAVUD_PLUGINS"] = folder.string();
    const program_test::ProgramRun run = run_plain({"--house-selftest"}, env);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "house self-test: FAILED: no plug-ins in " + folder.string() + "\n");
  }
  // Only in first place, and only in this spelling, is it the self-test.
  auto env = base_env();
  env["DAVUD_PLUGINS"] = empty.string();
  const program_test::ProgramRun upper = run_plain({"--HOUSE-SELFTEST"}, env);
  EXPECT_EQ(upper.out.find("house self-test"), std::string::npos);
}

}  // namespace house_program_test
