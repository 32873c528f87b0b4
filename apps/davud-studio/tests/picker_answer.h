#pragma once
// Answering the file picker the running program opened (zenity on the
// program's X display) as a user would: the picker of this test is the one
// whose HOME is the test's home folder; Return on its window takes the file
// it proposed. The X calls live in their own file, away from the unity build.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace picker_answer {

struct Picker {
  pid_t pid = 0;
  std::string display;
  std::string authority;  // the X authority file the picker was given, if any
};

// The zenity process started with HOME set to `home`, waiting up to 30 s.
std::optional<Picker> find(const std::filesystem::path& home);
// Presses Return on the picker's window until the picker has ended (at most 30 s).
bool take_proposed_file(const Picker& picker);

}  // namespace picker_answer
