// Files imported or opened with a cache folder go block by block straight
// into their cache (plain PCM read a block at a time, other files decoded a
// packet at a time, converted to the session rate on the way), and the pool
// reads exactly the samples and info a whole decode and conversion in memory
// give, from a mapped cache.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "davud/audio-io/decoded_cache.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/import.h"
#include "davud/engine/io/session_open.h"
#include "davud/model/source.h"
#include "../io_files_fixture.h"

namespace import_stream_test {
namespace import_stream_test_detail {

using namespace io_files_test;
namespace io = davud_engine::io;

// The process's cache folder: set here unless another test of this process did.
fs::path cache_folder() {
  io::decoded_store::set_process_folder(fs::path(DAVUD_TEST_TMP) / "caches" / "import_stream");
  return *io::decoded_store::folder();
}

// Bit for bit, whichever way each lies (planar, or frames interleaved).
void expect_same_samples(const davud_model::source::SourceAudio& got, const davud_model::source::SourceAudio& want,
                         const std::string& what) {
  ASSERT_EQ(got.channel_count(), want.channel_count()) << what;
  EXPECT_EQ(got.sample_rate(), want.sample_rate()) << what;
  const davud_audio_io::AudioBuffer got_samples = got.copy();
  const davud_audio_io::AudioBuffer want_samples = want.copy();
  for (std::size_t c = 0; c < want_samples.channels.size(); ++c) {
    const std::vector<float>& one = got_samples.channels[c];
    const std::vector<float>& other = want_samples.channels[c];
    ASSERT_EQ(one.size(), other.size()) << what << " channel " << c;
    EXPECT_EQ(std::memcmp(one.data(), other.data(), other.size() * sizeof(float)), 0) << what << " channel " << c;
  }
  EXPECT_EQ(got.peaks(), want.peaks()) << what << ": the overview";
}

// What this process wrote to disk so far (pages it dirtied), by the kernel's count.
std::uint64_t written_so_far() {
  std::ifstream io("/proc/self/io");
  for (std::string line; std::getline(io, line);) {
    if (line.starts_with("write_bytes:")) return std::stoull(line.substr(12));
  }
  return 0;
}

class ImportStream : public ProjectDir {};

TEST_F(ImportStream, CachedAudioIsWhatAWholeDecodeGives) {
  ASSERT_EQ(std::system("command -v sox >/dev/null && command -v ffmpeg >/dev/null"), 0) << "sox and ffmpeg are needed";
  const fs::path folder = cache_folder();
  struct Case {
    std::string file;
    std::string make;  // the command that writes it, "%s" for the path
  };
  // Three seconds, longer than many blocks, with a different signal on each side.
  const std::string synth = " synth 3 sine 440 sine 997 vol -6dB";
  const std::string to_ffmpeg = "sox -n -r 48000 -c 2 -b 16 -t wav - synth 3 sine 440 sine 997 | ffmpeg -v error -y -i - ";
  const std::vector<Case> cases = {
      {"s16.wav", "sox -n -r 48000 -c 2 -b 16 '%s'" + synth},
      {"s24_mono.wav", "sox -n -r 48000 -c 1 -b 24 '%s'" + synth},
      {"f32.wav", "sox -n -r 48000 -c 2 -e floating-point -b 32 '%s'" + synth},
      {"s16.aiff", "sox -n -r 48000 -c 2 -b 16 '%s'" + synth},
      {"s24.flac", "sox -n -r 48000 -c 2 -b 24 '%s'" + synth},
      {"tone.mp3", to_ffmpeg + "'%s'"},
      {"tone.ogg", to_ffmpeg + "-c:a libvorbis '%s'"},
      {"tone.m4a", to_ffmpeg + "-c:a aac '%s'"},
      // Converted to the session rate: up, down and from an odd rate.
      {"at44k.wav", "sox -n -r 44100 -c 2 -b 16 '%s'" + synth},
      {"at96k.aiff", "sox -n -r 96000 -c 2 -b 24 '%s'" + synth},
      {"at44k.flac", "sox -n -r 44100 -c 2 -b 16 '%s'" + synth},
      {"at22k_mono.mp3", to_ffmpeg + "-ar 22050 -ac 1 '%s'"},
      // Wider than stereo, an odd number of channels too, frames interleaved in their float copy.
      {"s16_six.wav", "sox -n -r 48000 -c 6 -b 16 '%s' synth 3 sine 440 sine 550 sine 660 sine 770 sine 880 sine 990 vol -9dB"},
      {"at44k_three.flac", "sox -n -r 44100 -c 3 -b 24 '%s' synth 3 sine 440 sine 550 sine 660 vol -9dB"},
      {"at44k.ogg", to_ffmpeg + "-ar 44100 -c:a libvorbis '%s'"},
  };
  for (const Case& c : cases) {
    const fs::path path = dir_ / c.file;
    std::string make = c.make;
    make.replace(make.find("%s"), 2, path.string());
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const std::string bytes = slurp(path);
    const auto raw = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    auto whole = io::import::decode_import_bytes(c.file, raw, 48'000);
    ASSERT_TRUE(whole.has_value()) << c.file;

    const std::uint64_t before = written_so_far();
    auto imported = io::import::decode_import(path, 48'000);
    const std::uint64_t wrote = written_so_far() - before;
    ASSERT_TRUE(imported.has_value()) << c.file;
    EXPECT_EQ(imported->info, whole->info) << c.file;
    EXPECT_TRUE(imported->audio->mapped()) << c.file;
    EXPECT_EQ(imported->audio->planar(), imported->audio->channel_count() == 1) << c.file << ": read in place";
    expect_same_samples(*imported->audio, *whole->audio, c.file + " imported");

    // Imported again, the file takes its cache as it is, written by no one.
    const fs::path cache_file = folder / davud_audio_io::decoded_cache::file_name(path, 48'000);
    // Each byte of the cache is written once, where it stays: a page more or
    // less at its edges, and now and then a page the kernel wrote back
    // between two writes into it, counted twice (a copy behind the header
    // would count the whole cache again). The audio is kept as a float copy
    // beside an index under the cache's name.
    const fs::path float_copy = fs::path(cache_file).replace_extension(".wav");
    const auto kept = fs::file_size(cache_file) + (fs::exists(float_copy) ? fs::file_size(float_copy) : 0);
    EXPECT_LE(wrote, kept + kept / 16 + 16384) << c.file << ": " << wrote << " bytes written";
    const auto written = fs::last_write_time(cache_file);
    const auto inode = davud_audio_io::decoded_cache::stamp_of(cache_file)->inode;
    auto again = io::import::decode_import(path, 48'000);
    ASSERT_TRUE(again.has_value()) << c.file;
    EXPECT_EQ(again->info, whole->info) << c.file;
    expect_same_samples(*again->audio, *whole->audio, c.file + " imported again");
    EXPECT_EQ(fs::last_write_time(cache_file), written) << c.file;
    EXPECT_EQ(davud_audio_io::decoded_cache::stamp_of(cache_file)->inode, inode) << c.file;

    const auto streamed = io::decoded_store::stream(path, 48'000, io::import::kImportSampleLimit);
    ASSERT_TRUE(streamed.has_value()) << c.file;
    EXPECT_EQ(streamed->info, whole->info) << c.file;
    expect_same_samples(*streamed->audio, *whole->audio, c.file + " streamed");

    // Opened with a project, its cache gone, it is made again the same way.
    fs::remove(cache_file);
    io::session::DecodeCache opened_files;
    auto opened = io::session::decode_file(opened_files, path, 48'000);
    ASSERT_TRUE(opened.has_value()) << c.file << ": " << opened.error();
    EXPECT_TRUE((*opened)->mapped()) << c.file;
    expect_same_samples(**opened, *whole->audio, c.file + " opened");
  }
}

TEST_F(ImportStream, AFileOverTheLimitIsTooLargeWithoutACache) {
  const fs::path folder = cache_folder();
  // Two seconds of stereo: 192,000 samples at 48 kHz, whatever the file's own rate.
  const fs::path same = dir_ / "limit_48k.wav";
  const fs::path converted = dir_ / "limit_44k.flac";
  ASSERT_EQ(std::system(("sox -n -r 48000 -c 2 -b 16 '" + same.string() + "' synth 2 sine 440").c_str()), 0);
  ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + converted.string() + "' synth 2 sine 440").c_str()), 0);
  struct Case {
    fs::path file;
    std::uint64_t limit;
    bool fits;
  };
  const Case cases[] = {
      {same, 192'000, true},
      {same, 191'999, false},
      {converted, 192'000, true},
      {converted, 191'999, false},
  };
  for (const Case& c : cases) {
    const fs::path cache_file = folder / davud_audio_io::decoded_cache::file_name(c.file, 48'000);
    fs::remove(cache_file);
    const auto streamed = io::decoded_store::stream(c.file, 48'000, c.limit);
    EXPECT_EQ(streamed.has_value(), c.fits) << c.file << " within " << c.limit;
    if (!c.fits) {
      EXPECT_EQ(streamed.error(), io::decoded_store::NotStreamed::TooLarge) << c.file;
      EXPECT_FALSE(fs::exists(cache_file)) << c.file;
    }
  }
}

TEST_F(ImportStream, BadFilesKeepTheirErrors) {
  cache_folder();
  // A header that promises audio with nothing after it, and one cut inside its samples.
  const fs::path empty = dir_ / "empty.wav";
  const fs::path cut = dir_ / "cut.wav";
  ASSERT_EQ(std::system(("sox -n -r 48000 -c 2 -b 16 '" + cut.string() + "' synth 1 sine 440").c_str()), 0);
  const std::string whole = slurp(cut);
  spit(empty, whole.substr(0, 44));
  spit(cut, whole.substr(0, 44 + 1000 * 4 + 2));
  const auto no_audio = io::import::decode_import(empty, 48'000);
  ASSERT_FALSE(no_audio.has_value());
  EXPECT_NE(no_audio.error().message.find("no audio"), std::string::npos) << no_audio.error().message;
  const auto short_file = io::import::decode_import(cut, 48'000);
  ASSERT_TRUE(short_file.has_value());
  EXPECT_EQ(short_file->audio->frames(), 1000u);
  EXPECT_FALSE(io::import::decode_import(dir_ / "absent.wav", 48'000).has_value());
}

// Audio the program makes (a render, a bounce, a freeze) goes into a cache
// too, one that leaves no file behind, and reads back bit for bit.
TEST_F(ImportStream, MadeAudioIsHeldInANamelessCache) {
  const fs::path folder = cache_folder();
  auto session = blank();
  davud_audio_io::AudioBuffer buffer = davud_audio_io::AudioBuffer::make(48'000, 2, 10'007);
  for (std::size_t i = 0; i < 10'007; ++i) {
    buffer.channels[0][i] = static_cast<float>(i % 101) / 101.0f;
    buffer.channels[1][i] = -static_cast<float>(i % 53) / 53.0f;
  }
  const davud_model::source::SourceAudio want(buffer);
  const auto made = io::import::add_source(session, "Bounce", std::move(buffer), std::nullopt);
  ASSERT_TRUE(made.has_value());
  const auto held = session.pool.get(*made);
  ASSERT_TRUE(held != nullptr);
  EXPECT_TRUE(held->mapped());
  expect_same_samples(*held, want, "made audio");
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("rendered-")) << entry.path();
  }
}

}  // namespace import_stream_test_detail
}  // namespace import_stream_test
