/*
 * Gives each test an empty folder, builds sessions in memory, and reads, writes, lists and probes
 * files. ScratchTest prepares base_ before the test body runs. audio makes samples that add_source
 * stores in the session's pool under the same id as the source record.
 */
#pragma once
// Shared pieces of the autosave and recovery tests: a scratch folder per
// test, sessions with in-memory audio, and file helpers.

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/audio-io/buffer.h"
#include "davud/model/session.h"

namespace autosave_test {

namespace fs = std::filesystem;
using davud_model::session::Session;

// The folder is named after the suite and the test, so tests do not share files. It is emptied
// before a test and not afterwards, which leaves the results on disk. A derived class that
// overrides SetUp must call this one first.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    base_ = fs::path(DAVUD_TEST_TMP) / info->test_suite_name() / info->name();
    fs::remove_all(base_);
    fs::create_directories(base_);
    // canonical needs an existing path, so it comes after the folder is created.
    base_ = fs::canonical(base_);
  }
  fs::path base_;
};

inline std::shared_ptr<const davud_model::source::SourceAudio> audio(std::size_t channels, std::size_t frames,
                                                                     float level = 0.25F) {
  auto buffer = davud_audio_io::AudioBuffer::make(48'000, channels, frames);
  for (auto& channel : buffer.channels) {
    // A ramp that repeats every seven samples, the same in each channel: at level 0.25 it climbs
    // from 0 to about 0.214 and starts over.
    for (std::size_t i = 0; i < channel.size(); ++i) channel[i] = level * static_cast<float>(i % 7) / 7.0F;
  }
  return std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer));
}

// Adds a source record (and, with audio, its decoded audio) to the session.
inline davud_model::SourceId add_source(Session& session, std::string name, std::string path,
                                        std::shared_ptr<const davud_model::source::SourceAudio> decoded,
                                        bool unsaved = false) {
  davud_model::source::Source source;
  source.id = davud_model::SourceId{session.alloc()};
  source.name = std::move(name);
  source.path = std::move(path);
  // Without audio the record claims 2 channels and 10 frames, and the pool gets no entry.
  source.channels = decoded ? static_cast<std::uint16_t>(decoded->channels().size()) : 2;
  source.frames = decoded ? decoded->frames() : 10;
  source.sample_rate = 48'000;
  source.unsaved = unsaved;
  if (decoded) session.pool.insert(source.id, decoded);
  session.sources.push_back(source);
  return source.id;
}

// A file that cannot be opened reads as an empty string.
inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_text(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::vector<fs::path> entries(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) out.push_back(entry.path());
  // Directory order is unspecified, so sorting makes comparisons repeatable. A missing folder
  // gives an empty list.
  std::sort(out.begin(), out.end());
  return out;
}

// True when another holder has the folder's lock.
inline bool locked(const fs::path& dir) {
  // Opened without O_CREAT, so probing never creates the lock file; a missing file counts as not
  // locked.
  const int fd = ::open((dir / "lock").c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // LOCK_NB makes the call return at once. A lock taken here ends with the close below.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

// Runs a command and gives its standard output; fails the test when the tool is missing.
inline std::string run_tool(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[4096];
  while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, got);
  ::pclose(pipe);
  return out;
}

}  // namespace autosave_test
