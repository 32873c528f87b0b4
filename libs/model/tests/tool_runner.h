#pragma once
// Runs an outside program for the tests that let an independent tool judge
// our output. A missing tool fails the test; it never passes silently.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace davud_model_test {

struct ToolResult {
  int status = -1;
  std::string output;
};

// Runs a shell command and collects its standard output.
inline ToolResult run_tool(const std::string& command) {
  ToolResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
  result.status = ::pclose(pipe);
  return result;
}

inline void require_tool(const std::string& path) {
  ASSERT_TRUE(std::filesystem::exists(path)) << "the test needs " << path << " (installed by scripts/setup)";
}

inline std::filesystem::path scratch(const std::string& name) {
  return std::filesystem::path(DAVUD_TEST_TMP) / name;
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace davud_model_test
