// The save question before a command that replaces the project, the path
// keys and path dialogs of the command table, the home folder, and a chosen
// file opened by its kind.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "davud/ui/dialogs/files.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/jobs/import.h"
#include "davud/ui/jobs/long_jobs.h"
#include "davud/ui/dialogs/project_open.h"
#include "davud/ui/sound_app.h"

namespace files_test {

namespace files = davud_ui::dialogs::files;
namespace dl = davud_ui::dialogs;
namespace hosts = davud_ui::frame;
using Json = nlohmann::ordered_json;

TEST(SaveQuestion, OnlyCommandsThatReplaceAnUnsavedProjectAsk) {
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  for (const char* id : {"app.quit", "session.new", "session.open", "session.close", "session.revert",
                         "ui.open_pending_session", "edit.undo"}) {
    EXPECT_FALSE(hosts::ask_to_save(app, id, Json::object())) << id << ": nothing unsaved";
  }
  EXPECT_FALSE(app.dialogs->pending);
  app.engine.session_mut().name = "Changed";
  ASSERT_TRUE(app.engine.is_dirty());
  EXPECT_FALSE(hosts::ask_to_save(app, "edit.undo", Json::object()));
  EXPECT_FALSE(app.dialogs->pending);
  const Json params{{"path", "/x.kelx"}};
  EXPECT_TRUE(hosts::ask_to_save(app, "session.open", params));
  ASSERT_EQ(app.dialogs->open_name(), "save_changes");
  EXPECT_EQ(std::get<dl::SaveChanges>(*app.dialogs->pending).held, (dl::Command{"session.open", params}));
  EXPECT_EQ(dl::title(*app.dialogs->pending), "Unsaved Changes");
  // Revert asks only where its command can run: a project with a file.
  app.dialogs->pending.reset();
  EXPECT_FALSE(hosts::ask_to_save(app, "session.revert", Json::object()));
  EXPECT_FALSE(app.dialogs->pending);
  EXPECT_EQ(dl::title(dl::SaveChanges{{"session.revert", Json::object()}}), "Revert to Saved");
  EXPECT_EQ(files::run_or_ask(app.core, hosts::dialogs_host(app), "session.close", Json::object()).value(),
            Json(nullptr));
}

TEST(PathDialogs, KeysTitlesAndSuggestedPaths) {
  const std::vector<std::pair<std::string, std::optional<std::string_view>>> keys = {
      {"session.open", "path"},       {"session.save_as", "path"},   {"file.export_midi", "path"},
      {"file.print_score", "path"},   {"file.export_session_text", std::nullopt},
      {"file.bounce_stems", "dir"},   {"track.bounce", "dir"},       {"edit.undo", std::nullopt},
      {"no.such_command", std::nullopt}};
  for (const auto& [id, key] : keys) {
    EXPECT_EQ(files::path_key(id), key) << id;
    EXPECT_EQ(files::takes_path(id), key.has_value()) << id;
  }
  const auto midi = files::path_dialog("file.export_midi", "/home/me", "Song");
  ASSERT_TRUE(midi);
  EXPECT_EQ(midi->path, "/home/me/Song.mid");
  EXPECT_EQ(midi->key, "path");
  EXPECT_TRUE(midi->title.ends_with(" - MIDI")) << midi->title;
  const auto import = files::path_dialog("file.import_midi", "/home/me", "Song");
  ASSERT_TRUE(import);
  EXPECT_EQ(import->path, "/home/me/") << "an import suggests the folder only";
  const auto stems = files::path_dialog("file.bounce_stems", "/home/me", "Song");
  ASSERT_TRUE(stems);
  EXPECT_EQ(stems->path, "/home/me/");
  EXPECT_EQ(stems->key, "dir");
  const auto copy = files::path_dialog("session.save_template", "/home/me", "Song");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->path, "/home/me/Song.kelx");
  EXPECT_EQ(copy->title, "File - Save As Template") << "trailing dots go";
  EXPECT_FALSE(files::path_dialog("edit.undo", "/home/me", "Song"));
}

TEST(PathDialogs, AComposedTitleIsShownInTheInterfaceLanguage) {
  namespace i18n = davud_ui::i18n;
  struct Case {
    const char* id;
    i18n::Lang lang;
    const char* shown;
  };
  const Case cases[] = {
      {"session.save_template", i18n::Lang::En, "File - Save As Template"},
      {"session.save_template", i18n::Lang::De, "Datei - Als Vorlage speichern"},
      {"file.export_midi", i18n::Lang::Ru, "Экспорт - MIDI"},
      {"track.bounce", i18n::Lang::De, "Spur - Spur exportieren"},
  };
  for (const Case& c : cases) {
    const auto prompt = files::path_dialog(c.id, "/home/me", "Song");
    ASSERT_TRUE(prompt) << c.id;
    i18n::CURRENT.store(static_cast<std::uint8_t>(c.lang));
    EXPECT_EQ(files::shown_title(*prompt), c.shown) << c.id;
  }
  i18n::CURRENT.store(0);
  // A whole title goes through the table as it is.
  EXPECT_EQ(files::shown_title(davud_ui::dialogs::PathPrompt{"session.open", "Open Project", "/", "path"}), "Open Project");
}

TEST(PathDialogs, HomeFolder) {
  const char* old = std::getenv("HOME");
  const std::string kept = old ? old : "";
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(files::default_dir(), "/home/someone");
  setenv("HOME", "", 1);
  EXPECT_EQ(files::default_dir(), "") << "an empty value counts";
  setenv("HOME", kept.c_str(), 1);
}

namespace files_test_imports {

// Audio files are imported in the background: the queue is stepped until it
// is empty, as the frames would.
void finish_imports(davud_ui::SoundApp& app) {
  auto& imports = app.long_jobs->importing;
  for (int i = 0; i < 2000 && (imports.in_flight || !imports.queue.empty()); ++i) {
    davud_ui::import::step(app.core, app.long_jobs->importing);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace files_test_imports

TEST(OpenPath, FilesOpenByTheirKind) {
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  const std::filesystem::path dir = std::filesystem::path(DAVUD_TEST_TMP) / "open_path_kinds";
  std::filesystem::create_directories(dir);
  // Each kind reaches its own command, which names the file it could not read.
  struct Case {
    std::string name;
    std::string command_word;
  };
  const std::vector<Case> cases = {
      {"Song.KELX", "Song.KELX"},   {"TAKE.MID", "TAKE.MID"}, {"take.midi", "take.midi"},
      {"clip.wav", "clip.wav"},     {".kelx", ".kelx"},
  };
  for (const auto& c : cases) {
    app.status.clear();
    hosts::open_path(app, dir / c.name);
    files_test_imports::finish_imports(app);
    EXPECT_NE(app.status.find(c.command_word), std::string::npos) << c.name << ": " << app.status;
  }
  // A project file opens as the session: the project becomes the open one.
  ASSERT_TRUE(app.run("session.save_as", Json{{"path", (dir / "Real.kelx").string()}}).has_value()) << app.status;
  ASSERT_TRUE(app.run("session.new", Json::object()).has_value());
  hosts::open_path(app, dir / "Real.kelx");
  // Its audio decodes on a thread of its own; the open follows in a frame.
  for (int frame = 0; frame < 1000 && davud_ui::project_open::step(app.core, hosts::dialogs_host(app)); ++frame) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(app.engine.path());
  EXPECT_NE(app.engine.path()->find("Real.kelx"), std::string::npos);
  // A path that is not UTF-8 opens nothing and says why.
  hosts::open_path(app, dir / std::string("bad\xff.wav"));
  EXPECT_TRUE(app.status.ends_with(" is not valid Unicode")) << app.status;
}

}  // namespace files_test
