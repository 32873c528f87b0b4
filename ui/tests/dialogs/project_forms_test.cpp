// The New Project and Project Format forms: the rate texts, the proposed
// file and the name taken from the chosen one, the command each confirmation
// produces, the picker's cancel keeping the dialog, a blank project name
// refused, and the rows each dialog shows, through the toolkit's event queue.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/files.h"
#include "davud/ui/dialogs/project_forms.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/sound_app.h"
#include "form_frames.h"

namespace project_forms_test {

namespace fs = std::filesystem;
namespace dl = davud_ui::dialogs;
using Json = nlohmann::ordered_json;

// The kilohertz text has as many decimals as the rate needs: 48000 gives "48", 44100 gives "44.1"
// and 22050 gives "22.05". The offered rates are compared as a whole list, so their order counts
// too.
TEST(ProjectRates, HertzAndShortestKilohertz) {
  struct Case {
    std::uint32_t hz;
    std::string khz;
  };
  const Case cases[] = {{44100, "44.1 kHz"},  {48000, "48 kHz"},   {88200, "88.2 kHz"},
                        {176400, "176.4 kHz"}, {22050, "22.05 kHz"}, {384000, "384 kHz"}};
  for (const Case& c : cases) EXPECT_EQ(dl::rate_khz_text(c.hz), c.khz);
  EXPECT_EQ(dl::rate_hz_text(96000), "96000 Hz");
  const std::vector<std::uint32_t> offered(dl::new_project_rates().begin(), dl::new_project_rates().end());
  EXPECT_EQ(offered, (std::vector<std::uint32_t>{44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000}));
}

// The proposal trims the typed name and falls back to "Untitled" when nothing is left. The name
// from a file drops the last extension only, so "v1.2 mix.kelx" keeps its inner dot. A name that
// is just ".kelx" counts as having no extension in std::filesystem and stays whole. A path without
// a file name, or one that is not valid UTF-8, gives the fallback.
TEST(ProjectNames, TheProposalAndTheNameFromTheChosenFile) {
  EXPECT_EQ(dl::proposed_project_name(""), "Untitled");
  EXPECT_EQ(dl::proposed_project_name(" \t "), "Untitled");
  EXPECT_EQ(dl::proposed_project_name("  Demo  "), "Demo");
  struct Case {
    fs::path chosen;
    std::string name;
  };
  const Case cases[] = {
      {"/songs/Demo Take.kelx", "Demo Take"}, {"/songs/v1.2 mix.kelx", "v1.2 mix"}, {"/songs/Plain", "Plain"},
      {"/songs/.kelx", ".kelx"},              {"/songs/", "Fallback"},               {"/songs/\xFF.kelx", "Fallback"},
  };
  for (const Case& c : cases) EXPECT_EQ(dl::project_name_from(c.chosen, "Fallback"), c.name) << c.chosen;
}

TEST(ProjectCommands, NewProjectAndProjectFormat) {
  // The spaces around the name are there on purpose: the new-project command passes them on, while
  // the project-format command below trims its name.
  dl::NewSession typed{" Song ", "16", 96000};
  EXPECT_EQ(dl::new_project_command(typed, std::nullopt),
            (dl::Command{"session.new", Json{{"name", " Song "}, {"sample_rate", 96000}, {"bit_depth", "16"}}}))
      << "without a picker the name goes as typed";
  // With a chosen file the command also carries its path.
  EXPECT_EQ(dl::new_project_command(typed, "/p/Song.kelx").params["path"], "/p/Song.kelx");

  const dl::ProjectFormat format{"  Live Set ", "29.97 Drop", "32f"};
  EXPECT_EQ(dl::project_format_command(format),
            (dl::Command{"setup.session", Json{{"name", "Live Set"}, {"frame_rate", "29.97 Drop"}, {"bit_depth", "32f"}}}));
  EXPECT_TRUE(dl::project_format_enabled(format));
  // The name is judged after trimming, so a space and a tab count as blank.
  EXPECT_FALSE(dl::project_format_enabled({" \t", "30", "24"}));
}

class ProjectForms : public ::testing::Test {
 protected:
  // The open project runs at 44,100, which differs from the 48,000 a new project starts with, so a
  // test can tell which of the two a value came from.
  davud_ui::SoundApp app{davud_engine::Engine{davud_model::session::Session::create("Song", 44100)}, nullptr, {}};
  // Takes the app above, so it has to be declared after it.
  form_frames::FormFrames ui{app};

  // Opens a dialog by its command id. The dialog's own name differs: "session.new" opens
  // "new_session" and "setup.session" opens "session". A failed assertion here leaves only this
  // helper, and the calling test runs on.
  void open(std::string_view id) {
    ASSERT_TRUE(app.dialogs->open_for_command(app.core, id));
    ui.frame();
    ui.frame();
  }
};

// No save_file service is set, so Enter runs the command directly and the project exists without a
// file path.
TEST_F(ProjectForms, NewProjectWithoutAPickerCreatesWhatWasChosen) {
  open("session.new");
  ASSERT_EQ(app.dialogs->open_name(), "new_session");
  EXPECT_FALSE(ui.node("32-bit float")) << "a new project records in 16 or 24 bits";
  EXPECT_TRUE(ui.node("24-bit")->selected);
  // Types without clicking the field first, so the next line also proves that the name field had
  // the focus on opening.
  ui.retype("Demo");
  ASSERT_EQ(std::get<dl::NewSession>(*app.dialogs->pending).name, "Demo") << "the name has the keyboard";
  ASSERT_TRUE(ui.click("16-bit"));
  ui.key(ImGuiKey_Enter);
  EXPECT_FALSE(app.dialogs->pending) << app.status;
  EXPECT_EQ(app.engine.session().name, "Demo");
  // The rate was not touched in the form, so 48,000 shows that it does not follow the open
  // project's 44,100.
  EXPECT_EQ(app.engine.session().sample_rate.hz, 48000U) << "the opener's rate";
  EXPECT_EQ(app.engine.session().bit_depth, davud_model::session::BitDepthSetting::Int16);
  EXPECT_FALSE(app.engine.path());
}

TEST_F(ProjectForms, NewProjectAsksThePickerAndNamesTheProjectAfterTheFile) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "project-forms-picker";
  // Clears what an earlier run saved, or the check at the end that the file exists could pass
  // without a new save.
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<fs::path> proposed;
  // Empty at first, which stands for a cancelled picker; the second round sets a path.
  std::optional<fs::path> answer;
  // The picker answers in a later frame, as the one beside the window does.
  davud_ui::services::Chosen waiting;
  // Only records the proposal and keeps the callback, so the test decides when the answer comes.
  // It refers to locals of this test and must not be called after the test ends.
  app.services.save_file = [&](std::string_view id, const fs::path& suggested, davud_ui::services::Chosen then) {
    EXPECT_EQ(id, "session.new");
    proposed.push_back(suggested);
    waiting = std::move(then);
  };
  open("session.new");
  // A blank name does not block this form: the picker is asked with "Untitled" as the proposed
  // file.
  ui.retype("   ");
  ui.key(ImGuiKey_Enter);
  ASSERT_EQ(proposed.size(), 1U);
  EXPECT_EQ(proposed[0], fs::path(dl::files::default_dir()) / "Untitled.kelx");
  ui.frame();
  EXPECT_EQ(app.dialogs->open_name(), "new_session") << "the dialog waits for the picker";
  ASSERT_TRUE(waiting);
  // std::exchange empties the slot before the callback runs, so the later check of waiting can
  // only succeed if the picker was asked a second time.
  std::exchange(waiting, nullptr)(answer);
  ui.frame();
  EXPECT_EQ(app.dialogs->open_name(), "new_session") << "a cancelled picker keeps the dialog";
  // The proposal did not replace what was typed.
  EXPECT_EQ(std::get<dl::NewSession>(*app.dialogs->pending).name, "   ");

  answer = dir / "Demo Take.kelx";
  // After a cancel Enter asks again, so the count goes to two.
  ui.key(ImGuiKey_Enter);
  ASSERT_EQ(proposed.size(), 2U);
  ui.frame();
  EXPECT_EQ(app.dialogs->open_name(), "new_session");
  ASSERT_TRUE(waiting);
  std::exchange(waiting, nullptr)(answer);
  ui.frame();
  EXPECT_FALSE(app.dialogs->pending) << app.status;
  // The name comes from the chosen file and not from the blank field.
  EXPECT_EQ(app.engine.session().name, "Demo Take");
  ASSERT_TRUE(app.engine.path());
  EXPECT_EQ(fs::path(*app.engine.path()), answer);
  EXPECT_TRUE(fs::exists(*answer)) << "the new project is saved there at once";
}

// An Enter held while the picker is open repeats, but opens no second one.
TEST_F(ProjectForms, AnEnterHeldWhileThePickerIsOpenOpensItOnce) {
  int asked = 0;
  davud_ui::services::Chosen waiting;
  app.services.save_file = [&](std::string_view, const fs::path&, davud_ui::services::Chosen then) {
    ++asked;
    // Marks the question as open, as the answers queue expects before the post() and deliver()
    // below.
    ASSERT_TRUE(app.services.answers->begin());
    waiting = std::move(then);
  };
  open("session.new");
  // Sends only the press; the release follows after the loop, so the key stays down in between.
  ui.frame([](ImGuiIO& io) { io.AddKeyEvent(ImGuiKey_Enter, true); });
  // Ten frames of 0.1 s make one second of holding, well past ImGui's default repeat delay. At the
  // usual 1/60 s ten frames would last about 0.17 s and no repeat would occur.
  for (int i = 0; i < 10; ++i) ui.frame([](ImGuiIO& io) { io.DeltaTime = 0.1F; });
  ui.frame([](ImGuiIO& io) { io.AddKeyEvent(ImGuiKey_Enter, false); });
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(waiting);
  // The answer takes the queue's way here: post() hands it in and deliver() runs it, with an empty
  // optional for a cancel.
  app.services.answers->post(std::move(waiting), std::nullopt);
  EXPECT_TRUE(app.services.answers->deliver());
  ui.frame();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(app.dialogs->open_name(), "new_session") << "cancelled: the dialog stays";
}

TEST_F(ProjectForms, NewProjectRefusesAPathThatIsNotUnicode) {
  // This picker answers at once, inside the call that asks it, and not in a later frame.
  app.services.save_file = [](std::string_view, const fs::path&, davud_ui::services::Chosen then) {
    then(fs::path("/tmp/\xFF.kelx"));
  };
  open("session.new");
  ui.key(ImGuiKey_Enter);
  ui.frame();
  EXPECT_EQ(app.dialogs->open_name(), "new_session");
  EXPECT_EQ(app.status, "\"/tmp/\\ufffd.kelx\" is not valid Unicode");
}

TEST_F(ProjectForms, ProjectFormatShowsTheFixedRateAndSendsATrimmedName) {
  // Set through the command so that the form opens with 32-bit float chosen, a depth this dialog
  // offers and the new-project form does not.
  ASSERT_TRUE(app.run("setup.session", Json{{"bit_depth", "32f"}}).has_value());
  open("setup.session");
  ASSERT_EQ(app.dialogs->open_name(), "session");
  const auto rate = ui.node("Sample Rate");
  ASSERT_TRUE(rate);
  EXPECT_EQ(rate->value, "44.1 kHz");
  EXPECT_FALSE(ui.node("Saved in")) << "never saved";
  EXPECT_TRUE(ui.node("32-bit float")->selected);
  ASSERT_TRUE(ui.node("Project name"));
  ui.retype("  Live Set  ");
  ASSERT_TRUE(ui.click("24-bit"));
  // Counted just before Enter, after the setup command and the edits in the form, so the name and
  // the bit depth together must make exactly one step.
  const auto steps = app.engine.undo_history().size();
  ui.key(ImGuiKey_Enter);
  EXPECT_FALSE(app.dialogs->pending) << app.status;
  EXPECT_EQ(app.engine.session().name, "Live Set");
  EXPECT_EQ(app.engine.session().bit_depth, davud_model::session::BitDepthSetting::Int24);
  EXPECT_EQ(app.engine.undo_history().size(), steps + 1);
}

TEST_F(ProjectForms, ABlankProjectNameCannotBeConfirmed) {
  open("setup.session");
  ui.retype(" ");
  // Enter has no effect while the name is blank: the dialog stays open and the project keeps its
  // name. Escape still closes it.
  ui.key(ImGuiKey_Enter);
  EXPECT_EQ(app.dialogs->open_name(), "session");
  EXPECT_EQ(app.engine.session().name, "Song");
  ui.key(ImGuiKey_Escape);
  EXPECT_FALSE(app.dialogs->pending);
}

TEST_F(ProjectForms, ASavedProjectShowsWhereItIs) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "project-forms-saved";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Saving gives the engine a path, and with it the "Saved in" row appears, which a project that
  // was never saved does not have.
  ASSERT_TRUE(app.run("session.save_as", Json{{"path", (dir / "Song.kelx").string()}}).has_value()) << app.status;
  open("setup.session");
  const auto saved = ui.node("Saved in");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->value, *app.engine.path());
}

// A row's explanation is drawn in the room left of its control: the dialog
// grows until the longest one fits whole, in English as in the longer
// German and Russian texts.
TEST_F(ProjectForms, EveryExplanationFitsBesideItsControlInEachLanguage) {
  namespace i18n = davud_ui::i18n;
  struct Case {
    const char* command;
    const char* explanation;
    // The first choice of the row; its left edge limits the room for the explanation. The same
    // label finds it in all three languages.
    const char* first_choice;
  };
  const Case cases[] = {
      {"setup.session", "What new recordings are written in.", "16-bit"},
      {"session.new", "Set now: what the project's recordings are written in.", "16-bit"},
  };
  for (const auto lang : {i18n::Lang::En, i18n::Lang::De, i18n::Lang::Ru}) {
    i18n::CURRENT.store(static_cast<std::uint8_t>(lang));
    for (const Case& c : cases) {
      // Names the language and the command in a failure, since the same checks run for six
      // combinations.
      SCOPED_TRACE(std::string(i18n::code(lang)) + " " + c.command);
      open(c.command);
      // The window takes its new width over the frames after it opens.
      for (int i = 0; i < 4; ++i) ui.frame();
      const auto choice = ui.node(c.first_choice);
      ASSERT_TRUE(choice);
      const float row_left = ui.dialog_content_left() + 12.0F;  // a card's inner margin
      // The width between the row's left edge and the choice, less a gap of 8. With the content at
      // 20 and the choice at 300 it is 300 - 8 - 32 = 260, and the translated text may be at most
      // that wide.
      const float room = choice->rect.left - 8.0F - row_left;
      // Measures the translated text, not the English key. Family and size have to match what the
      // row draws with, or the comparison says nothing about the dialog.
      const float wanted =
          davud_ui::widgets::text_size(davud_ui::widgets::Family::Proportional, 10.5F, i18n::tr(c.explanation)).first;
      EXPECT_GE(room, wanted) << "the explanation is cut";
      // Closes the dialog so that the next command opens its own from an empty pending slot.
      ui.key(ImGuiKey_Escape);
      ASSERT_FALSE(app.dialogs->pending);
    }
  }
  // The language setting outlives the test; left alone, later tests in the same process would run
  // in Russian, the last one of the loop.
  i18n::CURRENT.store(0);
}

}  // namespace project_forms_test
