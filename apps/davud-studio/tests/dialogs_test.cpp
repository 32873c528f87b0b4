// The file dialogs on a machine prepared by scripts/setup: the dialog program
// is there and the program offers all three dialogs through it.

#include <gtest/gtest.h>

#include <unistd.h>

#include "davud/studio/dialogs.h"

namespace dialogs_test {

TEST(FileDialogs, AllThreeAreOfferedOnAPreparedMachine) {
  // GTK programs need a display even to print their version, so the check is
  // that the dialog program is installed and executable.
  ASSERT_EQ(::access("/usr/bin/zenity", X_OK), 0) << "zenity is not installed (scripts/setup installs it)";

  davud_ui::services::Services services;
  davud_studio::services::add_dialogs(services);
  EXPECT_TRUE(static_cast<bool>(services.open_file));
  EXPECT_TRUE(static_cast<bool>(services.save_file));
  EXPECT_TRUE(static_cast<bool>(services.pick_folder));
}

}  // namespace dialogs_test
