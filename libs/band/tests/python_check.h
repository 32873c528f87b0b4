#pragma once
// Runs a python3 one-liner and returns what it printed: an independent
// reference for the band's integer arithmetic.

#include <array>
#include <cstdio>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace davud_band::testing {

inline std::string python(const std::string& program) {
  // The system interpreter starts fastest; a version manager's shim costs seconds.
  const char* interpreter = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  std::string command = std::string(interpreter) + " -c '" + program + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "python3 could not be started";
    return {};
  }
  std::string out;
  std::array<char, 4096> buffer{};
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  int status = pclose(pipe);
  if (status != 0) ADD_FAILURE() << "python3 failed (is it installed?): " << command;
  return out;
}

}  // namespace davud_band::testing
