#include "scratch.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace davud_testing {
namespace {

std::string& scratch_path() {
  static std::string path;
  return path;
}

void remove_scratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch_path(), ignored);
}

}  // namespace

const char* scratch_dir() {
  std::string& path = scratch_path();
  if (path.empty()) {
    path = std::string(DAVUD_TEST_TMP_BASE) + "/p" + std::to_string(::getpid());
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    std::atexit(remove_scratch);
  }
  return path.c_str();
}

}  // namespace davud_testing
