#include "davud/ui/frame/ui_command_pickers.h"

#include <gtest/gtest.h>

#include <vector>

#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/sound_app.h"

namespace pickers_test {

using davud_ui::SoundApp;

class Pickers : public testing::Test {
 protected:
  // A file dialog that answers `chosen` and notes what it was asked for. Its
  // answer waits for the next frame's delivery, as that of a dialog beside
  // the window does.
  void with_dialog(std::optional<std::filesystem::path> chosen) {
    app.services.open_file = [this, chosen](std::string_view purpose, const std::vector<std::string>& extensions,
                                            davud_ui::services::Chosen then) {
      asked.emplace_back(purpose);
      EXPECT_TRUE(extensions.empty());
      EXPECT_TRUE(app.services.answers->begin()) << "one dialog at a time";
      app.services.answers->post(std::move(then), chosen);
    };
  }
  // The next frame takes the dialog's answer.
  void next_frame() { EXPECT_TRUE(app.services.answers->deliver()); }
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  std::vector<std::string> asked;
};

TEST_F(Pickers, WithoutFileDialogsNothingIsTakenCareOf) {
  EXPECT_FALSE(davud_ui::menus::browse_to_open(app));
  EXPECT_FALSE(davud_ui::menus::browse_to_import(app));
  EXPECT_FALSE(davud_ui::menus::invoke_shortcut_dialog(app, "edit.undo"));
  // Without a picker the project's path is asked for in a path dialog.
  EXPECT_TRUE(davud_ui::menus::invoke_shortcut_dialog(app, "session.open"));
  EXPECT_EQ(app.dialogs->open_name(), "path");
}

TEST_F(Pickers, ACancelledPickerIsHandledAndChangesNothing) {
  with_dialog(std::nullopt);
  app.status = "before";
  EXPECT_TRUE(davud_ui::menus::invoke_shortcut_dialog(app, "session.open"));
  next_frame();
  EXPECT_TRUE(davud_ui::menus::invoke_shortcut_dialog(app, "file.import_session_data"));
  next_frame();
  EXPECT_FALSE(davud_ui::menus::invoke_shortcut_dialog(app, "edit.undo"));
  EXPECT_EQ(asked, (std::vector<std::string>{"session.open", "file.import_session_data"}));
  EXPECT_EQ(app.status, "before");
}

TEST_F(Pickers, ImportingSessionDataReportsOnTheStatusLine) {
  with_dialog(std::filesystem::path("/nowhere/\xff\xfe.davud"));
  EXPECT_TRUE(davud_ui::menus::browse_to_import(app));
  EXPECT_TRUE(app.status.empty()) << "the picker has not answered yet";
  EXPECT_TRUE(app.services.answers->showing());
  next_frame();
  EXPECT_FALSE(app.services.answers->showing());
  EXPECT_EQ(app.status, "\"/nowhere/\xef\xbf\xbd\xef\xbf\xbd.davud\" is not valid Unicode");
  with_dialog(std::filesystem::path("/nowhere/missing.davud"));
  EXPECT_TRUE(davud_ui::menus::browse_to_import(app));
  next_frame();
  EXPECT_FALSE(app.status.empty());
  EXPECT_EQ(app.status.find("tracks imported"), std::string::npos) << app.status;
  EXPECT_TRUE(app.engine.session().tracks.empty());
}

}  // namespace pickers_test
