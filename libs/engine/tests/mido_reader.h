#pragma once
// Runs a python3-mido script over a MIDI file a test wrote and answers what
// the script prints: the independent reading the MIDI tests compare against.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace mido_reader {

// Writes `script` as `script_name` beside `file` and runs it with the file as
// its argument. A failing run (mido missing, an unreadable file) fails the test.
inline std::string run(const std::filesystem::path& file, std::string_view script, std::string_view script_name) {
  const std::filesystem::path path = file.parent_path() / script_name;
  std::ofstream(path) << script;
  const std::string command = "/usr/bin/python3 " + path.string() + " " + file.string() + " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot start python3";
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << "python3-mido is required (scripts/setup installs python3-mido): " << output;
  return output;
}

}  // namespace mido_reader
