#include "davud/studio/startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

namespace davud_studio::startup {
namespace {

namespace fs = std::filesystem;

TEST(Startup, InitialWindowSize) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<std::array<float, 2>, std::array<float, 2>> cases[] = {
      {{1280, 720}, {1280, 720}},   {{959, 1000}, {1600, 1000}},  {{1600, 599}, {1600, 1000}},
      {{960, 600}, {960, 600}},     {{nan, 700}, {1600, 1000}},   {{inf, 700}, {1600, 1000}},
      {{20000, 700}, {16384, 700}}, {{1000, 1e9f}, {1000, 16384}},
  };
  for (const auto& [saved, expected] : cases) {
    davud_ui::UiState state;
    state.window_size = saved;
    EXPECT_EQ(initial_window_size(state), expected) << saved[0] << " x " << saved[1];
  }
}

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the program with exactly the given environment.
ProgramRun run_program(const fs::path& dir, std::vector<std::string> args, const std::map<std::string, std::string>& env) {
  fs::create_directories(dir);
  const fs::path out = dir / "out.txt";
  const fs::path err = dir / "err.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  args.insert(args.begin(), DAVUD_STUDIO_EXE);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_texts;
  for (const auto& [k, v] : env) env_texts.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_texts) envp.push_back(e.data());
  envp.push_back(nullptr);
  ProgramRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = read_file(out);
  run.err = read_file(err);
  return run;
}

class ProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::path(DAVUD_TEST_TMP) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home");
  }
  std::map<std::string, std::string> base_env() const { return {{"HOME", (dir_ / "home").string()}}; }
  fs::path dir_;
};

TEST_F(ProgramTest, HelpVersionAndErrorsEndTheProcessBeforeStartUp) {
  const ProgramRun help = run_program(dir_, {"--help"}, base_env());
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.ends_with("\n  ignored with a warning in the log.\n")) << help.out;
  EXPECT_EQ(help.err.find("DAVUD FREE 1.2.32"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "home" / ".config"));

  const ProgramRun version = run_program(dir_, {"--version"}, base_env());
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("davud-studio 1.2.32 (linux ")) << version.out;

  const ProgramRun bad = run_program(dir_, {"--control", "10.1.2.3:80"}, base_env());
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("the control server listens on 127.0.0.1 only"), std::string::npos) << bad.err;
}

TEST_F(ProgramTest, EmptyConfigDirMeansNoLogFileAndDefaults) {
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = "";
  const ProgramRun run = run_program(dir_, {}, env);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("INFO  [main] davud_studio: DAVUD FREE 1.2.32 (linux "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("WARN  [main] davud_studio: no log file: no settings directory (profile override is "
                         "empty or platform configuration is unavailable)"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "home" / ".config"));
}

TEST_F(ProgramTest, BrokenSettingsWarnOnceAndAreKeptAside) {
  const fs::path cfg = dir_ / "cfg";
  fs::create_directories(cfg);
  std::ofstream(cfg / "ui.json") << "{\"ui_scale\": ";
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = cfg.string();
  const ProgramRun run = run_program(dir_, {}, env);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("WARN  [main] davud_studio: Settings could not be restored: "), std::string::npos)
      << run.err;
  const std::string log = read_file(cfg / "logs" / "davud-studio.log");
  EXPECT_NE(log.find("DAVUD FREE 1.2.32"), std::string::npos);
  EXPECT_NE(log.find("Settings could not be restored: "), std::string::npos);
  // The exit save wrote a fresh file and kept the broken one beside it.
  EXPECT_TRUE(read_file(cfg / "ui.json").starts_with("{\n  \"audio\""));
  int kept = 0;
  for (const auto& e : fs::directory_iterator(cfg)) {
    if (e.path().filename().string().starts_with("ui.json.unreadable-")) {
      ++kept;
      EXPECT_EQ(read_file(e.path()), "{\"ui_scale\": ");
    }
  }
  EXPECT_EQ(kept, 1);

  // The next run starts from the fresh file without a warning, and the log
  // of the first run is now the older generation.
  const ProgramRun again = run_program(dir_, {}, env);
  EXPECT_EQ(again.err.find("Settings could not"), std::string::npos) << again.err;
  EXPECT_NE(read_file(cfg / "logs" / "davud-studio.1.log").find("Settings could not be restored"), std::string::npos);
}

TEST_F(ProgramTest, NoPrefsReadsAndWritesNothing) {
  const fs::path cfg = dir_ / "cfg";
  fs::create_directories(cfg);
  std::ofstream(cfg / "ui.json") << "broken";
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = cfg.string();
  env["DAVUD_NO_PREFS"] = " YES ";
  const ProgramRun run = run_program(dir_, {}, env);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.find("WARN"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(cfg / "logs"));
  EXPECT_EQ(read_file(cfg / "ui.json"), "broken");
}

}  // namespace
}  // namespace davud_studio::startup
