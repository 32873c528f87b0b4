#pragma once
// A scratch project folder per test and small helpers shared by the tests of
// saving, opening and bundles.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "davud/audio-io/buffer.h"
#include "davud/model/session.h"
#include "davud/model/source.h"

namespace io_files_test {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void spit(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A short mono ramp at 48 kHz; `seed` makes different audio.
inline std::shared_ptr<const davud_model::source::SourceAudio> ramp(float seed, std::size_t frames = 480,
                                                                    std::uint32_t rate = 48000) {
  davud_audio_io::AudioBuffer buffer = davud_audio_io::AudioBuffer::make(rate, 1, frames);
  for (std::size_t i = 0; i < frames; ++i) buffer.channels[0][i] = seed * static_cast<float>(i) / frames;
  return std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer));
}

// Adds a source (optionally with audio in the pool) to the session.
inline davud_model::SourceId add_pool_source(davud_model::session::Session& session, std::string name, std::string path,
                                        std::shared_ptr<const davud_model::source::SourceAudio> audio,
                                        bool unsaved) {
  davud_model::source::Source source;
  source.id = davud_model::SourceId{session.alloc()};
  source.name = std::move(name);
  source.path = std::move(path);
  source.channels = 1;
  source.frames = audio ? audio->frames() : 0;
  source.sample_rate = 48000;
  source.unsaved = unsaved;
  session.sources.push_back(source);
  if (audio) session.pool.insert(source.id, std::move(audio));
  return source.id;
}

inline davud_model::session::Session blank() { return davud_model::session::Session::create("Blank", 48000); }

class ProjectDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(DAVUD_TEST_TMP) / ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  fs::path dir_;
};

}  // namespace io_files_test
