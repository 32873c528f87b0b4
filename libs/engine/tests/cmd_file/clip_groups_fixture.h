#pragma once
// The common ground of the clip group tests: an engine on tracks A, B and C,
// a scratch folder per test, group documents written from records, WAV files
// made by sox and files probed by ffprobe.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../cmd_edit/edit_fixture.h"
#include "davud/engine/clip_group_file.h"

namespace clip_groups_test {

using namespace edit_fixture;
namespace fs = std::filesystem;
using davud_engine::clip_group_file::GroupFile;

inline std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void spit(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The standard output of a shell command; the test fails when it exits with an error.
inline std::string tool(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char chunk[4096];
  while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, got);
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << command << " failed (is the tool installed?)";
  return out;
}

// The names in a folder, sorted.
inline std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline Clip midi_clip(std::uint64_t id, std::int64_t start, std::int64_t length) {
  std::string name = "m";  // appended: GCC 12 warns falsely on "m" + text
  name += std::to_string(id);
  return Clip::midi(ClipId{id}, std::move(name), start, length, {});
}

class ClipGroupTest : public EditTest {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::path(DAVUD_TEST_TMP) / "clip_groups" / info->test_suite_name() / info->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
  }

  std::string at(const std::string& name) const { return (dir / name).string(); }

  // Writes the document as stored text; answers its path.
  std::string write_group(const std::string& name, const GroupFile& file) const {
    spit(dir / name, davud_engine::clip_group_file::to_text(file));
    return at(name);
  }

  // A mono 32-bit float WAV of a 440 Hz sine made by sox.
  void sox_wav(const std::string& name, int rate, double seconds) const {
    fs::create_directories((dir / name).parent_path());
    tool("sox -n -r " + std::to_string(rate) + " -c 1 -b 32 -e floating-point '" + at(name) + "' synth " +
         std::to_string(seconds) + " sine 440 vol 0.5 2>&1");
  }

  GroupFile read_group(const std::string& name) const {
    auto file = davud_engine::clip_group_file::parse(slurp(dir / name));
    EXPECT_TRUE(file.has_value()) << (file ? "" : file.error());
    return file ? *file : GroupFile{};
  }

  Json import(const Json& params) { return run("file.import_clip_groups", params); }
  std::string import_fails(const Json& params) { return fail("file.import_clip_groups", params); }

  fs::path dir;
};

}  // namespace clip_groups_test
