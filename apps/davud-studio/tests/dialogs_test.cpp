// The file dialogs on a machine prepared by scripts/setup: the dialog program
// is there, runs, and the program offers all three dialogs through it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "davud/studio/dialogs.h"

namespace dialogs_test {

TEST(FileDialogs, AllThreeAreOfferedOnAPreparedMachine) {
  std::string version;
  if (FILE* pipe = ::popen("/usr/bin/zenity --version 2>/dev/null", "r")) {
    char buffer[128];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) version += buffer;
    ::pclose(pipe);
  }
  ASSERT_FALSE(version.empty()) << "zenity is not installed (scripts/setup installs it)";

  davud_ui::services::Services services;
  davud_studio::services::add_dialogs(services);
  EXPECT_TRUE(static_cast<bool>(services.open_file));
  EXPECT_TRUE(static_cast<bool>(services.save_file));
  EXPECT_TRUE(static_cast<bool>(services.pick_folder));
}

}  // namespace dialogs_test
