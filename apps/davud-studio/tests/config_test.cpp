#include "davud/studio/config.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "davud/ui/docking/layouts.h"

namespace davud_studio::config {
namespace config_test_detail {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

EnvLookup fake_env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

class ConfigTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::path(DAVUD_TEST_TMP) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  fs::path dir_;
};

std::string text_of(const ReadOutcome& outcome) {
  if (auto* e = std::get_if<std::string>(&outcome)) return *e;
  return std::holds_alternative<NoDocument>(outcome) ? "<no document>" : "<document>";
}

TEST_F(ConfigTest, ChoosesTheSettingsFolder) {
  const fs::path exe_dir = dir_ / "bin";
  fs::create_directories(exe_dir);
  const fs::path exe = exe_dir / "davud-studio";
  const auto home = fake_env({{"HOME", "/home/u"}});
  EXPECT_EQ(settings_dir(fake_env({{"DAVUD_CONFIG_DIR", ""}, {"HOME", "/home/u"}}), exe), std::nullopt);
  EXPECT_EQ(settings_dir(fake_env({{"DAVUD_CONFIG_DIR", "rel/dir"}}), exe), fs::path("rel/dir"));
  EXPECT_EQ(settings_dir(home, exe), fs::path("/home/u/.config/DAVUD FREE"));
  EXPECT_EQ(settings_dir(fake_env({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/xdg"}}), exe),
            fs::path("/xdg/DAVUD FREE"));
  EXPECT_EQ(settings_dir(fake_env({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "relative"}}), exe),
            fs::path("/home/u/.config/DAVUD FREE"));
  EXPECT_EQ(settings_dir(fake_env({}), exe), std::nullopt);

  // A folder named portable.txt does not make the program portable.
  fs::create_directories(exe_dir / "portable.txt");
  EXPECT_EQ(settings_dir(home, exe), fs::path("/home/u/.config/DAVUD FREE"));
  fs::remove(exe_dir / "portable.txt");

  write_file(exe_dir / "portable.txt", "");
  EXPECT_EQ(settings_dir(home, exe), exe_dir / "DavudFreeData");
  EXPECT_TRUE(fs::is_directory(exe_dir / "DavudFreeData"));
  EXPECT_FALSE(fs::exists(exe_dir / "DavudFreeData" / (".write-test-" + std::to_string(::getpid()))));

  // A portable folder that cannot be written falls back to the profile.
  fs::remove_all(exe_dir / "DavudFreeData");
  write_file(exe_dir / "DavudFreeData", "a file in the way");
  EXPECT_EQ(settings_dir(home, exe), fs::path("/home/u/.config/DAVUD FREE"));
}

TEST_F(ConfigTest, ReadsWithinTheSizeLimitOnly) {
  const fs::path path = dir_ / "ui.json";
  EXPECT_EQ(text_of(read_ui(path, true)), "<no document>");

  std::string exact = "{\"ui_scale\": 1.5}";
  exact.append(max_settings_bytes - exact.size(), ' ');
  write_file(path, exact);
  auto read = read_ui(path, true);
  ASSERT_TRUE(std::holds_alternative<davud_ui::UiState>(read)) << text_of(read);
  EXPECT_EQ(std::get<davud_ui::UiState>(read).ui_scale, 1.5f);

  write_file(path, exact + " ");
  EXPECT_EQ(text_of(read_ui(path, true)), "Settings file exceeds the 4 MiB limit");
}

TEST_F(ConfigTest, BrokenFilesGiveTextsAndNeverCrash) {
  const fs::path path = dir_ / "ui.json";
  const std::pair<std::string, std::string> cases[] = {
      {"{\"ui_scale\": 1.5", "Settings could not be restored: "},
      {"{\"ui_scale\": \"big\"}", "Settings could not be restored: invalid type: string \"big\", expected f32"},
      {"[1, 2, 3]", "Settings could not be restored: "},
      {"\xff\xfe{}", "Settings could not be restored: "},
      {"{\"status\": \"\xc3\"}", "Settings could not be restored: "},
      {"", "Settings could not be restored: "},
      {std::string(max_settings_bytes, '['), "Settings could not be restored: "},
      {"{\"window_size\": [1e400, 2]}", "Settings could not be restored: "},
  };
  for (const auto& [bytes, prefix] : cases) {
    SCOPED_TRACE(bytes.substr(0, 40));
    write_file(path, bytes);
    const std::string text = text_of(read_ui(path, true));
    EXPECT_TRUE(text.starts_with(prefix)) << text;
  }
  fs::remove(path);
  fs::create_directories(path);
  EXPECT_TRUE(text_of(read_ui(path, true)).starts_with("Settings could not be read: "));
}

TEST_F(ConfigTest, OldLayoutsAreDroppedOnRead) {
  const fs::path path = dir_ / "ui.json";
  write_file(path, R"({"docking": {"old": 1}, "mix_docking": [1], "show_video": true})");
  auto read = read_ui(path, true);
  ASSERT_TRUE(std::holds_alternative<davud_ui::UiState>(read)) << text_of(read);
  const auto& state = std::get<davud_ui::UiState>(read);
  EXPECT_TRUE(state.docking.is_null());
  EXPECT_TRUE(state.mix_docking.is_null());
  EXPECT_TRUE(state.show_video);

  const auto kept = davud_ui::docking::stored_json(davud_ui::docking::edit_default());
  write_file(path, nlohmann::ordered_json({{"docking", kept}, {"docking_version", 2}}).dump());
  read = read_ui(path, true);
  EXPECT_EQ(std::get<davud_ui::UiState>(read).docking, kept);
}

// A current layout the docking model refuses is dropped when the settings
// are loaded (the factory layout takes its place, and the status says so)
// and makes the document unusable otherwise; the rest of the settings stay.
TEST_F(ConfigTest, LayoutsThatFailTheirChecksAreDroppedOnLoad) {
  const fs::path path = dir_ / "ui.json";
  const auto edit = davud_ui::docking::stored_json(davud_ui::docking::edit_default());
  const auto console = davud_ui::docking::stored_json(davud_ui::docking::mix_default());
  struct Row {
    const char* key;
    nlohmann::ordered_json stored;
    const char* refusal;
  };
  const std::vector<Row> rows{
      {"docking", nlohmann::ordered_json({{"kept", 1}}),
       "Settings could not be restored: The panel layout must contain its document view and bounded hidden panels"},
      {"docking", nlohmann::ordered_json({{"layout", 5}}),
       "Settings could not be restored: invalid type: integer `5`, expected struct Layout"},
      {"mix_docking", edit, "Settings could not be restored: Clips and MIDI panels belong to the Timeline"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.refusal);
    write_file(path, nlohmann::ordered_json({{row.key, row.stored}, {"docking_version", 2}, {"show_video", true}}).dump());
    auto loaded = read_ui(path, true);
    ASSERT_TRUE(std::holds_alternative<davud_ui::UiState>(loaded)) << text_of(loaded);
    const auto& state = std::get<davud_ui::UiState>(loaded);
    EXPECT_TRUE(state.docking.is_null());
    EXPECT_TRUE(state.mix_docking.is_null());
    EXPECT_TRUE(state.show_video);
    const std::string refusal = row.refusal;
    EXPECT_EQ(text_of(read_ui(path, false)), refusal);
    // The load says which layout gave way, and why.
    const std::string reason = refusal.substr(refusal.find(": ") + 2);
    EXPECT_EQ(state.status, "Panel layout could not be restored: " + reason);
    // The file is readable: a save replaces it in place, sets nothing aside,
    // and keeps every other setting.
    const auto saved = save_ui(path, state);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_FALSE(saved->set_aside.has_value());
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++files;
    EXPECT_EQ(files, 1U);
    auto again = read_ui(path, false);
    ASSERT_TRUE(std::holds_alternative<davud_ui::UiState>(again)) << text_of(again);
    EXPECT_TRUE(std::get<davud_ui::UiState>(again).show_video);
    EXPECT_EQ(std::get<davud_ui::UiState>(again).status, "");
  }
  // The console's own layout passes there.
  write_file(path, nlohmann::ordered_json({{"mix_docking", console}, {"docking_version", 2}}).dump());
  EXPECT_EQ(std::get<davud_ui::UiState>(read_ui(path, false)).mix_docking, console);
  // A layout the program could not use is not written.
  davud_ui::UiState broken;
  broken.mix_docking = edit;
  const auto saved = save_ui(dir_ / "other.json", broken);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "Settings could not be saved: Clips and MIDI panels belong to the Timeline");
  EXPECT_FALSE(fs::exists(dir_ / "other.json"));
}

TEST_F(ConfigTest, SavesPrettyTextAtomically) {
  const fs::path path = dir_ / "sub" / "ui.json";
  davud_ui::UiState state;
  state.ui_scale = 1.1f;
  state.window_size = {1234.5f, 800.0f};
  state.docking_version = 7;
  state.plugin_windows = {{1, 2}};
  state.status = "busy";
  ASSERT_TRUE(save_ui(path, state).has_value());
  // The record in memory keeps what the save leaves out.
  EXPECT_EQ(state.status, "busy");
  EXPECT_EQ(state.docking_version, 7u);
  EXPECT_EQ(state.plugin_windows.size(), 1u);

  const std::string text = read_file(path);
  davud_ui::UiState expected = state;
  expected.plugin_windows.clear();
  expected.status.clear();
  expected.docking_version = 2;
  EXPECT_EQ(text, davud_ui::to_text(expected).value());
  EXPECT_NE(text.find("  \"plugin_windows\": [],\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  \"status\": \"\",\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  \"docking_version\": 2,\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  \"window_size\": [\n    1234.5,\n    800.0\n  ],\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  \"ui_scale\": 1.1\n}"), std::string::npos) << text;
  for (const auto& entry : fs::directory_iterator(path.parent_path())) {
    EXPECT_EQ(entry.path().filename(), "ui.json") << "left behind: " << entry.path();
  }
  auto back = read_ui(path, false);
  ASSERT_TRUE(std::holds_alternative<davud_ui::UiState>(back));
  EXPECT_EQ(std::get<davud_ui::UiState>(back).ui_scale, 1.1f);
  EXPECT_EQ(std::get<davud_ui::UiState>(back).window_size[0], 1234.5f);

  EXPECT_EQ(temp_sibling(path, 42, 1234).filename(), "ui.json.42.1234.tmp");
}

TEST_F(ConfigTest, OversizedStateIsNotSaved) {
  const fs::path path = dir_ / "ui.json";
  ASSERT_TRUE(save_ui(path, {}).has_value());
  const std::string before = read_file(path);
  davud_ui::UiState big;
  big.workspace_dir = std::string(max_settings_bytes, 'x');
  const auto saved = save_ui(path, big);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "Settings exceed the 4 MiB limit");
  EXPECT_EQ(read_file(path), before);
}

TEST_F(ConfigTest, UnreadableFileIsKeptAsideAndAFreshOneSaved) {
  const fs::path path = dir_ / "ui.json";
  const std::string broken = "[\"not a settings document\"]";
  write_file(path, broken);
  davud_ui::UiState state;
  state.show_video = true;
  const auto saved = save_ui(path, state);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  ASSERT_TRUE(saved->set_aside.has_value());
  EXPECT_EQ(read_file(*saved->set_aside), broken);
  EXPECT_TRUE(saved->set_aside->filename().string().starts_with("ui.json.unreadable-"));
  auto back = read_ui(path, true);
  ASSERT_TRUE(std::holds_alternative<davud_ui::UiState>(back));
  EXPECT_TRUE(std::get<davud_ui::UiState>(back).show_video);
  // The next save finds a good file and moves nothing.
  const auto again = save_ui(path, state);
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->set_aside.has_value());
}

TEST_F(ConfigTest, SavePrefsHonoursTheSwitches) {
  env::Env env;
  env.config_dir = dir_ / "cfg";
  env.no_prefs = switch_::Switch::On;
  save_prefs(env, {});
  EXPECT_FALSE(fs::exists(dir_ / "cfg" / "ui.json"));
  env.no_prefs = switch_::Switch::Off;
  save_prefs(env, {});
  EXPECT_TRUE(fs::exists(dir_ / "cfg" / "ui.json"));
  env::Env none;
  save_prefs(none, {});  // no folder: nothing to do, nothing fails
}

TEST_F(ConfigTest, EnvReadResolvesTheFolderAndSwitches) {
  const auto env = env::Env::read_with(
      fake_env({{"DAVUD_CONFIG_DIR", (dir_ / "c").string()}, {"DAVUD_NO_SYSTEM_FONTS", "1"}}), std::nullopt);
  EXPECT_EQ(env.config_dir, dir_ / "c");
  EXPECT_EQ(env.no_system_fonts, switch_::Switch::On);
  EXPECT_TRUE(env.prefs_on());
}

}  // namespace config_test_detail
}  // namespace davud_studio::config
