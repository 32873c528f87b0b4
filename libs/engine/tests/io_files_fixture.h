#pragma once
// A scratch project folder per test and small helpers shared by the tests of
// saving, opening and bundles.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/float_wav_index.h"
#include "davud/model/integrity.h"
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

// Where one sample of audio read from a mapped file lies: the file (a planar
// cache, each channel's frames one after another behind a page of header,
// or a float WAV read in place, its frames interleaved) and its first byte.
struct SampleSpot {
  fs::path file;
  std::uintmax_t at = 0;
};

// The spot of channel `channel`'s sample of frame `frame` of `audio`; an
// empty file (and a failure) for audio that is not read from a file.
// `other_names`: names the file may have taken since it was mapped (a
// project's file the program's float copy became).
inline SampleSpot where_lies(const davud_model::source::SourceAudio& audio, std::uint64_t frame, std::size_t channel,
                             std::span<const fs::path> other_names = {}) {
  const davud_model::source::Integrity* integrity = audio.integrity();
  if (!audio.mapped() || integrity == nullptr || channel >= audio.channel_count()) {
    ADD_FAILURE() << "the audio is not read from a file of its own";
    return {};
  }
  // The file mapped: the cache itself, the float copy beside its index, or
  // the file read in place as it is.
  const auto& from = integrity->mapped_from();
  std::vector<fs::path> names{from.file, fs::path(from.file).replace_extension(".wav"), integrity->source()};
  names.insert(names.end(), other_names.begin(), other_names.end());
  fs::path file;
  for (const fs::path& candidate : names) {
    struct stat st {};
    if (!candidate.empty() && ::stat(candidate.c_str(), &st) == 0 && st.st_ino == from.inode &&
        st.st_dev == from.device) {
      file = candidate;
      break;
    }
  }
  if (file.empty()) {
    ADD_FAILURE() << "none of the names of " << from.file << " or " << integrity->source() << " is the file mapped";
    return {};
  }
  std::uintmax_t samples_at = 4096;  // a planar cache's first sample starts the page after its header
  if (!audio.planar()) {
    std::string head(static_cast<std::size_t>(std::min<std::uintmax_t>(fs::file_size(file), 1 << 16)), '\0');
    std::ifstream(file, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
    const auto layout = davud_audio_io::float_wav_index::layout_of(
        std::as_bytes(std::span<const char>(head.data(), head.size())), fs::file_size(file));
    if (!layout) {
      ADD_FAILURE() << file << ": " << layout.error();
      return {};
    }
    samples_at = layout->data_at;
  }
  const davud_audio_io::ChannelView first = audio.view(0);
  const davud_audio_io::ChannelView view = audio.view(channel);
  const auto floats = static_cast<std::uintmax_t>(view.data - first.data) + frame * view.stride;
  return {file, samples_at + floats * sizeof(float)};
}

// Cuts the file `audio` is read from short where frame `frames` of its
// first channel starts: where frames lie interleaved every channel keeps
// that many, in a planar cache only the first channel does.
inline void cut_to_frames(const davud_model::source::SourceAudio& audio, std::uint64_t frames,
                          std::span<const fs::path> other_names = {}) {
  const SampleSpot end = where_lies(audio, frames, 0, other_names);
  ASSERT_FALSE(end.file.empty());
  fs::resize_file(end.file, end.at);
}

// Gives up the cache folder's names of the program's float copy `audio` is
// read from, and of its index, as a user emptying the folder would, the
// file kept under `aside` alone: a save then writes a copy of its own
// instead of taking that very file in, and the audio goes on being read
// from the file `aside` names.
inline void keep_float_copy_aside(const davud_model::source::SourceAudio& audio, const fs::path& aside) {
  const SampleSpot spot = where_lies(audio, 0, 0);
  ASSERT_FALSE(spot.file.empty());
  ASSERT_EQ(spot.file.parent_path(), audio.integrity()->mapped_from().file.parent_path()) << "not a float copy";
  fs::create_hard_link(spot.file, aside);
  fs::remove(spot.file);
  fs::remove(audio.integrity()->mapped_from().file);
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
