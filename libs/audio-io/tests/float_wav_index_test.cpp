// Float WAV files read in place through their index: the samples are the
// file's own, the overview and the checks are those of a whole build, and an
// index that does not fit the file as it is now is never taken.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "davud/audio-io/float_wav_index.h"
#include "davud/audio-io/wav.h"
#include "davud/fault-pages/fault_pages.h"
#include "tools.h"

namespace davud_audio_io::float_wav_index {
namespace float_wav_index_test_detail {

namespace fs = std::filesystem;
using decoded_cache::Refusal;
using decoded_cache::SourceStamp;

// The caches' folder of these tests, private as the program's is.
fs::path cache_folder() { return fs::path(test_tools::tmp_path("wav-index")) / "Decoded Audio"; }

std::vector<std::vector<float>> stereo(std::size_t frames) {
  std::vector<std::vector<float>> channels(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    channels[0][i] = std::sin(static_cast<float>(i) * 0.01f);
    channels[1][i] = -0.5f + static_cast<float>(i % 97) / 97.0f;
  }
  return channels;
}

const SourceStamp kDecodedFrom{.size = 99, .mtime_ns = 1, .ctime_ns = 2, .inode = 3, .device = 4};

struct Written {
  fs::path wav;
  fs::path index;
  std::vector<std::vector<float>> channels;
};

// A stereo float WAV and its index written by the Writer from blocks of
// `block` frames (the last one shorter).
Written written(const std::string& name, std::size_t frames, std::size_t block = 1000) {
  Written out{cache_folder() / (name + ".wav"), cache_folder() / (name + ".pcm"), stereo(frames)};
  auto writer = Writer::begin(out.wav, 2, 48'000);
  EXPECT_TRUE(writer.has_value()) << (writer ? "" : writer.error());
  for (std::size_t at = 0; at < frames; at += block) {
    const std::size_t n = std::min(block, frames - at);
    const std::vector<std::span<const float>> piece = {std::span<const float>(out.channels[0]).subspan(at, n),
                                                      std::span<const float>(out.channels[1]).subspan(at, n)};
    EXPECT_TRUE(writer->append(piece).has_value());
  }
  auto done = writer->finish(out.index, kDecodedFrom);
  EXPECT_TRUE(done.has_value()) << (done ? "" : done.error());
  return out;
}

// What the float WAV of these channels is, byte for byte: the float header
// every float copy has, then the samples interleaved.
std::vector<std::uint8_t> float_wav_bytes(const std::vector<std::vector<float>>& channels) {
  const std::size_t frames = channels.front().size();
  std::vector<std::uint8_t> bytes = *wav_float_header(channels.size(), 48'000, frames);
  for (std::size_t f = 0; f < frames; ++f) {
    for (const auto& channel : channels) {
      const auto* b = reinterpret_cast<const std::uint8_t*>(&channel[f]);
      bytes.insert(bytes.end(), b, b + sizeof(float));
    }
  }
  return bytes;
}

void expect_reads_back(const InPlace& read, const std::vector<std::vector<float>>& channels, const std::string& what) {
  const std::size_t frames = channels.front().size();
  ASSERT_EQ(read.samples.frames, frames) << what;
  ASSERT_EQ(read.samples.channels, channels.size()) << what;
  EXPECT_EQ(read.sample_rate, 48'000u) << what;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    std::size_t differ = 0;
    for (std::size_t f = 0; f < frames; ++f) differ += read.samples.at(f, c) != channels[c][f] ? 1 : 0;
    EXPECT_EQ(differ, 0u) << what << " channel " << c;
    EXPECT_EQ(read.peaks[c], peaks::Peaks::build(channels[c])) << what << " channel " << c;
  }
  for (std::uint64_t s = 0; s < read.stretches(); ++s) EXPECT_TRUE(read.stretch_intact(s)) << what << " stretch " << s;
  EXPECT_TRUE(read.overview_intact()) << what;
}

// Lengths about the edges of an overview block, a checked stretch and one read of the index's pass.
TEST(FloatWavIndex, WriterMakesTheFloatCopyAndReadsItBackInPlace) {
  for (const std::size_t frames : {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{4097},
                                   std::size_t{131'072 + 33}}) {
    const std::string what = std::to_string(frames) + " frames";
    const Written made = written("writer_" + std::to_string(frames), frames, 777);
    EXPECT_EQ(test_tools::read_file(made.wav.string()), float_wav_bytes(made.channels)) << what;
    auto read = open(made.index, made.wav, kDecodedFrom, 48'000);
    ASSERT_TRUE(read.has_value()) << what << ": " << decoded_cache::describe(read.error());
    expect_reads_back(*read, made.channels, what);
  }
}

// A project's float copy (the writer's file moved out of the cache folder,
// open to others' reading) is indexed as it lies, and is left as it was: its
// mode and times. ffmpeg decodes from it the samples written.
TEST(FloatWavIndex, IndexesAProjectsFloatCopyAsItLies) {
  DAVUD_REQUIRE_TOOL("ffmpeg");
  const Written made = written("project_copy", 20'000);
  const fs::path project = cache_folder().parent_path() / "Audio Files";
  fs::create_directories(project);
  const fs::path wav = project / "Take.wav";
  fs::rename(made.wav, wav);
  ::chmod(wav.c_str(), 0644);
  const fs::path index = cache_folder() / "take.pcm";
  auto indexed = make(index, wav, 48'000);
  ASSERT_TRUE(indexed.has_value()) << indexed.error();
  struct stat before {};
  ASSERT_EQ(::stat(wav.c_str(), &before), 0);
  auto read = open(index, wav, 48'000);
  ASSERT_TRUE(read.has_value()) << decoded_cache::describe(read.error());
  expect_reads_back(*read, made.channels, "the project's copy");
  struct stat after {};
  ASSERT_EQ(::stat(wav.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 0777, 0644u);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
  EXPECT_EQ(after.st_atim.tv_nsec, before.st_atim.tv_nsec);
  const std::vector<float> decoded = test_tools::ffmpeg_samples<float>(wav.string(), "f32le");
  ASSERT_EQ(decoded.size(), 2 * made.channels[0].size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < decoded.size(); ++i) differ += decoded[i] != made.channels[i % 2][i / 2] ? 1 : 0;
  EXPECT_EQ(differ, 0u);
}

// Float WAVs whose samples lie off a float's boundary (sox's and ffmpeg's,
// after an 18-byte or extensible format and their own chunks) are not read in place.
TEST(FloatWavIndex, RefusesSamplesOffAFloatsBoundary) {
  DAVUD_REQUIRE_TOOL("sox");
  fs::create_directories(cache_folder());
  const fs::path wav = cache_folder().parent_path() / "by_sox.wav";
  ASSERT_EQ(test_tools::run("sox -n -r 48000 -c 2 -e floating-point -b 32 '" + wav.string() +
                            "' synth 0.5 sine 440 2>&1").status, 0);
  auto made = make(cache_folder() / "by_sox.pcm", wav, 48'000);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error(), "samples not on a float's boundary");
}

// Each case changes the file, the index or what is asked for, and names the refusal it must give.
TEST(FloatWavIndex, RefusesAnIndexThatDoesNotFit) {
  using Spoil = std::function<void(const Written&)>;
  const auto poke_index = [](std::size_t at) {
    return [=](const Written& made) {
      std::fstream file(made.index, std::ios::in | std::ios::out | std::ios::binary);
      file.seekg(static_cast<std::streamoff>(at));
      const char was = static_cast<char>(file.get());
      file.seekp(static_cast<std::streamoff>(at));
      file.put(static_cast<char>(was ^ 1));
    };
  };
  struct Case {
    const char* name;
    Spoil spoil;
    SourceStamp made_from = kDecodedFrom;
    std::uint32_t rate = 48'000;
    Refusal refusal;
  };
  const std::vector<Case> cases = {
      {"no index", [](const Written& m) { fs::remove(m.index); }, kDecodedFrom, 48'000, Refusal::Missing},
      {"no file", [](const Written& m) { fs::remove(m.wav); }, kDecodedFrom, 48'000, Refusal::Missing},
      {"decoded from another file", [](const Written&) {}, SourceStamp{.size = 98}, 48'000, Refusal::Stale},
      {"another rate", [](const Written&) {}, kDecodedFrom, 44'100, Refusal::Stale},
      {"file written since, same length",
       [](const Written& m) {
         std::fstream file(m.wav, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(200);
         file.put('x');
       },
       kDecodedFrom, 48'000, Refusal::Stale},
      {"another file under the name",
       [](const Written& m) {
         const fs::path other = m.wav.string() + ".other";
         fs::copy_file(m.wav, other);
         fs::rename(other, m.wav);
       },
       kDecodedFrom, 48'000, Refusal::Stale},
      {"index's magic", poke_index(0), kDecodedFrom, 48'000, Refusal::Damaged},
      {"index's frame count", poke_index(16), kDecodedFrom, 48'000, Refusal::Damaged},
      {"index cut short", [](const Written& m) { fs::resize_file(m.index, fs::file_size(m.index) - 4); }, kDecodedFrom,
       48'000, Refusal::Damaged},
      {"file others may write", [](const Written& m) { ::chmod(m.wav.c_str(), 0662); }, kDecodedFrom, 48'000,
       Refusal::NotPrivate},
  };
  for (const Case& c : cases) {
    const Written made = written("refused", 5000);
    ASSERT_TRUE(open(made.index, made.wav, kDecodedFrom, 48'000).has_value()) << c.name;
    c.spoil(made);
    auto read = open(made.index, made.wav, c.made_from, c.rate);
    ASSERT_FALSE(read.has_value()) << c.name;
    EXPECT_EQ(read.error(), c.refusal) << c.name;
  }
}

// A copy of the indexed file's samples written elsewhere (a save's) takes
// the index over as the index of its own audio; a file laid out otherwise
// is refused and gets none.
TEST(FloatWavIndex, ACopyOfTheSamplesTakesTheIndexOver) {
  const Written made = written("copied_from", 3 * kCheckFrames + 7);
  const fs::path copy = cache_folder() / "copied.wav";
  const fs::path index = cache_folder() / "copied.pcm";
  fs::remove(copy);
  fs::copy_file(made.wav, copy);
  ASSERT_TRUE(copy_for(made.index, index, copy).has_value());
  auto read = open(index, copy, 48'000);
  ASSERT_TRUE(read.has_value());
  expect_reads_back(*read, made.channels, "the copy through the index taken over");
  EXPECT_TRUE(open(made.index, made.wav, kDecodedFrom, 48'000).has_value()) << "the first index stays as it was";

  const Written shorter = written("shorter", 3 * kCheckFrames + 6);
  const fs::path other_index = cache_folder() / "shorter-copy.pcm";
  EXPECT_FALSE(copy_for(made.index, other_index, shorter.wav).has_value()) << "a frame fewer";
  EXPECT_FALSE(fs::exists(other_index));
}

// Links to the file made and removed (an autosave or a save taking it in)
// move its change time and nothing else: its index still opens, for audio
// decoded from another file and for a file indexed as it is.
TEST(FloatWavIndex, OpensAgainAfterLinksToTheFileComeAndGo) {
  const Written made = written("linked", 2 * kCheckFrames);
  const fs::path own_index = cache_folder() / "linked-own.pcm";
  ASSERT_TRUE(make(own_index, made.wav, 48'000).has_value());
  const fs::path link = cache_folder() / "linked-elsewhere.wav";
  for (const char* step : {"linked", "link removed"}) {
    if (std::string_view(step) == "linked") {
      ASSERT_EQ(::link(made.wav.c_str(), link.c_str()), 0);
    } else {
      fs::remove(link);
    }
    auto decoded = open(made.index, made.wav, kDecodedFrom, 48'000);
    ASSERT_TRUE(decoded.has_value()) << step;
    expect_reads_back(*decoded, made.channels, step);
    EXPECT_TRUE(open(own_index, made.wav, 48'000).has_value()) << step;
  }
  // A new modification time still tells another version of the file.
  fs::last_write_time(made.wav, fs::last_write_time(made.wav) + std::chrono::seconds(1));
  EXPECT_EQ(open(made.index, made.wav, kDecodedFrom, 48'000).error(), Refusal::Stale);
  EXPECT_EQ(open(own_index, made.wav, 48'000).error(), Refusal::Stale);
}

// What changes under an open mapping (another program writing the file or
// the index) fails the checks of just what it changed.
TEST(FloatWavIndex, ChecksFindWhatChangedAfterTheOpen) {
  const Written made = written("changed_later", 3 * kCheckFrames + 10);
  auto read = open(made.index, made.wav, kDecodedFrom, 48'000);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->stretches(), 4u);
  {
    // One bit of the right channel of frame 5000 (in the second stretch).
    const int fd = ::open(made.wav.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const off_t at = static_cast<off_t>(116 + (5000 * 2 + 1) * sizeof(float));
    unsigned char byte = 0;
    ASSERT_EQ(::pread(fd, &byte, 1, at), 1);
    byte ^= 0x10;
    ASSERT_EQ(::pwrite(fd, &byte, 1, at), 1);
    ::close(fd);
  }
  EXPECT_TRUE(read->stretch_intact(0));
  EXPECT_FALSE(read->stretch_intact(1));
  EXPECT_TRUE(read->stretch_intact(2));
  EXPECT_TRUE(read->stretch_intact(3));
  EXPECT_FALSE(read->stretch_intact(4)) << "past the end";
  EXPECT_TRUE(read->overview_intact());
  // The same, asked of runs of frames: the mapped ones, or copies of them.
  const Interleaved& frames = read->samples;
  EXPECT_TRUE(read->samples_intact(0, frames.run(0, kCheckFrames)));
  EXPECT_FALSE(read->samples_intact(0, frames.run(0, 2 * kCheckFrames))) << "the second stretch with them";
  EXPECT_FALSE(read->samples_intact(0, frames.run(0, frames.frames)));
  EXPECT_TRUE(read->samples_intact(2, frames.run(2 * kCheckFrames, frames.frames))) << "to the end, the last one short";
  const std::span<const float> tail = frames.run(3 * kCheckFrames, 10);
  const std::vector<float> copy(tail.begin(), tail.end());
  EXPECT_TRUE(read->samples_intact(3, copy));
  EXPECT_FALSE(read->samples_intact(2, frames.run(2 * kCheckFrames, 100))) << "not whole stretches";
  EXPECT_FALSE(read->samples_intact(2, frames.run(2 * kCheckFrames, kCheckFrames).first(kCheckFrames * 2 - 1)))
      << "not whole frames";
  EXPECT_FALSE(read->samples_intact(5, {})) << "past the end";
  {
    const int fd = ::open(made.index.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const unsigned char zero[16] = {};
    ASSERT_EQ(::pwrite(fd, zero, sizeof zero, 256 + 16 * 7), 16);
    ::close(fd);
  }
  EXPECT_FALSE(read->overview_intact());
}

// A file indexed as it is (a project's own) that was cut short or written
// over before it was opened again: refused as the index of the file it is
// now, and read as it was indexed (as long, its lost part zeros counted as
// lost) with the checks of then, which what changed fails. The index of a
// float copy of another file is not taken so: that file is decoded again.
TEST(FloatWavIndex, AFileIndexedAsItIsIsReadAsIndexedWhateverBecameOfIt) {
  ASSERT_TRUE(davud_fault_pages::install());
  const Written made = written("as_indexed", 3 * kCheckFrames + 10);
  const fs::path wav = cache_folder().parent_path() / "Audio Files" / "Cut.wav";
  fs::create_directories(wav.parent_path());
  fs::rename(made.wav, wav);
  const fs::path index = cache_folder() / "cut.pcm";
  ASSERT_TRUE(make(index, wav, 48'000).has_value());
  const std::uintmax_t whole = fs::file_size(wav);
  const std::uintmax_t data_at = whole - (3 * kCheckFrames + 10) * 2 * sizeof(float);
  fs::resize_file(wav, data_at + (kCheckFrames + 5) * 2 * sizeof(float));
  EXPECT_EQ(open(index, wav, 48'000).error(), Refusal::Stale);
  auto read = open_as_indexed(index, wav, 48'000);
  ASSERT_TRUE(read.has_value()) << decoded_cache::describe(read.error());
  EXPECT_EQ(read->indexed.size, whole);
  ASSERT_EQ(read->audio.samples.frames, 3 * kCheckFrames + 10);
  EXPECT_FALSE(read->audio.file->damaged()) << "nothing read yet";
  EXPECT_TRUE(read->audio.stretch_intact(0));
  EXPECT_FALSE(read->audio.stretch_intact(1)) << "cut within it";
  EXPECT_FALSE(read->audio.stretch_intact(3)) << "gone";
  EXPECT_EQ(read->audio.samples.at(3 * kCheckFrames, 0), 0.0f);
  EXPECT_TRUE(read->audio.file->damaged()) << "the pages past the end were lost";
  EXPECT_TRUE(read->audio.overview_intact()) << "the overview is the index's";

  // Written over in place, its length kept: only the stretch written over fails.
  fs::resize_file(wav, whole);
  // Its header too: the samples are read where the index says they lie.
  std::fstream(wav, std::ios::in | std::ios::out | std::ios::binary).write("xxxx", 4);
  {
    std::fstream file(wav, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(data_at + 2 * kCheckFrames * 2 * sizeof(float)));
    file.write("\x3f\x3f\x3f\x3f", 4);
  }
  auto over = open_as_indexed(index, wav, 48'000);
  ASSERT_TRUE(over.has_value()) << decoded_cache::describe(over.error());
  EXPECT_FALSE(over->audio.stretch_intact(1)) << "the zeros the cut left";
  EXPECT_FALSE(over->audio.stretch_intact(2)) << "written over";
  EXPECT_FALSE(over->audio.file->damaged());

  // A float copy's index, of audio decoded from another file.
  const Written copy = written("as_indexed_copy", kCheckFrames);
  EXPECT_EQ(open_as_indexed(copy.index, copy.wav, 48'000).error(), Refusal::Stale);
  EXPECT_EQ(open_as_indexed(index, wav, 44'100).error(), Refusal::Stale) << "another rate";
  EXPECT_EQ(open_as_indexed(cache_folder() / "none.pcm", wav, 48'000).error(), Refusal::Missing);
}

// The chunks before the samples, as files in the wild lay them out.
TEST(FloatWavIndex, LayoutOfTheFileFormats) {
  const auto u16 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
  };
  const auto u32 = [&](std::vector<std::uint8_t>& v, std::uint32_t x) {
    u16(v, x & 0xFFFF);
    u16(v, x >> 16);
  };
  const auto id = [](std::vector<std::uint8_t>& v, const char* four) { v.insert(v.end(), four, four + 4); };
  // A WAV of `channels` with the given format tag and bits, `junk` bytes of another chunk first, then a
  // data chunk of `data` bytes; `riff` names the first chunk.
  const auto wav = [&](std::uint32_t tag, std::uint32_t bits, std::uint32_t junk, std::uint32_t data,
                       const char* riff = "RIFF") {
    std::vector<std::uint8_t> v;
    id(v, riff);
    u32(v, 0);
    id(v, "WAVE");
    id(v, "fmt ");
    u32(v, 16);
    u16(v, tag);
    u16(v, 2);
    u32(v, 48'000);
    u32(v, 48'000 * 2 * bits / 8);
    u16(v, 2 * bits / 8);
    u16(v, bits);
    if (junk > 0) {
      id(v, "LIST");
      u32(v, junk);
      v.insert(v.end(), junk + (junk & 1), 0);
    }
    id(v, "data");
    u32(v, data);
    v.insert(v.end(), data, 0);
    return v;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::uint64_t> frames;  // none: refused
    std::uint64_t data_at = 0;
  };
  const std::vector<Case> cases = {
      {"plain float", wav(3, 32, 0, 80), 10, 44},
      {"float after another chunk", wav(3, 32, 12, 80), 10, 64},
      {"a chunk of odd length pads to even", wav(3, 32, 11, 80), 10, 64},
      {"a part frame at the end is left out", wav(3, 32, 0, 83), 10, 44},
      {"16-bit integers", wav(1, 16, 0, 80), std::nullopt},
      {"64-bit floats", wav(3, 64, 0, 80), std::nullopt},
      {"samples off a float's boundary", wav(3, 32, 2, 80), std::nullopt},
      {"not a WAV", std::vector<std::uint8_t>(100, 'x'), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto bytes = std::as_bytes(std::span<const std::uint8_t>(c.bytes));
    auto layout = layout_of(bytes, c.bytes.size());
    ASSERT_EQ(layout.has_value(), c.frames.has_value()) << c.name << (layout ? "" : ": " + layout.error());
    if (!layout) continue;
    EXPECT_EQ(layout->frames, *c.frames) << c.name;
    EXPECT_EQ(layout->data_at, c.data_at) << c.name;
    EXPECT_EQ(layout->channels, 2u) << c.name;
  }
  // A file cut inside its samples is refused; one holding them whole is not.
  const std::vector<std::uint8_t> whole = wav(3, 32, 0, 80);
  const auto bytes = std::as_bytes(std::span<const std::uint8_t>(whole));
  EXPECT_FALSE(layout_of(bytes, whole.size() - 1).has_value());
  // RF64: the data chunk's length is the one its ds64 chunk gives.
  std::vector<std::uint8_t> rf64 = *wav_float_header(2, 48'000, 10);
  std::memcpy(rf64.data(), "RF64", 4);
  std::memcpy(rf64.data() + 12, "ds64", 4);
  const std::uint64_t long_data = 80;
  std::memcpy(rf64.data() + 20 + 8, &long_data, sizeof long_data);
  std::memset(rf64.data() + rf64.size() - 4, 0xFF, 4);
  rf64.resize(rf64.size() + 80, 0);
  auto layout = layout_of(std::as_bytes(std::span<const std::uint8_t>(rf64)), rf64.size());
  ASSERT_TRUE(layout.has_value()) << layout.error();
  EXPECT_EQ(layout->frames, 10u);
  EXPECT_EQ(layout->data_at, 116u);
}

// An index goes over to its file once that is renamed or linked elsewhere
// (a save taking the float copy into its project) while it is still the very
// file indexed; the index then holds the file as it is now, as audio of its
// own, and the old index is gone. Another file, or one written since, keeps
// the old index and gets none.
TEST(FloatWavIndex, AnIndexFollowsItsFileOnlyWhileItIsTheFileIndexed) {
  using Move = std::function<void(const fs::path& from, const fs::path& to)>;
  struct Case {
    const char* name;
    Move move;
    bool follows;
  };
  const std::vector<Case> cases = {
      {"renamed", [](const fs::path& from, const fs::path& to) { fs::rename(from, to); }, true},
      {"linked", [](const fs::path& from, const fs::path& to) { fs::create_hard_link(from, to); }, true},
      {"a copy",
       [](const fs::path& from, const fs::path& to) {
         fs::copy_file(from, to);
         fs::remove(from);
       },
       false},
      {"renamed, then written at the same length",
       [](const fs::path& from, const fs::path& to) {
         fs::rename(from, to);
         std::fstream file(to, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(300);
         file.put('x');
       },
       false},
  };
  const fs::path project = cache_folder().parent_path() / "Followed Audio";
  for (const Case& c : cases) {
    fs::remove_all(project);
    fs::create_directories(project);
    const Written made = written("followed", 2 * kCheckFrames + 5);
    const fs::path wav = project / "Take.wav";
    const fs::path index = cache_folder() / "take.pcm";
    c.move(made.wav, wav);
    auto followed = follow(made.index, index, wav);
    ASSERT_EQ(followed.has_value(), c.follows) << c.name << (followed ? "" : ": " + followed.error());
    EXPECT_EQ(fs::exists(made.index), !c.follows) << c.name;
    EXPECT_EQ(fs::exists(index), c.follows) << c.name;
    if (!c.follows) continue;
    auto read = open(index, wav, 48'000);
    ASSERT_TRUE(read.has_value()) << c.name << ": " << decoded_cache::describe(read.error());
    expect_reads_back(*read, made.channels, c.name);
    auto recorded = made_from(index);
    ASSERT_TRUE(recorded.has_value()) << c.name;
    EXPECT_EQ(*recorded, *decoded_cache::stamp_of(wav)) << c.name;
    fs::remove(index);
  }
}

// What an index says its audio was decoded from, without its file.
TEST(FloatWavIndex, MadeFromIsWhatTheIndexRecorded) {
  const Written made = written("recorded", 100);
  fs::remove(made.wav);
  auto recorded = made_from(made.index);
  ASSERT_TRUE(recorded.has_value());
  EXPECT_EQ(*recorded, kDecodedFrom);
  fs::resize_file(made.index, fs::file_size(made.index) - 4);
  EXPECT_EQ(made_from(made.index).error(), Refusal::Damaged);
  fs::remove(made.index);
  EXPECT_EQ(made_from(made.index).error(), Refusal::Missing);
}

// A writer given up before its end leaves nothing in the folder.
TEST(FloatWavIndex, UnfinishedWriterLeavesNothing) {
  const fs::path folder = cache_folder();
  fs::remove_all(folder);
  {
    auto writer = Writer::begin(folder / "dropped.wav", 2, 48'000);
    ASSERT_TRUE(writer.has_value());
    const std::vector<std::vector<float>> channels = stereo(100);
    const std::vector<std::span<const float>> piece(channels.begin(), channels.end());
    ASSERT_TRUE(writer->append(piece).has_value());
  }
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace float_wav_index_test_detail
}  // namespace davud_audio_io::float_wav_index
